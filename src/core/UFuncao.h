#pragma once

#include <QString>
#include <QStringList>

// Routines several windows share: fixed-width text for the remittance files, document numbers,
// folder listing, the settings file and the logo's file name (the picture itself is read in
// core/Picture.h, which needs Qt Gui).

// Without leading and trailing characters of code 32 or below.
QString TrimAll(const QString& text);
// text repeated count times; empty for count <= 0.
QString Replicate(const QString& text, int count);
// Trimmed text, left-justified in width with spaces; never cut.
QString PadRight(const QString& text, int width);
// Trimmed text, right-justified in width with spaces; never cut.
QString PadLeft(const QString& text, int width);
// Trimmed text with zeros in front up to width (50 at most); never cut.
QString ZeroFill(const QString& text, int width);
// Without ".", ",", "-", "/" and ":".
QString StripPunctuation(const QString& text);
// Lays the characters of value into the '0' positions of pattern, in order ("12345678" into
// "00.000-000" gives "12.345-678"); positions left over show as blanks, characters left over drop.
QString LayIntoPattern(const QString& value, const QString& pattern);

// The name of a bill type code: "CH" Cheque, "DP" Duplicata, "NP" Nota Promissória; another code
// is answered as it is.
QString BillTypeName(const QString& code);

// Text read from a file or a reply: UTF-8 when the bytes are valid UTF-8, otherwise the
// single-byte code page Windows programs write (accented Latin-1 text is practically never valid
// UTF-8, so the bytes decide). wasUtf8, when given, tells which was taken.
QString DecodeText(const QByteArray& bytes, bool* wasUtf8 = nullptr);

// Check digits of a CPF / CNPJ; separators "/", "-", "." are skipped. The length is the caller's
// business. In a CPF any other non-digit before the last two characters throws ConversionError; a
// CNPJ may hold capital letters (lower case is taken as upper) before its two check digits, and any
// other character makes it invalid.
bool IsValidCPF(const QString& text);
bool IsValidCNPJ(const QString& text);
// The warning for a CPF / CNPJ, told apart by length (11 a CPF, 14 a CNPJ): "CPF Inválido",
// "CNPJ Inválido", "CNPJ ou CPF Inválido" for any other length, empty when the number is valid or
// empty. A letter in an 11-character number makes it a bad CPF. Throws ConversionError as the
// validators do for other characters.
QString DocumentNumberWarning(const QString& number);

// Fills list with the names of the folder's files and subfolders (hidden ones left out), sorted by
// name without regard to case; empty when the folder does not exist.
void ListFolder(const QString& folder, QStringList& list);

// The value of key in section of the settings file; empty when any of them is missing.
QString ReadSetting(const QString& section, const QString& key);

// The file named by the setting Hambiente/key, or empty when the setting names no existing file.
QString LogoFile(const QString& key);
