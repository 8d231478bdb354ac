#pragma once

#include <QByteArray>
#include <QString>

// Fixed-width text for the remittance files and the text read from files and replies.
namespace Text {

// Without leading and trailing characters of code 32 or below.
QString trimAll(const QString& text);
// text repeated count times; empty for count <= 0.
QString replicate(const QString& text, int count);
// Trimmed text, left-justified in width with spaces; never cut.
QString padRight(const QString& text, int width);
// Trimmed text, right-justified in width with spaces; never cut.
QString padLeft(const QString& text, int width);
// Trimmed text with zeros in front up to width (50 at most); never cut.
QString zeroFill(const QString& text, int width);
// Without ".", ",", "-", "/" and ":".
QString stripPunctuation(const QString& text);
// Lays the characters of value into the '0' positions of pattern, in order ("12345678" into
// "00.000-000" gives "12.345-678"); positions left over show as blanks, characters left over drop.
QString layIntoPattern(const QString& value, const QString& pattern);

// Text read from a file or a reply: UTF-8 when the bytes are valid UTF-8, otherwise the
// single-byte code page Windows programs write (accented Latin-1 text is practically never valid
// UTF-8, so the bytes decide). wasUtf8, when given, tells which was taken.
QString decode(const QByteArray& bytes, bool* wasUtf8 = nullptr);

} // namespace Text
