#include "gui/remittance/RemittanceSelectionWindow.h"
#include "ui_RemittanceSelectionWindow.h"

#include "core/BillType.h"
#include "core/Locale.h"
#include "gui/BackgroundWork.h"
#include "gui/Dialogs.h"
#include "gui/DocumentNumberValidator.h"
#include "gui/EnterFilter.h"
#include "gui/ErrorReport.h"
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

namespace {

const QString kDateMask = QStringLiteral("99/99/9999;_");

// Lowers the generation flag when the generation ends, however it ends.
class FlagUp
{
public:
    explicit FlagUp(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagUp() { m_flag = false; }
    FlagUp(const FlagUp&) = delete;
    FlagUp& operator=(const FlagUp&) = delete;

private:
    bool& m_flag;
};

} // namespace

RemittanceSelectionWindow::RemittanceSelectionWindow(QWidget* parent)
    : QWidget(parent), qyMemo(new SelectionTable(this)), qySacado(new Query(&DTM()->Conexao, this)),
      ui(std::make_unique<Ui::RemittanceSelectionWindow>()),
      m_remittance(new Remittance(&DTM()->Conexao, this)), m_total(nullptr)
{
    ui->setupUi(this);
    setupEdits();
    setupGrid();
    setupFooter();
    setupCommands();
    FormCreate();
}

RemittanceSelectionWindow::~RemittanceSelectionWindow() = default;

void RemittanceSelectionWindow::FormCreate()
{
    qySacado->setSql(QStringLiteral("select * from sacado"));
    qyMemo->clear();
}

void RemittanceSelectionWindow::setupEdits()
{
    for (QLineEdit* e : {ui->edtData1, ui->edtData2}) {
        e->setInputMask(kDateMask);
        e->installEventFilter(this); // Alt+Down and F4 open the calendar
    }
    ui->btnData1->setText(QStringLiteral("..."));
    ui->btnData2->setText(QStringLiteral("..."));
    // The number as typed, punctuation included; letters only where a CNPJ may hold them.
    ui->edtCod->setValidator(
        new DocumentNumberValidator(ui->edtCod, DocumentNumberValidator::Separators::Accepted));
    ui->edtCod->installEventFilter(this);
    // Wide enough for a CNPJ with letters in the font in use.
    const int codWidth = ui->edtCod->fontMetrics().horizontalAdvance(QStringLiteral("12ABC34501DE35")) + 16;
    if (codWidth > ui->edtCod->minimumWidth())
        ui->edtCod->setFixedWidth(codWidth);
    LimitPopupRows(ui->edtSacado, 8);
    ui->edtSacado->setCurrentIndex(-1);
    LimitPopupRows(ui->ComboBox1, 8);
    ui->ComboBox1->setCurrentIndex(0);
    // Enter moves on from the four entry fields only; it never starts the search.
    new EnterMovesFocus(this, {ui->edtData1, ui->edtData2, ui->edtCod, ui->edtSacado});
}

void RemittanceSelectionWindow::setupGrid()
{
    ui->cxGrid1->setModel(qyMemo);
    ui->cxGrid1->verticalHeader()->hide();
    ui->cxGrid1->verticalHeader()->setDefaultSectionSize(ui->cxGrid1->fontMetrics().height() + 6);
    // Per column the text it must show whole, in the grid's column order; the amount column grows
    // further with the amounts and the total it holds.
    const QString digits15(15, QLatin1Char('0'));
    SizeColumnsToFont(ui->cxGrid1,
                      {QStringLiteral("0"), digits15, BillType::name(QStringLiteral("NP")),
                       QStringLiteral("00/00/0000"), QStringLiteral("00/00/0000"),
                       QStringLiteral("000000,00"), QStringLiteral("12ABC34501DE35"), digits15,
                       QStringLiteral("000"), QStringLiteral("00000"), digits15, QStringLiteral("000"),
                       digits15, QStringLiteral("0"), QStringLiteral("A")});
}

void RemittanceSelectionWindow::setupFooter()
{
    // The sum sits in a footer under "Valor", white on blue, and follows that column.
    m_total = new QLabel(ui->cxGrid1Footer);
    m_total->setObjectName(QStringLiteral("lblTotal"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_total->setStyleSheet(
        QStringLiteral("QLabel { background-color: #0000ff; color: #ffffff; padding-right: 4px; }"));
    QHeaderView* header = ui->cxGrid1->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, [this] { placeTotal(); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { placeTotal(); });
    connect(ui->cxGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeTotal(); });
    ui->cxGrid1Footer->installEventFilter(this);
    connect(qyMemo, &SelectionTable::contentChanged, this, [this] { showTotal(); });
    showTotal();
}

void RemittanceSelectionWindow::setupCommands()
{
    ui->BitBtn2->setIcon(DTM()->icon(DataModule::IconGerarArquivo));
    ui->BitBtn3->setIcon(DTM()->icon(DataModule::IconSair));
    connect(ui->BitBtn1, &QPushButton::clicked, this, ErrorReport::guard([this] { BitBtn1Click(); }));
    connect(ui->BitBtn2, &QPushButton::clicked, this, ErrorReport::guard([this] { BitBtn2Click(); }));
    connect(ui->BitBtn3, &QPushButton::clicked, this, ErrorReport::guard([this] { BitBtn3Click(); }));
    connect(ui->edtCod, &QLineEdit::textChanged, this,
            [this](const QString& t) { ErrorReport::run([&] { edtCodChange(t); }, this); });
    connect(ui->edtSacado, &QComboBox::currentIndexChanged, this, [this](int i) {
        ErrorReport::run([&] { setSacadoKey(i >= 0 ? ui->edtSacado->itemData(i).toString() : QString()); },
                         this);
    });
    connect(ui->btnData1, &QToolButton::clicked, this,
            ErrorReport::guard([this] { showCalendar(ui->edtData1); }));
    connect(ui->btnData2, &QToolButton::clicked, this,
            ErrorReport::guard([this] { showCalendar(ui->edtData2); }));
}

void RemittanceSelectionWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (e->spontaneous())
        return;
    ErrorReport::run([this] { FormShow(); }, this);
    placeTotal();
}

void RemittanceSelectionWindow::FormShow()
{
    // The drawee list is read again each time the window comes up, so that it is current.
    qySacado->close();
    qySacado->open();
    fillSacados();
}

void RemittanceSelectionWindow::fillSacados()
{
    const QSignalBlocker block(ui->edtSacado);
    ui->edtSacado->clear();
    const int cNome = qySacado->fieldIndex(QStringLiteral("NOME_SACADO"));
    const int cCpf = qySacado->fieldIndex(QStringLiteral("CPF_CNPJ"));
    for (int r = 0; r < qySacado->recordCount(); ++r)
        ui->edtSacado->addItem(qySacado->value(r, cNome), qySacado->value(r, cCpf));
    showSacadoKey();
}

void RemittanceSelectionWindow::showSacadoKey()
{
    const QSignalBlocker block(ui->edtSacado);
    ui->edtSacado->setCurrentIndex(m_sacadoKey.isEmpty() ? -1 : ui->edtSacado->findData(m_sacadoKey));
}

void RemittanceSelectionWindow::setSacadoKey(const QString& key)
{
    const bool changed = key != m_sacadoKey;
    m_sacadoKey = key;
    showSacadoKey();
    if (changed)
        edtSacadoChange();
}

void RemittanceSelectionWindow::edtSacadoChange()
{
    if (ui->edtCod->text() != m_sacadoKey)
        ui->edtCod->setText(m_sacadoKey);
}

void RemittanceSelectionWindow::edtCodChange(const QString& text)
{
    if (text.isEmpty())
        setSacadoKey(QString());
}

void RemittanceSelectionWindow::edtCodExit()
{
    const QString text = ui->edtCod->text();
    if (text.isEmpty())
        return;
    const QString warning = Remittance::checkDraweeKey(text);
    if (!warning.isEmpty()) {
        Dialogs::warning(QStringLiteral("Aviso"), warning, this);
        ui->edtCod->clear();
        ui->edtCod->setFocus();
    }
    setSacadoKey(ui->edtCod->text());
}

bool RemittanceSelectionWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == ui->edtCod && e->type() == QEvent::FocusOut && !m_inExit) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        // A message box or a pop-up coming up is not leaving the edit.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_inExit = true;
            ErrorReport::run([this] { edtCodExit(); }, this);
            m_inExit = false;
        }
    } else if (watched == ui->cxGrid1Footer && e->type() == QEvent::Resize) {
        placeTotal();
    } else if ((watched == ui->edtData1 || watched == ui->edtData2) && e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const bool altDown = key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier;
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
    auto* popup = new QCalendarWidget(this);
    popup->setObjectName(QStringLiteral("Calendario"));
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setGridVisible(true);
    QDate current;
    try {
        current = dateOf(edit);
    } catch (const ConversionError&) {
    }
    popup->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    // The date edit takes the focus as if clicked, so a control left for it (edtCod) is checked.
    const auto pick = [edit, popup](const QDate& d) {
        edit->setText(Locale::formatDate(d));
        popup->close();
        edit->activateWindow();
        edit->setFocus(Qt::OtherFocusReason);
    };
    connect(popup, &QCalendarWidget::clicked, this, pick);
    connect(popup, &QCalendarWidget::activated, popup, pick);
    popup->move(edit->mapToGlobal(QPoint(0, edit->height())));
    popup->show();
    // The arrow keys move the day and Enter picks it, as in a date edit's own calendar.
    popup->setFocus(Qt::PopupFocusReason);
}

QDate RemittanceSelectionWindow::dateOf(QLineEdit* edit) const
{
    QString digits = edit->text();
    digits.remove(QLatin1Char('/'));
    if (digits.trimmed().isEmpty())
        return {};
    // The edit's blank positions read as spaces, as in the stored form "dd/mm/yyyy".
    QString text = edit->displayText();
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return Locale::parseDate(text);
}

RemittanceModel RemittanceSelectionWindow::model() const
{
    return ui->ComboBox1->currentIndex() == 1 ? RemittanceModel::Cnab : RemittanceModel::Padrao;
}

void RemittanceSelectionWindow::placeTotal()
{
    if (!m_total)
        return;
    QHeaderView* header = ui->cxGrid1->horizontalHeader();
    const int x = header->sectionViewportPosition(SelectionTable::VALOR_TITULO);
    const QPoint at = ui->cxGrid1Footer->mapFrom(this, ui->cxGrid1->viewport()->mapTo(this, QPoint(x, 0)));
    m_total->setGeometry(at.x(), 0, header->sectionSize(SelectionTable::VALOR_TITULO),
                         ui->cxGrid1Footer->height());
}

void RemittanceSelectionWindow::showTotal()
{
    const QString total = Locale::displayAmount(qyMemo->totalCents());
    m_total->setText(total);
    // No amount and no total may lose its leading digits: the column grows to show them whole.
    const QModelIndex none;
    // The drawee's number likewise, whatever letters an alphanumeric CNPJ holds.
    for (int r = 0; r < qyMemo->rowCount(none); ++r) {
        for (const int c : {int(SelectionTable::VALOR_TITULO), int(SelectionTable::COD_SACADO)})
            WidenColumnFor(ui->cxGrid1, c, qyMemo->index(r, c).data().toString());
    }
    const int forTotal = m_total->fontMetrics().horizontalAdvance(total) + m_total->contentsMargins().left() +
                         m_total->contentsMargins().right() + 12;
    if (ui->cxGrid1->columnWidth(SelectionTable::VALOR_TITULO) < forTotal)
        ui->cxGrid1->setColumnWidth(SelectionTable::VALOR_TITULO, forTotal);
    placeTotal();
}

void RemittanceSelectionWindow::Pesquisar()
{
    QDate first;
    QDate last;
    try {
        first = dateOf(ui->edtData1);
    } catch (...) {
        ui->edtData1->setFocus();
        throw;
    }
    if (!first.isValid()) {
        Dialogs::showMessage(QStringLiteral("Informe a Data Inicial!"), this);
        ui->edtData1->setFocus();
        return;
    }
    try {
        last = dateOf(ui->edtData2);
    } catch (...) {
        ui->edtData2->setFocus();
        throw;
    }
    if (!last.isValid()) {
        Dialogs::showMessage(QStringLiteral("Informe a Data Final!"), this);
        ui->edtData2->setFocus();
        return;
    }

    qyMemo->clear();
    QVector<SelectionRow> rows;
    try {
        m_remittance->search({first, last, m_sacadoKey}, rows);
    } catch (...) {
        // The bills read before the one that did not convert stay listed, each one whole.
        qyMemo->setRows(rows);
        throw;
    }
    if (rows.isEmpty()) {
        if (m_gerando) {
            Dialogs::showMessage(QStringLiteral("Foram Gerados Todos os Arquivos!"), this);
            m_gerando = false;
        } else {
            Dialogs::showMessage(QStringLiteral("Não Existe Títulos com os Dados Informados!"), this);
        }
        return;
    }
    qyMemo->setRows(rows);
}

void RemittanceSelectionWindow::BitBtn1Click()
{
    Pesquisar();
}

void RemittanceSelectionWindow::BitBtn2Click()
{
    const QString question = model() == RemittanceModel::Cnab
                                 ? QStringLiteral("Deseja Gerar Arquivo Modelo CNAB o Zentrafa?")
                                 : QStringLiteral("Deseja Gerar Arquivo Padrão para o Zentrafa?");
    if (!Dialogs::question(QStringLiteral("ATENÇÃO"), question, this))
        return;
    const FlagUp flag(m_gerando);
    // Rows that are all unticked send nothing, as an empty grid does: no number is spent.
    if (qyMemo->tickedCount() == 0) {
        Dialogs::showMessage(QStringLiteral("Não Existe Títulos para Gerar Arquivo!"), this);
        return;
    }
    GerarArquivo();
}

GenerationResult RemittanceSelectionWindow::generateOffThread()
{
    const QVector<SelectionRow> rows = qyMemo->rows();
    const RemittanceModel chosen = model();
    GenerationResult result;
    // Every window waits: they all share the store connection the generation holds in a transaction.
    BackgroundWork::run(nullptr, [&] { result = m_remittance->generate(rows, chosen); });
    return result;
}

QString RemittanceSelectionWindow::generatedText(const GenerationResult& result)
{
    return result.headline() + QLatin1Char('\n') + QDir::toNativeSeparators(result.filePath);
}

void RemittanceSelectionWindow::GerarArquivo()
{
    const GenerationResult result = generateOffThread();
    if (!result.withoutDrawee.isEmpty())
        Dialogs::showMessage(QStringLiteral("Títulos sem Sacado cadastrado não foram incluídos: ") +
                                 result.withoutDrawee.join(QStringLiteral(", ")),
                             this);
    if (result.number.isEmpty()) {
        // Nothing was sent, so the search that follows must not say that everything was.
        if (result.withoutDrawee.isEmpty())
            Dialogs::showMessage(QStringLiteral("Não Existe Títulos para Gerar Arquivo!"), this);
        m_gerando = false;
    } else {
        Dialogs::showMessage(generatedText(result), this);
    }
    Pesquisar();
    m_gerando = false;
}

void RemittanceSelectionWindow::BitBtn3Click()
{
    close();
}
