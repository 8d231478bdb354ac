/*
 * Picks the bills for a remittance file and generates the file. The user gives a date range and,
 * optionally, a drawee: by name in cbSacado or by CPF/CNPJ in edtCpfCnpj. Both set m_draweeKey,
 * which search() passes to Remittance::search to fill the SelectionTable. The grid shows that
 * table through the search-and-sort model m_found, and a footer label under the Valor column sums
 * the shown rows and follows that column as it moves or resizes. generateFile() hands the shown
 * rows to Remittance::generate on a worker, reports the result and searches again. During that
 * search m_generating marks an empty result as everything having been sent.
 */
#include "gui/remittance/RemittanceSelectionWindow.h"
#include "gui/ToolbarIcons.h"
#include "ui_RemittanceSelectionWindow.h"

#include "core/BillType.h"
#include "core/Locale.h"
#include "gui/BackgroundWork.h"
#include "gui/Dialogs.h"
#include "gui/DocumentNumberValidator.h"
#include "gui/EnterFilter.h"
#include "gui/ErrorReport.h"
#include "gui/GridSearch.h"
#include "gui/LocateBar.h"
#include "gui/SearchSortModel.h"
#include "gui/WindowShape.h"
#include "gui/remittance/SelectionTable.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

namespace {

// Input mask for dd/mm/yyyy, with '_' marking the blank positions.
const QString kDateMask = QStringLiteral("99/99/9999;_");

// Lowers the generation flag when the generation ends, however it ends.
class FlagUp
{
public:
    // The flag goes up on construction and down in the destructor, also when an exception leaves
    // the scope.
    explicit FlagUp(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagUp() { m_flag = false; }
    FlagUp(const FlagUp&) = delete;
    FlagUp& operator=(const FlagUp&) = delete;

private:
    bool& m_flag;
};

} // namespace

RemittanceSelectionWindow::RemittanceSelectionWindow(DataModule& data, QWidget* parent)
    : QWidget(parent), m_data(data), selection(new SelectionTable(this)),
      drawees(new Query(&m_data.connection, this)), ui(std::make_unique<Ui::RemittanceSelectionWindow>()),
      m_remittance(new Remittance(&m_data.connection, this)), m_total(nullptr)
{
    ui->setupUi(this);
    // The order matters: setupGrid() creates m_found, setupFooter() connects to it, and
    // setupCommands() connects the combos only after setupEdits() has set their first index.
    setupEdits();
    setupGrid();
    setupFooter();
    setupCommands();
    prepareQueries();
}

RemittanceSelectionWindow::~RemittanceSelectionWindow()
{
    // QWidget's destructor still hides the grid, which may resize its header; by then the form is
    // gone, so nothing may reach placeTotal() any more.
    disconnect(ui->gridBills->horizontalHeader(), nullptr, this, nullptr);
    disconnect(ui->gridBills->horizontalScrollBar(), nullptr, this, nullptr);
}

void RemittanceSelectionWindow::prepareQueries()
{
    // The drawee query is only prepared here; showEvent() opens it.
    drawees->setSql(QStringLiteral("select * from sacado"));
    selection->clear();
}

void RemittanceSelectionWindow::setupEdits()
{
    for (QLineEdit* e : {ui->edtStartDate, ui->edtEndDate}) {
        e->setInputMask(kDateMask);
        e->installEventFilter(this); // Alt+Down and F4 open the calendar
    }
    ui->btnStartDateCalendar->setText(QStringLiteral("..."));
    ui->btnEndDateCalendar->setText(QStringLiteral("..."));
    // The number as typed, punctuation included; letters only where a CNPJ may hold them.
    ui->edtCpfCnpj->setValidator(
        new DocumentNumberValidator(ui->edtCpfCnpj, DocumentNumberValidator::Separators::Accepted));
    ui->edtCpfCnpj->installEventFilter(this);
    // Wide enough for a CNPJ with letters in the font in use.
    const int cpfCnpjWidth =
        ui->edtCpfCnpj->fontMetrics().horizontalAdvance(QStringLiteral("12ABC34501DE35")) + 16;
    if (cpfCnpjWidth > ui->edtCpfCnpj->minimumWidth())
        ui->edtCpfCnpj->setFixedWidth(cpfCnpjWidth);
    LimitPopupRows(ui->cbSacado, 8);
    // Set before setupCommands() connects the combo, so no drawee slot runs and m_draweeKey stays
    // empty.
    ui->cbSacado->setCurrentIndex(-1);
    LimitPopupRows(ui->cbFileModel, 8);
    // Index 0 is the Padrao model; model() reads only index 1 as CNAB.
    ui->cbFileModel->setCurrentIndex(0);
    // Enter moves on from the four entry fields only; it never starts the search.
    new EnterMovesFocus(this, {ui->edtStartDate, ui->edtEndDate, ui->edtCpfCnpj, ui->cbSacado});
}

void RemittanceSelectionWindow::setupGrid()
{
    // m_found stands between selection and the grid. Its rows are the shown ones, which
    // shownRows() maps back to selection.
    m_found = GridSearch::attach(ui->gridBills, selection);
    const std::pair<int, Export::Kind> kinds[] = {{SelectionTable::NUM_TITULO, Export::Kind::Document},
                                                  {SelectionTable::DATA_ENTRADA, Export::Kind::Date},
                                                  {SelectionTable::VENCIMENTO, Export::Kind::Date},
                                                  {SelectionTable::VALOR_TITULO, Export::Kind::Amount},
                                                  {SelectionTable::COD_SACADO, Export::Kind::Document},
                                                  {SelectionTable::NOTA_FISCAL, Export::Kind::Document},
                                                  {SelectionTable::BANCO, Export::Kind::Document},
                                                  {SelectionTable::AGENCIA, Export::Kind::Document},
                                                  {SelectionTable::CONTA, Export::Kind::Document},
                                                  {SelectionTable::COMP, Export::Kind::Document},
                                                  {SelectionTable::CHEQUE, Export::Kind::Document},
                                                  {SelectionTable::C3, Export::Kind::Document}};
    // Gives each listed column of m_found its Export kind; columns not listed keep whatever
    // m_found has.
    for (const auto& [column, kind] : kinds)
        m_found->setColumnKind(column, kind);
    LocateBar::install(ui->gridBills, m_found, QStringLiteral("Remessa"));
    ui->gridBills->verticalHeader()->hide();
    // Row height is the font's line height plus 6 pixels.
    ui->gridBills->verticalHeader()->setDefaultSectionSize(ui->gridBills->fontMetrics().height() + 6);
    // Per column the text it must show whole, in the grid's column order; the amount column grows
    // further with the amounts and the total it holds.
    const QString digits15(15, QLatin1Char('0'));
    // The fifteen sample texts follow the grid's columns one to one, so a column added to
    // SelectionTable needs a sample in its place here.
    SizeColumnsToFont(ui->gridBills,
                      {QStringLiteral("0"), digits15, BillType::name(QStringLiteral("NP")),
                       QStringLiteral("00/00/0000"), QStringLiteral("00/00/0000"),
                       QStringLiteral("000000,00"), QStringLiteral("12ABC34501DE35"), digits15,
                       QStringLiteral("000"), QStringLiteral("00000"), digits15, QStringLiteral("000"),
                       digits15, QStringLiteral("0"), QStringLiteral("A")});
}

void RemittanceSelectionWindow::setupFooter()
{
    // The sum sits in a footer under "Valor", white on blue, and follows that column.
    m_total = new QLabel(ui->gridFooter);
    m_total->setObjectName(QStringLiteral("lblTotal"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setStyleSheet(
        QStringLiteral("QLabel { background-color: #0000ff; color: #ffffff; padding-right: 4px; }"));
    QHeaderView* header = ui->gridBills->horizontalHeader();
    // A section resize, a header layout change and horizontal scrolling can each move the Valor
    // column, so each one places the label again.
    connect(header, &QHeaderView::sectionResized, this, [this] { placeTotal(); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { placeTotal(); });
    connect(ui->gridBills->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeTotal(); });
    // The footer's own resizes arrive in eventFilter(), which also calls placeTotal().
    ui->gridFooter->installEventFilter(this);
    // The total is summed again when the rows change, or when the search filter changes which rows
    // are shown.
    connect(selection, &SelectionTable::contentChanged, this, [this] { showTotal(); });
    connect(m_found, &SearchSortModel::shownChanged, this, [this] { showTotal(); });
    showTotal();
}

void RemittanceSelectionWindow::setupCommands()
{
    ui->btnGenerateFile->setIcon(ToolbarIcons::icon(ToolbarIcon::GenerateFile));
    ui->btnExit->setIcon(ToolbarIcons::icon(ToolbarIcon::Exit));
    connect(ui->btnSearch, &QPushButton::clicked, this, ErrorReport::guard([this] { search(); }));
    connect(ui->btnGenerateFile, &QPushButton::clicked, this, ErrorReport::guard([this] { generateFile(); }));
    connect(ui->btnExit, &QPushButton::clicked, this, ErrorReport::guard([this] { close(); }));
    connect(ui->edtCpfCnpj, &QLineEdit::textChanged, this,
            [this](const QString& t) { ErrorReport::run([&] { cpfCnpjChanged(t); }, this); });
    connect(ui->cbSacado, &QComboBox::currentIndexChanged, this, [this](int i) {
        ErrorReport::run([&] { setDraweeKey(i >= 0 ? ui->cbSacado->itemData(i).toString() : QString()); },
                         this);
    });
    connect(ui->btnStartDateCalendar, &QToolButton::clicked, this,
            ErrorReport::guard([this] { showCalendar(ui->edtStartDate); }));
    connect(ui->btnEndDateCalendar, &QToolButton::clicked, this,
            ErrorReport::guard([this] { showCalendar(ui->edtEndDate); }));
}

void RemittanceSelectionWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A spontaneous show, one the window system raises such as a restore from minimised, does not
    // reread the drawees.
    if (e->spontaneous())
        return;
    ErrorReport::run([this] { readDrawees(); }, this);
    // Placed again now that the grid has been laid out for showing.
    placeTotal();
}

void RemittanceSelectionWindow::readDrawees()
{
    // The drawee list is read again each time the window comes up, so that it is current.
    drawees->close();
    drawees->open();
    fillDrawees();
}

void RemittanceSelectionWindow::fillDrawees()
{
    // Blocked so that clearing and refilling the combo do not reach setDraweeKey() and empty
    // m_draweeKey.
    const QSignalBlocker block(ui->cbSacado);
    ui->cbSacado->clear();
    const int cNome = drawees->fieldIndex(QStringLiteral("NOME_SACADO"));
    const int cCpf = drawees->fieldIndex(QStringLiteral("CPF_CNPJ"));
    // Each item shows NOME_SACADO and carries CPF_CNPJ as its data, the value m_draweeKey holds.
    for (int r = 0; r < drawees->recordCount(); ++r)
        ui->cbSacado->addItem(drawees->value(r, cNome), drawees->value(r, cCpf));
    showDraweeKey();
}

void RemittanceSelectionWindow::showDraweeKey()
{
    const QSignalBlocker block(ui->cbSacado);
    // A key not in the list makes findData return -1, so the combo shows nothing chosen while
    // m_draweeKey keeps the key.
    ui->cbSacado->setCurrentIndex(m_draweeKey.isEmpty() ? -1 : ui->cbSacado->findData(m_draweeKey));
}

void RemittanceSelectionWindow::setDraweeKey(const QString& key)
{
    // changed is taken before the assignment, so draweeChanged() runs only on a real change;
    // setting the same key twice only reselects the combo.
    const bool changed = key != m_draweeKey;
    m_draweeKey = key;
    showDraweeKey();
    if (changed)
        draweeChanged();
}

void RemittanceSelectionWindow::draweeChanged()
{
    // Only a different text is written. Choosing a drawee by name fills the edit with its
    // CPF_CNPJ, and the resulting textChanged sets an empty key only if the text is empty, which
    // then equals m_draweeKey and stops.
    if (ui->edtCpfCnpj->text() != m_draweeKey)
        ui->edtCpfCnpj->setText(m_draweeKey);
}

void RemittanceSelectionWindow::cpfCnpjChanged(const QString& text)
{
    // Only an emptied edit clears the key at once. A typed number takes effect when the edit loses
    // the focus, through checkCpfCnpj().
    if (text.isEmpty())
        setDraweeKey(QString());
}

void RemittanceSelectionWindow::checkCpfCnpj()
{
    const QString text = ui->edtCpfCnpj->text();
    if (text.isEmpty())
        return;
    // An empty warning means the number is accepted.
    const QString warning = Remittance::checkDraweeKey(text);
    if (!warning.isEmpty()) {
        Dialogs::warning(QStringLiteral("Aviso"), warning, this);
        ui->edtCpfCnpj->clear();
        ui->edtCpfCnpj->setFocus();
    }
    // After a warning the edit was emptied, so the key becomes empty; otherwise the typed text
    // becomes the key, even when no drawee in the combo has it.
    setDraweeKey(ui->edtCpfCnpj->text());
}

bool RemittanceSelectionWindow::eventFilter(QObject* watched, QEvent* e)
{
    // m_inExit keeps a FocusOut raised while checkCpfCnpj() runs, by its warning or by focus
    // moves, from starting the check again.
    if (watched == ui->edtCpfCnpj && e->type() == QEvent::FocusOut && !m_inExit) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        // A message box or a pop-up coming up is not leaving the edit.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_inExit = true;
            ErrorReport::run([this] { checkCpfCnpj(); }, this);
            m_inExit = false;
        }
    } else if (watched == ui->gridFooter && e->type() == QEvent::Resize) {
        placeTotal();
    } else if ((watched == ui->edtStartDate || watched == ui->edtEndDate) && e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const bool altDown = key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier;
        // Alt+Down or F4 without modifiers opens the calendar and consumes the key; every other
        // key goes on to the edit.
        if (altDown || (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)) {
            auto* edit = static_cast<QLineEdit*>(watched);
            ErrorReport::run([this, edit] { showCalendar(edit); }, this);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void RemittanceSelectionWindow::showCalendar(QLineEdit* edit)
{
    // A new pop-up each time, deleted when it closes.
    auto* popup = new QCalendarWidget(this);
    popup->setObjectName(QStringLiteral("calendar"));
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setGridVisible(true);
    QDate current;
    // A date that fails to convert opens the calendar on today instead of reporting an error; an
    // empty edit does the same through its invalid date.
    try {
        current = dateOf(edit);
    } catch (const ConversionError&) {
    }
    popup->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    // The date edit takes the focus as if clicked, so a control left for it (edtCpfCnpj) is checked.
    const auto pick = [edit, popup](const QDate& d) {
        edit->setText(Locale::formatDate(d));
        popup->close();
        edit->activateWindow();
        edit->setFocus(Qt::OtherFocusReason);
    };
    // A single click and an activation (a double click or Enter) both pick the date.
    connect(popup, &QCalendarWidget::clicked, this, pick);
    connect(popup, &QCalendarWidget::activated, popup, pick);
    // Placed just under the edit, in screen coordinates, because the pop-up is a top-level window.
    popup->move(edit->mapToGlobal(QPoint(0, edit->height())));
    popup->show();
    // The arrow keys move the day and Enter picks it, as in a date edit's own calendar.
    popup->setFocus(Qt::PopupFocusReason);
}

QDate RemittanceSelectionWindow::dateOf(QLineEdit* edit) const
{
    // A blank edit's text() holds only the separators, "//". Removing them leaves nothing, so the
    // result is an invalid date rather than a conversion error.
    QString digits = edit->text();
    digits.remove(QLatin1Char('/'));
    if (digits.trimmed().isEmpty())
        return {};
    // The edit's blank positions read as spaces, as in the stored form "dd/mm/yyyy".
    QString text = edit->displayText();
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    // Callers handle a failed conversion: showCalendar() catches it, and search() puts the focus
    // on the edit and rethrows.
    return Locale::parseDate(text);
}

RemittanceModel RemittanceSelectionWindow::model() const
{
    // Every index other than 1 means Padrao.
    return ui->cbFileModel->currentIndex() == 1 ? RemittanceModel::Cnab : RemittanceModel::Padrao;
}

void RemittanceSelectionWindow::placeTotal()
{
    if (!m_total)
        return;
    QHeaderView* header = ui->gridBills->horizontalHeader();
    // The Valor column's left edge in viewport coordinates, which scrolling changes. It is mapped
    // through the window into footer coordinates.
    const int x = header->sectionViewportPosition(SelectionTable::VALOR_TITULO);
    const QPoint at = ui->gridFooter->mapFrom(this, ui->gridBills->viewport()->mapTo(this, QPoint(x, 0)));
    // The label spans the column's width and the footer's full height. A column scrolled partly
    // out of view leaves the label partly outside the footer.
    m_total->setGeometry(at.x(), 0, header->sectionSize(SelectionTable::VALOR_TITULO),
                         ui->gridFooter->height());
}

QVector<SelectionRow> RemittanceSelectionWindow::shownRows() const
{
    QVector<SelectionRow> rows;
    rows.reserve(m_found->rowCount());
    // Rows in the shown order, taken from selection through m_found, so the search filter and
    // sorting decide what is summed and generated.
    for (int r = 0; r < m_found->rowCount(); ++r)
        rows.append(selection->rows().at(m_found->sourceRow(r)));
    return rows;
}

void RemittanceSelectionWindow::showTotal()
{
    // Summed in whole cents as qint64, so no rounding builds up: amounts of 1050 and 25 cents give
    // 1075.
    qint64 cents = 0;
    for (const SelectionRow& r : shownRows())
        cents += r.valorCents;
    const QString total = Locale::displayAmount(cents);
    m_total->setText(total);
    // No amount and no total may lose its leading digits: the column grows to show them whole.
    const QModelIndex none;
    // The drawee's number likewise, whatever letters an alphanumeric CNPJ holds.
    for (int r = 0; r < selection->rowCount(none); ++r) {
        for (const int c : {int(SelectionTable::VALOR_TITULO), int(SelectionTable::COD_SACADO)})
            WidenColumnFor(ui->gridBills, c, selection->index(r, c).data().toString());
    }
    // The text's width plus the label's left and right margins plus 12 pixels of slack.
    const int forTotal = m_total->fontMetrics().horizontalAdvance(total) + m_total->contentsMargins().left() +
                         m_total->contentsMargins().right() + 12;
    if (ui->gridBills->columnWidth(SelectionTable::VALOR_TITULO) < forTotal)
        ui->gridBills->setColumnWidth(SelectionTable::VALOR_TITULO, forTotal);
    placeTotal();
}

void RemittanceSelectionWindow::search()
{
    QDate first;
    QDate last;
    try {
        // A date that fails to convert leaves the focus on its edit and passes the error on to the
        // caller's report.
        first = dateOf(ui->edtStartDate);
    } catch (...) {
        ui->edtStartDate->setFocus();
        throw;
    }
    // An empty edit gives an invalid date, which is asked for by message instead of reported as an
    // error.
    if (!first.isValid()) {
        Dialogs::showMessage(QStringLiteral("Informe a Data Inicial!"), this);
        ui->edtStartDate->setFocus();
        return;
    }
    try {
        last = dateOf(ui->edtEndDate);
    } catch (...) {
        ui->edtEndDate->setFocus();
        throw;
    }
    if (!last.isValid()) {
        Dialogs::showMessage(QStringLiteral("Informe a Data Final!"), this);
        ui->edtEndDate->setFocus();
        return;
    }
    // The command line's sentence, as a message: a reversed range would only find nothing.
    if (const QString reversed = Locale::reversedRangeError(first, last); !reversed.isEmpty()) {
        // Starts with a capital letter and ends with a full stop.
        Dialogs::showMessage(reversed.left(1).toUpper() + reversed.mid(1) + QLatin1Char('.'), this);
        ui->edtStartDate->setFocus();
        return;
    }

    // Cleared before the query, so a failing search never leaves the previous bills listed.
    selection->clear();
    QVector<SelectionRow> rows;
    try {
        m_remittance->search({first, last, m_draweeKey}, rows);
    } catch (...) {
        // The bills read before the one that did not convert stay listed, each one whole.
        selection->setRows(rows);
        throw;
    }
    if (rows.isEmpty()) {
        // While generating, an empty follow-up search means every bill went out. Lowering the flag
        // here makes the next plain search give the usual message.
        if (m_generating) {
            Dialogs::showMessage(QStringLiteral("Foram Gerados Todos os Arquivos!"), this);
            m_generating = false;
        } else {
            Dialogs::showMessage(QStringLiteral("Não Existe Títulos com os Dados Informados!"), this);
        }
        return;
    }
    selection->setRows(rows);
}

void RemittanceSelectionWindow::generateFile()
{
    const QString question = model() == RemittanceModel::Cnab
                                 ? QStringLiteral("Deseja Gerar Arquivo Modelo CNAB o Zentrafa?")
                                 : QStringLiteral("Deseja Gerar Arquivo Padrão para o Zentrafa?");
    if (!Dialogs::question(QStringLiteral("ATENÇÃO"), question, this))
        return;
    // m_generating stays up for the rest of generateFile(), including the search inside
    // generateTicked(), and goes down however the function leaves.
    const FlagUp flag(m_generating);
    // Rows that are all unticked send nothing, as an empty grid does: no number is spent.
    const QVector<SelectionRow> shown = shownRows();
    // gerar is each row's tick, and only the shown rows are tested.
    if (std::none_of(shown.begin(), shown.end(), [](const SelectionRow& r) { return r.gerar; })) {
        Dialogs::showMessage(QStringLiteral("Não Existe Títulos para Gerar Arquivo!"), this);
        return;
    }
    generateTicked();
}

GenerationResult RemittanceSelectionWindow::generateOffThread()
{
    // The rows and the model are read on this thread, before the worker starts; only the
    // generation itself runs off it.
    const QVector<SelectionRow> rows = shownRows();
    const RemittanceModel chosen = model();
    GenerationResult result;
    // Every window waits: they all share the store connection the generation holds in a transaction.
    BackgroundWork::run(nullptr, [&] { result = m_remittance->generate(rows, chosen); });
    return result;
}

QString RemittanceSelectionWindow::generatedText(const GenerationResult& result)
{
    // The result's headline, then the file path in the platform's own separators.
    return result.headline() + QLatin1Char('\n') + QDir::toNativeSeparators(result.filePath);
}

void RemittanceSelectionWindow::generateTicked()
{
    const GenerationResult result = generateOffThread();
    // Bills without a registered drawee are reported whether or not a file was written.
    if (!result.withoutDrawee.isEmpty())
        Dialogs::showMessage(QStringLiteral("Títulos sem Sacado cadastrado não foram incluídos: ") +
                                 result.withoutDrawee.join(QStringLiteral(", ")),
                             this);
    // An empty number means no file was made. The second message is skipped when the drawee
    // message already accounts for it.
    if (result.number.isEmpty()) {
        // Nothing was sent, so the search that follows must not say that everything was.
        if (result.withoutDrawee.isEmpty())
            Dialogs::showMessage(QStringLiteral("Não Existe Títulos para Gerar Arquivo!"), this);
        m_generating = false;
    } else {
        Dialogs::showMessage(generatedText(result), this);
    }
    // Searching again shows what is left to send. If the search throws, FlagUp still lowers
    // m_generating.
    search();
    // Also lowered after a search that found rows, since search() lowers it only on an empty
    // result.
    m_generating = false;
}
