/*
 * Runs pdftotext with -bbox-layout on a PDF and parses its XML output into pages of lines of
 * words, each word with its box converted from points to millimetres. read streams the XML: each
 * page element starts a new Page, each line element appends an empty Line to the last page, and
 * each word element fills a Word and appends it to that line. Page's lookups return pointers into
 * its own vectors, so they are valid only while that Page lives unchanged.
 */
#pragma once

// Reads the words of a PDF back with their boxes through `pdftotext -bbox-layout` (poppler-utils),
// in millimetres from the page's top-left corner.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>

namespace PdfText {

struct Word
{
    QString text;
    double xMin, yMin, xMax, yMax; // mm
};

struct Line
{
    QVector<Word> words;
    QString text() const
    {
        QStringList t;
        for (const Word& w : words)
            t << w.text;
        return t.join(QLatin1Char(' '));
    }
    // The box edges come from the first word's xMin and yMin and the last word's xMax; an empty
    // line reports 0.
    double xMin() const { return words.isEmpty() ? 0 : words.first().xMin; }
    double xMax() const { return words.isEmpty() ? 0 : words.last().xMax; }
    double yMin() const { return words.isEmpty() ? 0 : words.first().yMin; }
};

struct Page
{
    double widthMm = 0;
    double heightMm = 0;
    QVector<Line> lines;
    QVector<Word> words() const
    {
        QVector<Word> all;
        for (const Line& l : lines)
            all += l.words;
        return all;
    }
    QStringList texts() const
    {
        QStringList t;
        for (const Line& l : lines)
            t << l.text();
        return t;
    }
    // The first line whose text starts with prefix; null when none.
    const Line* lineStarting(const QString& prefix) const
    {
        for (const Line& l : lines)
            if (l.text().startsWith(prefix))
                return &l;
        return nullptr;
    }
    // Scans lines and words in document order and returns the first exact, whole-word match.
    const Word* word(const QString& text) const
    {
        for (const Line& l : lines)
            for (const Word& w : l.words)
                if (w.text == text)
                    return &w;
        return nullptr;
    }
};

inline double toMm(const QStringView v)
{
    // PDF points are 1/72 inch and an inch is 25.4 mm, so an A4 width of 595.28 pt gives about 210
    // mm.
    return v.toDouble() * 25.4 / 72.0;
}

// Empty when pdftotext fails; error then holds why.
inline QVector<Page> read(const QString& pdf, QString* error = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
    // Timeout is 60000 ms; a process that cannot start, times out or exits nonzero gives an empty
    // result.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString();
        return {};
    }
    QVector<Page> pages;
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            Page pg;
            pg.widthMm = toMm(a.value(QLatin1String("width")));
            pg.heightMm = toMm(a.value(QLatin1String("height")));
            pages.append(pg);
        } else if (xml.name() == QLatin1String("line") && !pages.isEmpty()) {
            pages.last().lines.append(Line());
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty() && !pages.last().lines.isEmpty()) {
            Word w;
            w.xMin = toMm(a.value(QLatin1String("xMin")));
            w.yMin = toMm(a.value(QLatin1String("yMin")));
            w.xMax = toMm(a.value(QLatin1String("xMax")));
            w.yMax = toMm(a.value(QLatin1String("yMax")));
            // readElementText consumes up to the word's end tag, so the loop resumes after it.
            w.text = xml.readElementText();
            pages.last().lines.last().words.append(w);
        }
    }
    return pages;
}

} // namespace PdfText
