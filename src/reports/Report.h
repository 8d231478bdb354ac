#pragma once

// A small banded report renderer: bands of positioned elements drawn onto any QPagedPaintDevice, so
// the preview, the printer and the PDF file share one drawing path. QtCore/QtGui only.
//
// Defining a layout (positions in millimetres from the band's top-left corner: left, top, width,
// height; fonts in points; the paper is A4 portrait with the margins of PageSetup):
//
//     Report r;
//     Band& head = r.addBand(BandKind::PageHeader, "pageHeader", 28.0);
//     head.add(Element::rectangle("headerFrame", {0.8, 0.3, 198.2, 27.0}));
//     head.add(Element::label("company", {29.6, 1.6, 81.2, 4.5}, "Empresa:", ReportFont("Arial", 10, true)));
//     head.add(Element::dateTime("issuedAt", {174.1, 1.1, 24.3, 3.4}, "Emissão: ", ReportFont("Arial", 7),
//                                Qt::AlignRight));
//     Band& det = r.addBand(BandKind::Detail, "detail", 5.0);
//     det.add(Element::field("numTitulo", {2.1, 0.3, 20.6, 4.0}, "NUM_TITULO", ReportFont("Arial", 8)));
//     det.beforePrint = [&](const PrintContext& c) { return !r.data()->value(c.row, 0).isEmpty(); };
//     r.element("company")->text = "...";        // handlers change single elements by name
//     r.setData(&someReportData);                  // one Detail band per data row
//     r.setRunTime(QDateTime::currentDateTime()); // the moment the run started, on every page
//     r.render(&pdfWriterOrPrinter);
//
// Band order on a page: page header, its child bands, column header, detail rows; the summary follows
// the last row. A band that no longer fits starts a new page. A field element prints the data value
// of its column (through `format` when set). Texts are cut to their box, never drawn over a
// neighbour. Fonts named Arial, Times New Roman and Lucida Console are drawn with the
// metric-compatible Liberation Sans, Serif and Mono.

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <QVector>
#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class Query;

namespace Reports {

// Left, top, width, height in millimetres.
struct MmRect
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The font family drawn for a family a layout names (Arial → Liberation Sans, ...).
QString SubstituteFamily(const QString& family);
// A font of that family (substituted) in points.
QFont ReportFont(const QString& family, double points, bool bold = false);

enum class ElementKind
{
    Label,      // text
    Field,      // value of a data column
    Rectangle,  // frame, optional fill
    Line,       // along the longer side of its box, through its middle
    Picture,    // image stretched to the box
    Memo,       // multi-line text: lines split at CR/LF, optionally word-wrapped
    DateTime,   // text + the run's date and time
    PageNumber, // text + the page number, from 1
};

struct Element
{
    QString name;
    ElementKind kind = ElementKind::Label;
    MmRect box;
    QFont font = ReportFont(QStringLiteral("Arial"), 10);
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    QString text;   // label caption, memo text, prefix of date/time and page number
    QString column; // data column of a Field
    std::function<QString(const QString&)> format; // Field: stored value to printed text
    Qt::PenStyle pen = Qt::SolidLine;
    double penWidth = 0.2; // mm
    bool fill = false;     // Rectangle: filled with fillColor
    QColor fillColor = Qt::white;
    bool wordWrap = false; // Memo
    QImage image;          // Picture; a null image prints nothing
    bool visible = true;
    // Text elements: the box widens to the text instead of cutting it, keeping its left edge, its
    // right edge when right-aligned, its middle when centred.
    bool autoSize = false;
    double maxWidth = 0; // mm; an auto-sized box grows no wider than this (0: no limit)
    // Text elements: printed whole after the text. When the two do not fit the box, the text is
    // shortened and ends in "…", so that the tail always prints (a name before its CNPJ).
    QString tail;

    static Element label(const QString& name, MmRect box, const QString& text, const QFont& font,
                         Qt::Alignment align = Qt::AlignLeft);
    static Element field(const QString& name, MmRect box, const QString& column, const QFont& font,
                         Qt::Alignment align = Qt::AlignLeft);
    static Element memo(const QString& name, MmRect box, const QString& text, const QFont& font,
                        bool wordWrap = false, Qt::Alignment align = Qt::AlignLeft);
    static Element rectangle(const QString& name, MmRect box, Qt::PenStyle pen = Qt::SolidLine);
    // A horizontal line of that length at (left, top), or a vertical one.
    static Element hline(const QString& name, double left, double top, double length,
                         Qt::PenStyle pen = Qt::SolidLine);
    static Element vline(const QString& name, double left, double top, double length,
                         Qt::PenStyle pen = Qt::SolidLine);
    // A line through the middle of the box, along its longer side.
    static Element line(const QString& name, MmRect box, Qt::PenStyle pen = Qt::SolidLine);
    static Element picture(const QString& name, MmRect box, const QImage& image = QImage());
    static Element dateTime(const QString& name, MmRect box, const QString& prefix, const QFont& font,
                            Qt::Alignment align = Qt::AlignLeft);
    static Element pageNumber(const QString& name, MmRect box, const QString& prefix, const QFont& font,
                              Qt::Alignment align = Qt::AlignLeft);
};

enum class BandKind
{
    PageHeader,
    Child, // printed right after the band before it, whenever that one prints
    ColumnHeader,
    Detail,
    Summary,
};

struct PrintContext
{
    int row = -1; // data row of a detail band; -1 elsewhere
    int page = 0; // from 1
};

struct Band
{
    BandKind kind = BandKind::Detail;
    QString name;
    double height = 0; // mm
    bool topLine = false;
    std::vector<Element> elements;
    // Runs before each printing of the band; false leaves this printing out (a detail row skipped).
    std::function<bool(const PrintContext&)> beforePrint;

    Element& add(const Element& e);
    Element* element(const QString& name);
};

// The rows a report walks. The detail band prints once per row.
class ReportData
{
public:
    virtual ~ReportData() = default;
    virtual int rowCount() const = 0;
    virtual int column(const QString& name) const = 0; // any case; -1 when missing
    virtual QString value(int row, int column) const = 0;
    QString value(int row, const QString& name) const;
};

// The visible rows of an open Query.
class QueryReportData : public ReportData
{
public:
    explicit QueryReportData(const Query* q) : m_q(q) {}
    int rowCount() const override;
    int column(const QString& name) const override;
    QString value(int row, int column) const override;

private:
    const Query* m_q;
};

struct PageSetup
{
    QPageSize::PageSizeId size = QPageSize::A4;
    bool landscape = false;
    QMarginsF margins{5, 3, 5, 3}; // left, top, right, bottom in mm
};

class Report
{
public:
    Report();

    PageSetup page;
    QString title; // the print job's and the preview's title; may be empty
    // Once per rendering, before the first page (logo, totals reset).
    std::function<void()> beforePrint;

    Band& addBand(BandKind kind, const QString& name, double height);
    Band* band(const QString& name);
    // The element of that name in any band; null when missing.
    Element* element(const QString& name);
    std::vector<Band>& bands() { return m_bands; }

    void setData(const ReportData* data) { m_data = data; }
    const ReportData* data() const { return m_data; }

    // The moment printed by DateTime elements; the same on every page and every rendering. Unset, the
    // first rendering takes it from the clock.
    void setRunTime(const QDateTime& t) { m_runTime = t; }
    QDateTime runTime() const { return m_runTime; }
    // Where "now" comes from: the current time, unless a test sets a clock of its own.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Short date and long time, as the header prints it.
    static QString dateTimeText(const QDateTime& t);

    // Sets the device's page layout and draws every page; answers the number of pages. Throws
    // AppError when the device cannot be painted on (a PDF file that cannot be written).
    int render(QPagedPaintDevice* device);

private:
    std::vector<Band> m_bands;
    const ReportData* m_data = nullptr;
    QDateTime m_runTime;
    Clock m_clock = [] { return QDateTime::currentDateTime(); };
};

// The text as it can be printed in font: control characters left out (a tab is a space, line
// breaks are the caller's), and a character that neither the font nor any font Qt falls back to
// holds replaced by U+FFFD (or "?"), so it never silently vanishes.
QString PrintableText(const QString& text, const QFont& font);

// Writes the report to a PDF file, whole or not at all. Throws AppError naming the file.
int WritePdf(Report& report, const QString& path);

// A CPF (up to 11 characters) or CNPJ (more than 11) through its mask: "000.000.000-00" or
// "00.000.000/0000-00". Characters fill the positions in order (letters of an alphanumeric CNPJ
// too); positions left over print blank. An empty number prints empty.
QString MaskDocument(const QString& number);
QString MaskCnpj(const QString& number);
QString MaskCpf(const QString& number);

} // namespace Reports
