/*
 * Lays out and paints reports made of bands of elements, measured in millimetres, onto a paged
 * device, and writes them to PDF. Element factories build labels, fields, memos, shapes, pictures
 * and date/page stamps; bands hold elements, and a Report holds the bands and an optional data
 * source. render sets the page layout, fixes the run time, then a Renderer paints page header,
 * column header and their child bands at each page start, each detail band once per data row
 * (breaking pages when a band no longer fits), and then the summary bands. Text passes through
 * PrintableText and is cut to its box, using per-font metrics cached for the run. WritePdf renders
 * through a QSaveFile and turns failures into an AppError with a Portuguese reason.
 */
#include "reports/Report.h"

#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Text.h"
#include "store/Query.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <memory>

namespace Reports {

// Compared without case; any family not listed here is returned unchanged.
QString SubstituteFamily(const QString& family)
{
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (family.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    if (family.compare(QLatin1String("Lucida Console"), Qt::CaseInsensitive) == 0 ||
        family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Mono");
    return family;
}

// Kerning is off so that a Latin text's width is the sum of its characters' advances, which
// Renderer::Metrics relies on.
QFont ReportFont(const QString& family, double points, bool bold)
{
    QFont f(SubstituteFamily(family));
    f.setPointSizeF(points);
    f.setBold(bold);
    // Metrics as designed, not snapped to the screen's pixel grid.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

// ---- Element ---------------------------------------------------------------------------------

Element Element::label(const QString& name, MmRect box, const QString& text, const QFont& font,
                       Qt::Alignment align)
{
    Element e;
    e.name = name;
    e.kind = ElementKind::Label;
    e.box = box;
    e.text = text;
    e.font = font;
    // AlignTop is always added; text is hung from the box's top whatever vertical flag the caller
    // passes.
    e.alignment = align | Qt::AlignTop;
    return e;
}

Element Element::field(const QString& name, MmRect box, const QString& column, const QFont& font,
                       Qt::Alignment align)
{
    // A field starts with empty text; its text is read from the data column each time the band
    // prints.
    Element e = label(name, box, QString(), font, align);
    e.kind = ElementKind::Field;
    e.column = column;
    return e;
}

Element Element::memo(const QString& name, MmRect box, const QString& text, const QFont& font, bool wordWrap,
                      Qt::Alignment align)
{
    Element e = label(name, box, text, font, align);
    e.kind = ElementKind::Memo;
    e.wordWrap = wordWrap;
    return e;
}

Element Element::rectangle(const QString& name, MmRect box, Qt::PenStyle pen)
{
    Element e;
    e.name = name;
    e.kind = ElementKind::Rectangle;
    e.box = box;
    e.pen = pen;
    return e;
}

Element Element::line(const QString& name, MmRect box, Qt::PenStyle pen)
{
    // A line differs from a rectangle only in kind; its direction is chosen at paint time by
    // comparing the box's height with its width.
    Element e = rectangle(name, box, pen);
    e.kind = ElementKind::Line;
    return e;
}

Element Element::hline(const QString& name, double left, double top, double length, Qt::PenStyle pen)
{
    // Zero height, so paint draws a horizontal line through the box's middle; vline's zero width
    // makes height > width and gives a vertical one.
    return line(name, {left, top, length, 0}, pen);
}

Element Element::vline(const QString& name, double left, double top, double length, Qt::PenStyle pen)
{
    return line(name, {left, top, 0, length}, pen);
}

Element Element::picture(const QString& name, MmRect box, const QImage& image)
{
    Element e;
    e.name = name;
    e.kind = ElementKind::Picture;
    e.box = box;
    e.image = image;
    return e;
}

Element Element::dateTime(const QString& name, MmRect box, const QString& prefix, const QFont& font,
                          Qt::Alignment align)
{
    // The prefix is kept in text; the run's date and time are appended when painted.
    Element e = label(name, box, prefix, font, align);
    e.kind = ElementKind::DateTime;
    return e;
}

Element Element::pageNumber(const QString& name, MmRect box, const QString& prefix, const QFont& font,
                            Qt::Alignment align)
{
    Element e = label(name, box, prefix, font, align);
    e.kind = ElementKind::PageNumber;
    return e;
}

// ---- Band, data ------------------------------------------------------------------------------

Element& Band::add(const Element& e)
{
    // The returned reference points into the vector, so a later add can invalidate it.
    elements.push_back(e);
    return elements.back();
}

// The first element with the name wins; nullptr when none has it.
Element* Band::element(const QString& n)
{
    for (Element& e : elements)
        if (e.name == n)
            return &e;
    return nullptr;
}

QString ReportData::value(int row, const QString& name) const
{
    // A column the data does not have gives an empty string, so a field naming it prints nothing.
    const int c = column(name);
    return c < 0 ? QString() : value(row, c);
}

int QueryReportData::rowCount() const
{
    return m_q->recordCount();
}

int QueryReportData::column(const QString& name) const
{
    return m_q->fieldIndex(name);
}

QString QueryReportData::value(int row, int column) const
{
    return m_q->value(row, column);
}

// ---- Report ----------------------------------------------------------------------------------

Report::Report() = default;

Band& Report::addBand(BandKind kind, const QString& name, double height)
{
    Band b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    // Like Band::add, the returned reference lives in a vector and a later addBand can invalidate
    // it.
    m_bands.push_back(std::move(b));
    return m_bands.back();
}

Band* Report::band(const QString& name)
{
    for (Band& b : m_bands)
        if (b.name == name)
            return &b;
    return nullptr;
}

// Bands are searched in order; the first band holding the name decides.
Element* Report::element(const QString& name)
{
    for (Band& b : m_bands)
        if (Element* e = b.element(name))
            return e;
    return nullptr;
}

QString Report::dateTimeText(const QDateTime& t)
{
    return Locale::formatDate(t.date()) + QLatin1Char(' ') + Locale::formatTime(t.time());
}

namespace {

// Whether the font, or a font Qt falls back to for it, has a glyph for c: laid out alone, a
// character no font holds gets glyph 0 (.notdef), which prints as nothing or an empty box.
bool anyFontHolds(const QFont& font, char32_t c)
{
    // The cache is shared by every caller, keyed by family and character; the lock is released
    // while laying out, so two callers may compute the same key, both getting the same answer.
    static QMutex lock;
    static QHash<QPair<QString, char32_t>, bool> known;
    const QPair<QString, char32_t> key(font.family(), c);
    {
        QMutexLocker hold(&lock);
        const auto it = known.constFind(key);
        if (it != known.constEnd())
            return *it;
    }
    QTextLayout layout(QString::fromUcs4(&c, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool held = true;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun& run : runs)
        for (const quint32 glyph : run.glyphIndexes())
            held = held && glyph != 0;
    // No glyph run at all also counts as not held.
    held = held && !runs.isEmpty();
    QMutexLocker hold(&lock);
    known.insert(key, held);
    return held;
}

} // namespace

QString PrintableText(const QString& text, const QFont& font)
{
    // Latin letters: the report fonts hold them all, and nearly every text is made of them.
    const auto plain = [](QChar c) {
        // 0x20–0x7E and 0xA0–0x24F; for a text such as "Ação" every character passes and it comes
        // back unchanged, without building font metrics.
        return (c.unicode() >= 0x20 && c.unicode() < 0x7F) || (c.unicode() >= 0xA0 && c.unicode() < 0x250);
    };
    if (std::all_of(text.cbegin(), text.cend(), plain))
        return text;
    const QFontMetricsF fm(font);
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        // Newlines survive for memo, which splits on them; text() has already turned them into
        // spaces.
        if (c == U'\n') {
            out += QLatin1Char('\n');
        } else if (c == U'\t') {
            out += QLatin1Char(' ');
        } else if (QChar::category(c) == QChar::Other_Control) {
            // ESC and its kin are no text: drawn, they would be boxes or nothing.
        } else if (c < 0x7F || fm.inFontUcs4(c) || anyFontHolds(font, c)) {
            out += QStringView(QString::fromUcs4(&c, 1));
        } else {
            // Vanishing would print another name; the replacement shows that something is there.
            out += anyFontHolds(font, U'\uFFFD') ? QChar(0xFFFD) : QLatin1Char('?');
        }
    }
    return out;
}

namespace {

// Draws bands onto one painter, keeping the page position.
class Renderer
{
public:
    Renderer(Report& r, QPagedPaintDevice* dev, QPainter& p) : m_r(r), m_dev(dev), m_p(p)
    {
        // Device dots per millimetre; at the 600 dpi set by WritePdf this is about 23.6.
        m_dotsX = dev->logicalDpiX() / 25.4;
        m_dotsY = dev->logicalDpiY() / 25.4;
        m_pageHeight = dev->pageLayout().paintRect(QPageLayout::Millimeter).height();
    }

    // Bands keep their order within each kind; every data row prints all detail bands, the summary
    // bands follow with row -1, and the answer is the number of pages started.
    int run()
    {
        const ReportData* data = m_r.data();
        std::vector<Band*> detail;
        std::vector<Band*> summary;
        for (Band& b : m_r.bands()) {
            if (b.kind == BandKind::Detail)
                detail.push_back(&b);
            else if (b.kind == BandKind::Summary)
                summary.push_back(&b);
        }
        startPage();
        // With no data, no detail band prints, but the first page and its headers still do.
        const int rows = data ? data->rowCount() : 0;
        for (int row = 0; row < rows; ++row)
            for (Band* b : detail)
                printBand(*b, row);
        for (Band* b : summary)
            printBand(*b, -1);
        return m_page;
    }

private:
    double x(double mm) const { return mm * m_dotsX; }
    double y(double mm) const { return mm * m_dotsY; }
    QRectF rect(const MmRect& b, double top) const
    {
        return QRectF(x(b.left), y(top + b.top), x(b.width), y(b.height));
    }

    void startPage()
    {
        // The first page is the device's own; only later pages ask for a new one, and a refusal
        // stops the run.
        if (m_page > 0 && !m_dev->newPage())
            throw AppError(QStringLiteral("Não foi possível iniciar uma nova página."));
        ++m_page;
        m_y = 0;
        const std::vector<Band>& bands = m_r.bands();
        // A Child band prints only right after a page header, column header or child band that
        // itself printed, so a header whose beforePrint declines takes its children with it.
        bool parentPrinted = false;
        for (size_t i = 0; i < bands.size(); ++i) {
            Band& b = m_r.bands()[i];
            if (b.kind == BandKind::PageHeader || b.kind == BandKind::ColumnHeader)
                parentPrinted = drawBand(b, -1);
            else if (b.kind == BandKind::Child && i > 0 &&
                     (bands[i - 1].kind == BandKind::PageHeader ||
                      bands[i - 1].kind == BandKind::ColumnHeader || bands[i - 1].kind == BandKind::Child) &&
                     parentPrinted)
                parentPrinted = drawBand(b, -1);
        }
    }

    // A detail or summary band, on a new page when it no longer fits.
    void printBand(Band& b, int row)
    {
        // A band whose beforePrint declines takes no space; the page in its context is the one
        // before any break this band would cause.
        if (b.beforePrint && !b.beforePrint(PrintContext{row, m_page}))
            return;
        // The small tolerance keeps a band ending exactly at the bottom, after floating sums, on
        // the current page.
        if (m_y + b.height > m_pageHeight + 1e-6)
            startPage();
        paint(b, row);
    }

    // Page-start bands are painted without a fit check; the answer tells startPage whether a
    // following child may print.
    bool drawBand(Band& b, int row)
    {
        if (b.beforePrint && !b.beforePrint(PrintContext{row, m_page}))
            return false;
        paint(b, row);
        return true;
    }

    void paint(const Band& b, int row)
    {
        // A 0.2 mm line across the whole printable width at the band's top; it changes the pen, so
        // the text pen must be set again.
        if (b.topLine) {
            m_p.setPen(pen(Qt::SolidLine, 0.2));
            m_textPen = false;
            m_p.drawLine(QPointF(0, y(m_y)), QPointF(x(bandWidth()), y(m_y)));
        }
        for (const Element& e : b.elements)
            if (e.visible)
                paint(e, row);
        // The band takes its full height even when all its elements are hidden.
        m_y += b.height;
    }

    double bandWidth() const { return m_dev->pageLayout().paintRect(QPageLayout::Millimeter).width(); }

    QPen pen(Qt::PenStyle style, double widthMm) const
    {
        QPen p(Qt::black);
        p.setStyle(style);
        // Widths are converted with the horizontal scale only.
        p.setWidthF(x(widthMm));
        return p;
    }

    void paint(const Element& e, int row)
    {
        const QRectF r = rect(e.box, m_y);
        switch (e.kind) {
        case ElementKind::Label:
            text(e, r, e.text);
            break;
        case ElementKind::Field: {
            const ReportData* data = m_r.data();
            // Header and summary bands pass row -1, so their fields get an empty value, which
            // format still receives.
            QString v = (data && row >= 0) ? data->value(row, e.column) : QString();
            text(e, r, e.format ? e.format(v) : v);
            break;
        }
        case ElementKind::Memo:
            memo(e, r);
            break;
        case ElementKind::DateTime:
            // The run time is fixed once per render, so every page shows the same moment.
            text(e, r, e.text + Report::dateTimeText(m_r.runTime()));
            break;
        case ElementKind::PageNumber:
            text(e, r, e.text + QString::number(m_page));
            break;
        case ElementKind::Rectangle:
            m_p.setPen(pen(e.pen, e.penWidth));
            m_textPen = false;
            // The brush is cleared after the rectangle so that later drawing is not filled.
            m_p.setBrush(e.fill ? QBrush(e.fillColor) : QBrush(Qt::NoBrush));
            m_p.drawRect(r);
            m_p.setBrush(Qt::NoBrush);
            break;
        case ElementKind::Line:
            m_p.setPen(pen(e.pen, e.penWidth));
            m_textPen = false;
            if (e.box.height > e.box.width)
                m_p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
            else
                m_p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
            break;
        case ElementKind::Picture:
            // A null image leaves the box blank.
            if (!e.image.isNull())
                m_p.drawImage(r, e.image);
            break;
        }
    }

    // A font's metrics on the device, with the advances of the Latin characters kept: kerning is
    // off in report fonts, so a Latin text's width is the sum of its characters' and needs no
    // shaping. Measuring every text through the shaper cost as much as drawing it.
    struct Metrics
    {
        Metrics(const QFont& font, QPaintDevice* device) : fm(font, device)
        {
            ascent = fm.ascent();
            descent = fm.descent();
            height = fm.height();
            lineSpacing = fm.lineSpacing();
            // -1 marks an advance not yet measured; each is measured once per run and font.
            advances.fill(-1);
        }
        static bool simple(QChar c) { return c.unicode() < kSimple; }
        double advance(QChar c)
        {
            double& a = advances[c.unicode()];
            if (a < 0)
                a = fm.horizontalAdvance(c);
            return a;
        }
        double width(const QString& s)
        {
            double w = 0;
            for (const QChar c : s) {
                // One character from Latin Extended-B upward sends the whole string through the
                // shaper, whose result may differ from a sum.
                if (!simple(c))
                    return fm.horizontalAdvance(s);
                w += advance(c);
            }
            return w;
        }
        // The longest start of line that fits width.
        QString fit(const QString& line, double width)
        {
            // Latin case: stops at the first character that passes the width; with advances 4, 4,
            // 4 and width 10, w reaches 12 at i = 2 and two characters are kept.
            if (std::all_of(line.cbegin(), line.cend(), simple)) {
                double w = 0;
                for (qsizetype i = 0; i < line.size(); ++i) {
                    w += advance(line.at(i));
                    if (w > width)
                        return line.left(i);
                }
                return line;
            }
            if (fm.horizontalAdvance(line) <= width)
                return line;
            // Binary search for the longest prefix that fits; mid rounds up so the loop ends when
            // lo and hi meet.
            qsizetype lo = 0;
            qsizetype hi = line.size();
            while (lo < hi) {
                const qsizetype mid = (lo + hi + 1) / 2;
                if (fm.horizontalAdvance(line.left(mid)) <= width)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            return line.left(lo);
        }

        static constexpr char16_t kSimple = 0x250; // Basic Latin to Latin Extended-B
        QFontMetricsF fm;
        double ascent = 0;
        double descent = 0;
        double height = 0;
        double lineSpacing = 0;
        std::array<double, kSimple> advances;
    };

    // Fonts are compared with ==; each Metrics lives behind a unique_ptr, so a reference returned
    // earlier stays valid when the vector grows.
    Metrics& metrics(const QFont& font)
    {
        // Elements share a handful of fonts; a linear look-up beats hashing the font's key.
        for (const auto& [f, m] : m_metrics)
            if (f == font)
                return *m;
        m_metrics.emplace_back(font, std::make_unique<Metrics>(font, m_dev));
        return *m_metrics.back().second;
    }

    // Font and pen for text, set only when they change: each change is state the PDF engine
    // writes out again.
    void textState(const QFont& font)
    {
        // m_textPen is cleared by every shape drawing, so the black text pen is set again only
        // after one.
        if (!m_textPen) {
            m_p.setPen(Qt::black);
            m_textPen = true;
        }
        if (!m_fontSet || m_font != font) {
            m_p.setFont(font);
            m_font = font;
            m_fontSet = true;
        }
    }

    // head and tail on one line of width: the head's start, "…", and the whole tail when both do not
    // fit; the tail's start when even it does not.
    static QString keepTail(const QString& head, const QString& tail, Metrics& m, double width)
    {
        // With width 50 and "…" plus tail taking 20, the head gets room 30; the loop then chops
        // further because the joined string, measured whole, may be wider than its parts.
        if (m.width(head + tail) <= width)
            return head + tail;
        const QString ellipsis(QChar(0x2026));
        const double room = width - m.width(ellipsis + tail);
        // Not even the tail fits beside the ellipsis: the tail's start is printed alone.
        if (room <= 0)
            return m.fit(tail, width);
        QString start = m.fit(head, room);
        while (!start.isEmpty() && m.width(start.trimmed() + ellipsis + tail) > width)
            start.chop(1);
        return start.trimmed() + ellipsis + tail;
    }

    void text(const Element& e, const QRectF& r, const QString& s)
    {
        if (s.isEmpty() && e.tail.isEmpty())
            return;
        Metrics& m = metrics(e.font);
        QString line = s;
        // Text elements are single lines; line breaks become spaces.
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        line = PrintableText(line, e.font);
        QRectF box = r;
        const QString tail = e.tail.isEmpty() ? QString() : PrintableText(e.tail, e.font);
        double advance = m.width(line + tail);
        // An autoSize box grows by the overflow plus one dot toward the side away from its
        // alignment, capped at maxWidth (in mm): a 100-dot box, a 130-dot text and a 110-dot
        // maximum give a growth of 10, not 31.
        if (e.autoSize && advance > box.width()) {
            double grow = advance - box.width() + 1;
            if (e.maxWidth > 0)
                grow = qMin(grow, qMax(0.0, x(e.maxWidth) - box.width()));
            if (e.alignment & Qt::AlignRight)
                box.setLeft(box.left() - grow);
            else if (e.alignment & Qt::AlignHCenter)
                box.adjust(-grow / 2, 0, grow / 2, 0);
            else
                box.setRight(box.right() + grow);
        }
        // With a tail, the head is shortened and the tail kept; without one, the text is simply
        // cut at the right, with no ellipsis.
        if (!tail.isEmpty()) {
            line = keepTail(line, tail, m, box.width());
            advance = m.width(line);
        } else if (advance > box.width()) {
            line = m.fit(line, box.width());
            advance = m.width(line);
        }
        // A box narrower than the first character prints nothing and leaves painter state
        // untouched.
        if (line.isEmpty())
            return;
        textState(e.font);
        double left = box.left();
        if (e.alignment & Qt::AlignRight)
            left = box.right() - advance;
        else if (e.alignment & Qt::AlignHCenter)
            left = box.left() + (box.width() - advance) / 2;
        const QPointF baseline(left, box.top() + m.ascent);
        // The text is cut to its box; only a font taller than the box reaches past it (the width
        // was cut above), so only then is a clip, and the state it saves, written out.
        if (m.ascent <= box.height()) {
            m_p.drawText(baseline, line);
            return;
        }
        m_p.save();
        // The clip reaches one descent below the box so that descenders are not cut off.
        m_p.setClipRect(box.adjusted(0, 0, 0, m.descent));
        m_p.drawText(baseline, line);
        m_p.restore();
    }

    void memo(const Element& e, const QRectF& r)
    {
        Metrics& m = metrics(e.font);
        QString t = e.text;
        // CRLF and lone CR both become LF before the text is split into lines.
        t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QStringList lines;
        for (const QString& l : PrintableText(t, e.font).split(QLatin1Char('\n'))) {
            // Without wordWrap, each source line is cut at the box's right edge.
            if (!e.wordWrap) {
                lines << m.fit(l, r.width());
                continue;
            }
            QString current;
            // Words split on single spaces; a word wider than the box is cut to the width, not
            // carried over onto another line.
            for (const QString& word : l.split(QLatin1Char(' '))) {
                const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
                // The first word of a line is always placed, cut if need be.
                if (!current.isEmpty() && m.width(candidate) > r.width()) {
                    lines << current;
                    current = m.fit(word, r.width());
                } else {
                    current = m.fit(candidate, r.width());
                }
            }
            lines << current;
        }
        textState(e.font);
        // Memos always clip to their box, unlike single-line text.
        m_p.save();
        m_p.setClipRect(r);
        double top = r.top();
        for (const QString& l : lines) {
            // A line that would cross the bottom of the box is left out.
            if (top + m.height > r.bottom() + 0.5)
                break;
            m_p.drawText(QRectF(r.left(), top, r.width(), m.height),
                         int(e.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, l);
            // Lines advance by lineSpacing, which includes leading, while the fit check uses the
            // bare height.
            top += m.lineSpacing;
        }
        m_p.restore();
    }

    Report& m_r;
    QPagedPaintDevice* m_dev;
    QPainter& m_p;
    double m_dotsX = 1;
    double m_dotsY = 1;
    double m_pageHeight = 0;
    // Reset to 0 at each page start and advanced by each painted band's height.
    double m_y = 0; // mm from the top of the printable area
    // Pages started so far; it is also the number the PageNumber elements print.
    int m_page = 0;
    std::vector<std::pair<QFont, std::unique_ptr<Metrics>>> m_metrics;
    // The font last set on the painter, valid only when m_fontSet is true.
    QFont m_font;
    bool m_fontSet = false;
    bool m_textPen = false;
};

} // namespace

int Report::render(QPagedPaintDevice* device)
{
    // The page comes from the report's own settings, in millimetres, and replaces the device's
    // layout.
    const QPageLayout layout(QPageSize(page.size),
                             page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, page.margins,
                             QPageLayout::Millimeter);
    device->setPageLayout(layout);
    // A run time set beforehand is kept; otherwise the clock gives one, which later renders then
    // reuse.
    if (!m_runTime.isValid())
        m_runTime = m_clock();
    // beforePrint runs after the layout and time are fixed and before the painter starts.
    if (beforePrint)
        beforePrint();
    QPainter p;
    if (!p.begin(device))
        throw AppError(QStringLiteral("Não foi possível iniciar a impressão."));
    p.setRenderHint(QPainter::TextAntialiasing);
    // The painter is ended on any failure too, so the device is closed before the error goes on.
    try {
        Renderer r(*this, device, p);
        const int pages = r.run();
        p.end();
        return pages;
    } catch (...) {
        p.end();
        throw;
    }
}

namespace {

// "Não foi possível gravar o PDF em PATH: <why, in Portuguese>." and the system's own text after it.
[[noreturn]] void cannotWritePdf(const QString& path, const QSaveFile& file)
{
    // The reasons are tried in order: path is a folder, parent missing, parent not a folder, disk
    // full, no write permission, then a generic hint; the system's text always follows.
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    QString why;
    if (info.isDir())
        why = QStringLiteral("o caminho é uma pasta; informe o nome de um arquivo.");
    else if (!folder.exists())
        why =
            QStringLiteral("a pasta %1 não existe.").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    else if (!folder.isDir())
        why = QStringLiteral("%1 não é uma pasta.").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    else if (file.error() == QFileDevice::ResourceError)
        why = QStringLiteral("não há espaço em disco. Libere espaço e tente de novo.");
    else if (!folder.isWritable() || (info.exists() && !info.isWritable()))
        why = QStringLiteral("não há permissão de gravação. Escolha outra pasta ou verifique as permissões.");
    else
        why = QStringLiteral("verifique o caminho e tente de novo.");
    throw AppError(QStringLiteral("Não foi possível gravar o PDF em %1: %2\n%3")
                       .arg(QDir::toNativeSeparators(path), why, file.errorString()));
}

} // namespace

int WritePdf(Report& report, const QString& path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a run that
    // fails leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        cannotWritePdf(path, file);
    int pages = 0;
    {
        QPdfWriter pdf(&file);
        // 600 dpi fixes the dot scale the Renderer computes from the device.
        pdf.setResolution(600);
        pdf.setCreator(QStringLiteral("Quelvaris"));
        pdf.setTitle(report.title);
        pages = report.render(&pdf);
    }
    if (!file.commit())
        cannotWritePdf(path, file);
    return pages;
}

// ---- document masks --------------------------------------------------------------------------

QString MaskCnpj(const QString& number)
{
    // A blank number gives an empty string rather than an empty pattern.
    const QString t = number.trimmed();
    return t.isEmpty() ? QString() : Text::layIntoPattern(t, QStringLiteral("00.000.000/0000-00"));
}

QString MaskCpf(const QString& number)
{
    const QString t = number.trimmed();
    return t.isEmpty() ? QString() : Text::layIntoPattern(t, QStringLiteral("000.000.000-00"));
}

QString MaskDocument(const QString& number)
{
    // More than 11 characters after trimming takes the CNPJ pattern; 11 or fewer take the CPF
    // pattern.
    return number.trimmed().size() > 11 ? MaskCnpj(number) : MaskCpf(number);
}

} // namespace Reports
