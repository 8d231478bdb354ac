#include "gui/registration/BillWindow.h"
#include "gui/ToolbarIcons.h"
#include "gui/registration/NfeImportWindow.h"

#include "core/BillType.h"
#include "core/Locale.h"
#include "gui/DataBinder.h"
#include "gui/Dialogs.h"
#include "gui/EnterFilter.h"
#include "gui/ErrorReport.h"
#include "gui/GridSearch.h"
#include "gui/GuiRoutines.h"
#include "gui/LocateBar.h"
#include "gui/QueryGridModel.h"
#include "gui/SearchSortModel.h"
#include "gui/WindowShape.h"
#include "gui/registration/RecordCommands.h"
#include "gui/reports/ReportPreview.h"
#include "records/BillRecord.h"
#include "reports/DuplicataForm.h"
#include "store/Counters.h"
#include "store/DataModule.h"
#include "store/Query.h"
#include "ui_BillWindow.h"

#include <QAction>
#include <QButtonGroup>
#include <QDate>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPrintPreviewWidget>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <initializer_list>
#include <iterator>

namespace {

const QString kCheque = QStringLiteral("CH");
const QString kDuplicata = QStringLiteral("DP");
const QString kNotaPromissoria = QStringLiteral("NP");

// What the date mask reads when nothing has been typed.
const QString kEmptyDate = QStringLiteral("  /  /    ");

// The drop-down and the grid show a drawee's name in the width this window gives the column.
constexpr int kNomeSacadoWidth = 40;

QString amountText(const QString& stored)
{
    if (stored.trimmed().isEmpty())
        return QString();
    try {
        return Locale::displayAmount(Locale::parseAmount(stored));
    } catch (const ConversionError&) {
        return stored; // left as stored, so the user sees what is wrong with it
    }
}

} // namespace

BillWindow::BillWindow(DataModule& data, QWidget* parent)
    : QDialog(parent), m_data(data), ui(std::make_unique<Ui::BillWindow>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("BillWindow"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    setupCommands();
    setupQueries();
    setupBinding();
    setupGrid();
    setupEvents();
    openListings();
    setFixedSize(size().expandedTo(minimumSizeHint()));
}

void BillWindow::setupCommands()
{
    // The commands outside the layout shown are off, keys and buttons; Sair's key never is.
    m_commands = new RecordCommands(this, RecordCommands::Disabling::Actions);
    m_commands->add(RecordCommands::Include, Qt::Key_F2, [this] { include(); });
    m_commands->add(RecordCommands::Edit, Qt::Key_F3, [this] { edit(); });
    m_commands->add(RecordCommands::Delete, Qt::Key_F4, [this] { remove(); });
    m_commands->add(RecordCommands::Save, Qt::Key_F5, [this] { save(); });
    m_commands->add(RecordCommands::Cancel, Qt::Key_F6, [this] { cancel(); });
    m_commands->add(RecordCommands::Exit, Qt::Key_F7, [this] { exit(); });
    m_commands->placeOn(ui->toolbar);
    ui->btnSaveToList->setIcon(ToolbarIcons::icon(ToolbarIcon::Save));
    ui->btnRemoveFromList->setIcon(ToolbarIcons::icon(ToolbarIcon::Delete));
    ui->btnPrintDuplicata->setIcon(ToolbarIcons::icon(ToolbarIcon::Reports));
    ui->btnImportNfe->setIcon(ToolbarIcons::icon(ToolbarIcon::ImportNfe));
    // A command chosen with the mouse does what its key does: neither the toolbar nor a command
    // button takes the focus on a click, so the focused edit is not left and runs no leaving check
    // (Cancelar discards it; Salvar checks it itself). The form's buttons stay reachable by Tab.
    ui->toolbar->setFocusPolicy(Qt::NoFocus);
    for (QAction* a : ui->toolbar->actions())
        if (QWidget* b = ui->toolbar->widgetForAction(a))
            b->setFocusPolicy(Qt::NoFocus);
    for (QPushButton* b : {ui->btnSaveToList, ui->btnRemoveFromList, ui->btnPrintDuplicata, ui->btnImportNfe})
        b->setFocusPolicy(Qt::TabFocus);

    connect(ui->btnSaveToList, &QPushButton::clicked, this, ErrorReport::guard([this] { saveToList(); }));
    connect(ui->btnRemoveFromList, &QPushButton::clicked, this,
            ErrorReport::guard([this] { removeFromList(); }));
    connect(ui->btnPrintDuplicata, &QPushButton::clicked, this,
            ErrorReport::guard([this] { printDuplicatas(); }));
    connect(ui->btnImportNfe, &QPushButton::clicked, this, ErrorReport::guard([this] { importNfe(); }));
}

void BillWindow::setupQueries()
{
    bills = new Query(&m_data.connection, this);
    bills->setObjectName(QStringLiteral("bills"));
    // Only active rows are read: the store skips the sent and deleted ones, which a store of some
    // years holds by the thousand. The same text stays the query's filter, so a row posted with
    // another status leaves the grid at once.
    bills->setSql(QStringLiteral("SELECT * FROM TITULO WHERE STATUS = 'A'"));
    // Read through the index of the active bills, shown as the table holds them.
    bills->setTableOrder(true);
    bills->afterInsert = [this] { onBillInserted(); };
    bills->afterPost = [this] { onBillPosted(); };

    drawees = new Query(&m_data.connection, this);
    drawees->setObjectName(QStringLiteral("drawees"));
    drawees->setSql(QStringLiteral("SELECT * FROM SACADO WHERE STATUS = 'A'"));
}

void BillWindow::setupBinding()
{
    // The two type groups share one place; it keeps its size while both are hidden.
    for (QWidget* g : {static_cast<QWidget*>(ui->gbDuplicata), static_cast<QWidget*>(ui->gbCheque)}) {
        QSizePolicy p = g->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        g->setSizePolicy(p);
    }

    m_binder = new DataBinder(bills, this);
    // Drawees are stored in capitals, the letters of an alphanumeric CNPJ included.
    m_binder->bindEdit(ui->edtCpfCnpj, QStringLiteral("CPF_CNPJ"), DataBinder::upper(255));
    m_binder->bindEdit(ui->edtDataEntrada, QStringLiteral("DATA_ENTRADA"),
                       DataBinder::masked(DataBinder::Mask::Date));
    m_binder->bindEdit(ui->edtTitulo, QStringLiteral("NUM_TITULO"), DataBinder::maxLength(15));
    m_binder->bindEdit(ui->edtVencimento, QStringLiteral("VENCIMENTO"),
                       DataBinder::masked(DataBinder::Mask::Date));
    m_binder->bindAmount(ui->edtValor, QStringLiteral("VALOR_TITULO"));
    m_binder->bindEdit(ui->edtNota, QStringLiteral("NOTA_FISCAL"), DataBinder::maxLength(15));
    m_binder->bindEdit(ui->edtComp, QStringLiteral("COMP"), DataBinder::maxLength(3));
    m_binder->bindEdit(ui->edtBanco, QStringLiteral("BANCO"), DataBinder::maxLength(3));
    m_binder->bindEdit(ui->edtAgencia, QStringLiteral("AGENCIA"), DataBinder::maxLength(5));
    m_binder->bindEdit(ui->edtConta, QStringLiteral("CONTA"), DataBinder::maxLength(15));
    m_binder->bindEdit(ui->edtCheque, QStringLiteral("CHEQUE"), DataBinder::maxLength(15));
    m_binder->bindEdit(ui->edtC3, QStringLiteral("C3"), DataBinder::maxLength(1));
    m_types = m_binder->bindRadio({ui->rbNotaPromissoria, ui->rbCheque, ui->rbDuplicata},
                                  QStringLiteral("TIPO_TITULO"), {kNotaPromissoria, kCheque, kDuplicata});
    m_types->setObjectName(QStringLiteral("rgTipoGroup"));
    setTypeTabStop();

    // Eight names per drop-down: the style would otherwise list every drawee over the whole screen.
    LimitPopupRows(ui->cbNomeSacado, 8);
    Gui::nameControlsAfterLabels(this);
}

void BillWindow::setupGrid()
{
    m_grid = new QueryGridModel(bills, this);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    m_grid->addColumn(QStringLiteral("NUM_TITULO"), QStringLiteral("Número"));
    m_grid->addColumn(QStringLiteral("TIPO_TITULO"), QStringLiteral("Tipo"), &BillType::name);
    m_grid->addColumn(QStringLiteral("DATA_ENTRADA"), QStringLiteral("Data Entrada"));
    m_grid->addColumn(QStringLiteral("VENCIMENTO"), QStringLiteral("Vencimento"));
    m_grid->addColumn(QStringLiteral("VALOR_TITULO"), QStringLiteral("Valor"), amountText, right);
    m_grid->addColumn(QStringLiteral("CPF_CNPJ"), QStringLiteral("SACADO"),
                      [this](const QString& cpf) { return m_draweeNames.value(cpf); });
    m_grid->addColumn(QStringLiteral("NOTA_FISCAL"), QStringLiteral("Nota Fiscal"));
    m_grid->addColumn(QStringLiteral("COMP"), QStringLiteral("Comp"));
    m_grid->addColumn(QStringLiteral("BANCO"), QStringLiteral("Banco"));
    m_grid->addColumn(QStringLiteral("AGENCIA"), QStringLiteral("Agência"));
    m_grid->addColumn(QStringLiteral("CHEQUE"), QStringLiteral("Cheque"));
    m_grid->addColumn(QStringLiteral("C3"), QStringLiteral("C3"));
    m_grid->addColumn(QStringLiteral("CONTA"), QStringLiteral("Conta"));
    m_grid->addColumn(QStringLiteral("STATUS"), QStringLiteral("Status"));
    m_found = GridSearch::attach(ui->gridBills, m_grid);
    m_found->setColumnKind(0, Export::Kind::Document);
    m_found->setColumnKind(2, Export::Kind::Date);
    m_found->setColumnKind(3, Export::Kind::Date);
    m_found->setColumnKind(4, Export::Kind::Amount);
    for (int code = 6; code < 13; ++code)
        m_found->setColumnKind(code, Export::Kind::Document);
    LocateBar::install(ui->gridBills, m_found, QStringLiteral("Títulos"));
    ui->gridBills->horizontalHeader()->setSectionsMovable(false);
    ui->gridBills->horizontalHeader()->setHighlightSections(false);
    sizeGridColumns();
}

void BillWindow::setupEvents()
{
    connect(m_types, &QButtonGroup::idToggled, this, ErrorReport::guard([this] { onTypeChanged(); }));
    connect(ui->cbNomeSacado, &QComboBox::activated, this,
            [this](int index) { ErrorReport::run([&] { onDraweePicked(index); }, this); });
    connect(m_binder, &DataBinder::exited, this, [this](QWidget* control) {
        ErrorReport::run(
            [&] {
                if (control == ui->edtCpfCnpj)
                    onDraweeNumberLeft();
                else if (control == ui->edtCheque)
                    onChequeNumberLeft();
            },
            this);
    });
    connect(m_binder, &DataBinder::entered, this, [this](QWidget* control) {
        if (control == ui->edtDataEntrada)
            ErrorReport::run([&] { onEntryDateEntered(); }, this);
    });
    connect(ui->gridBills->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            ErrorReport::guard([this] { onGridRowChanged(); }));

    // The name drop-down follows the bill's CPF_CNPJ and lists the active drawees.
    connect(bills, &Query::recordChanged, this, &BillWindow::showDrawee);
    connect(bills, &Query::fieldChanged, this, [this](int column) {
        if (column == bills->fieldIndex(QStringLiteral("CPF_CNPJ")))
            showDrawee();
    });
    connect(drawees, &Query::rowsChanged, this, &BillWindow::fillDraweeList);

    // Enter moves on from any control of the window.
    QList<QWidget*> enterControls;
    for (QWidget* w : findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus)
            enterControls << w;
    new EnterMovesFocus(this, enterControls);
}

BillWindow::~BillWindow()
{
    // FormDestroy: the window's queries go with it.
    bills->afterPost = nullptr;
    bills->afterInsert = nullptr;
    bills->close();
    drawees->close();
    // The controls go before the objects that signal them; nothing may reach them any more.
    for (QObject* sender : std::initializer_list<QObject*>{bills, drawees, m_binder, m_types,
                                                           ui->cbNomeSacado, ui->gridBills->selectionModel()})
        disconnect(sender, nullptr, this, nullptr);
}

void BillWindow::openListings()
{
    closeGroups();

    const QString ativos = QStringLiteral("STATUS = 'A'"); // as the queries' WHERE
    drawees->close();
    drawees->setFilter(ativos);
    drawees->setFiltered(true);
    drawees->open();
    bills->close();
    bills->setFilter(ativos);
    bills->setFiltered(true);
    bills->open();
    bills->last();
}

void BillWindow::setEditingLayout(bool editing)
{
    m_commands->setEditing(editing);
    // A bill being typed is not in the store yet: the forms print stored bills only.
    ui->btnPrintDuplicata->setEnabled(!editing);
    ui->btnImportNfe->setEnabled(!editing);
}

QString BillWindow::chosenType() const
{
    if (ui->rbCheque->isChecked())
        return kCheque;
    if (ui->rbDuplicata->isChecked())
        return kDuplicata;
    if (ui->rbNotaPromissoria->isChecked())
        return kNotaPromissoria;
    return QString();
}

void BillWindow::onTypeChanged()
{
    const QString tipo = chosenType();
    const bool editing = bills->isEditing();
    const bool cheque = tipo == kCheque;
    const bool duplicata = tipo == kDuplicata;
    ui->gbDuplicata->setVisible(duplicata);
    ui->gbDuplicata->setEnabled(duplicata && editing);
    ui->gbCheque->setVisible(cheque);
    ui->gbCheque->setEnabled(cheque && editing);
    // A cheque's number is its cheque number, copied when the cheque-number edit is left.
    ui->edtTitulo->setEnabled(!cheque);
    setTypeTabStop();
}

void BillWindow::setTypeTabStop()
{
    // The group is one stop for Tab and Enter: its chosen type, or the first when none is chosen;
    // the arrow keys move between the types.
    QAbstractButton* stop = m_types->checkedButton();
    if (!stop)
        stop = ui->rbNotaPromissoria;
    for (QAbstractButton* b : m_types->buttons())
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void BillWindow::onBillInserted()
{
    bills->field(QStringLiteral("STATUS")).setValue(QStringLiteral("A"));
    takeNextCode(m_data, QStringLiteral("TITULO"), *bills);
}

void BillWindow::onBillPosted()
{
    // The listing is read again under its filter: a deleted bill leaves it, the first bill is current.
    bills->close();
    bills->open();
}

void BillWindow::include()
{
    // The bill is begun first: when its code cannot be drawn the window stays as it was.
    bills->append();
    setEditingLayout(true);
    ui->gridBills->setEnabled(false);

    ui->rgTipo->setEnabled(true);
    bills->field(QStringLiteral("TIPO_TITULO")).setValue(kDuplicata);
    ui->gbSacado->setEnabled(true);
    ui->gbDuplicata->show();
    ui->gbDuplicata->setEnabled(true);
    ui->gbCheque->hide();
    ui->gbCheque->setEnabled(false);
    ui->edtTitulo->setEnabled(true);
    ui->gbTitulo->setEnabled(true);
    ui->edtCpfCnpj->setFocus(Qt::OtherFocusReason);
}

void BillWindow::edit()
{
    if (bills->isEmpty() || m_found->rowCount() == 0) {
        Dialogs::showMessage(QStringLiteral("Não Existe Títulos  para Editar!"), this);
        return;
    }
    bills->edit();
    setEditingLayout(true);
    ui->gridBills->setEnabled(false);
    ui->gbSacado->setEnabled(true);
    ui->gbCheque->setEnabled(true);
    ui->gbDuplicata->setEnabled(true);
    ui->gbTitulo->setEnabled(true);
    ui->rgTipo->setEnabled(true);
    // The groups of the bill's own type, whatever an earlier command left shown.
    onTypeChanged();
    ui->edtCpfCnpj->setFocus(Qt::OtherFocusReason);
}

void BillWindow::remove()
{
    if (bills->isEmpty() || m_found->rowCount() == 0) {
        Dialogs::showMessage(QStringLiteral("Não Existe Títulos  para Excluir!"), this);
        return;
    }
    if (!Dialogs::question(QStringLiteral("ATENÇÃO"), QStringLiteral("Deseja Excluir"), this, Dialogs::Yes))
        return;
    bills->edit();
    bills->field(QStringLiteral("STATUS")).setValue(QStringLiteral("I"));
    bills->post();
    ui->gbDuplicata->hide();
    ui->gbCheque->hide();
    ui->gbDuplicata->setEnabled(false);
    ui->gbCheque->setEnabled(false);
    ui->gbTitulo->setEnabled(false);
    ui->gbSacado->setEnabled(false);
    ui->rgTipo->setEnabled(false);
}

void BillWindow::save()
{
    storeBill();
}

void BillWindow::refuse(const Refusal& refusal)
{
    Dialogs::showMessage(refusal.message, this);
    // The drawee is chosen by name; the type is one stop of the form.
    if (refusal.field == QLatin1String("CPF_CNPJ"))
        ui->cbNomeSacado->setFocus(Qt::OtherFocusReason);
    else if (refusal.field == QLatin1String("TIPO_TITULO"))
        focusTypeGroup();
    else
        BoundControl(*m_binder, this, refusal.field)->setFocus(Qt::OtherFocusReason);
}

void BillWindow::focusTypeGroup()
{
    QAbstractButton* b = m_types->checkedButton();
    (b ? b : ui->rbNotaPromissoria)->setFocus(Qt::OtherFocusReason);
}

bool BillWindow::storeBill()
{
    if (!bills->isEditing()) {
        closeForm(); // nothing is pending any more
        return true;
    }
    // Saving leaves the focused control as moving on would: its own check runs first (a command
    // does not take the focus, so nothing else runs it), and a cheque's number is its cheque number.
    QWidget* focused = focusWidget();
    if (focused && m_binder->isBound(focused)) {
        if (!m_binder->acceptInput(focused))
            return false;
        m_binder->commit(focused);
        if (focused == ui->edtCpfCnpj && !onDraweeNumberLeft())
            return false;
        if (focused == ui->edtCheque)
            onChequeNumberLeft();
    }
    m_binder->commit();
    if (const CheckResult refused = BillRecord::save(*bills)) {
        refuse(*refused);
        return false;
    }
    closeForm();
    return true;
}

// The browsing layout with every form group closed and disabled.
void BillWindow::closeGroups()
{
    setEditingLayout(false);
    ui->gbDuplicata->hide();
    ui->gbCheque->hide();
    ui->gbDuplicata->setEnabled(false);
    ui->gbCheque->setEnabled(false);
    ui->gbTitulo->setEnabled(false);
    ui->gbSacado->setEnabled(false);
    ui->rgTipo->setEnabled(false);
}

void BillWindow::closeForm()
{
    closeGroups();
    if (bills->isOpen() && !bills->isEmpty() &&
        bills->field(QStringLiteral("TIPO_TITULO")).asString() == kDuplicata)
        ui->gbDuplicata->show();
    ui->gridBills->setEnabled(true);
    // Closing the groups took the focus from the control that had it; without a focus in the
    // window its F-keys would not reach it.
    QWidget* f = focusWidget();
    if (!f || !f->isEnabled() || !f->isVisible())
        ui->gridBills->setFocus(Qt::OtherFocusReason);
}

void BillWindow::cancel()
{
    // Discarded before the form closes, so leaving the focused control checks nothing.
    bills->cancel();
    closeForm();
}

void BillWindow::exit()
{
    close();
}

void BillWindow::saveToList()
{
    if (!bills->isEditing())
        return;
    bool stored = true;
    if (Dialogs::question(QStringLiteral("ATENÇÃO"), QStringLiteral("Deseja Salvar"), this, Dialogs::Yes) &&
        m_commands->isAvailable(RecordCommands::Save))
        stored = storeBill();
    if (stored)
        ui->toolbar->setFocus(Qt::OtherFocusReason);
}

void BillWindow::removeFromList()
{
    if (!Dialogs::question(QStringLiteral("ATENÇÃO"), QStringLiteral("Deseja Excluir"), this, Dialogs::Yes))
        return;
    const bool pending = bills->isEditing();
    bills->remove();
    // With the pending bill gone there is nothing left to save or cancel.
    if (pending)
        closeForm();
}

void BillWindow::importNfe()
{
    if (!ui->btnImportNfe->isEnabled() || bills->isEditing())
        return;
    NfeImportWindow window(m_data, this);
    window.exec();
    if (window.importedCount() > 0)
        openListings();
}

void BillWindow::printDuplicatas()
{
    if (!ui->btnPrintDuplicata->isEnabled() || bills->isEditing())
        return;
    if (bills->value(bills->fieldIndex(QStringLiteral("TIPO_TITULO"))) != kDuplicata) {
        Dialogs::showMessage(QStringLiteral("Selecione uma Duplicata para gerar a impressão"), this);
        return;
    }
    DuplicataForm boleto(&m_data, bills);
    try {
        boleto.check();
    } catch (const AppError& e) {
        Dialogs::showMessage(e.message(), this);
        return;
    }
    const QString warning = boleto.prepare();
    if (!warning.isEmpty())
        Dialogs::warning(QGuiApplication::applicationDisplayName(), warning, this);
    // The preview holds this window until it closes, as the list it prints from must not change
    // under it; then the list is back on the bill it was on.
    const int row = bills->recNo();
    auto* preview = new ReportPreview(&boleto.report(), this);
    preview->setWindowModality(Qt::WindowModal);
    QEventLoop loop;
    connect(preview, &QDialog::finished, &loop, &QEventLoop::quit);
    preview->showMaximized(); // at 100 %, at the top of page 1
    loop.exec();
    if (row >= 0 && row < bills->recordCount())
        bills->moveTo(row);
}

bool BillWindow::onDraweeNumberLeft()
{
    // A store that cannot answer is an error to report, not an unknown drawee.
    const CheckResult refused = BillRecord::checkDraweeNumber(m_data.connection, ui->edtCpfCnpj->text());
    if (refused)
        refuseDrawee(refused->message);
    return !refused;
}

void BillWindow::refuseDrawee(const QString& message)
{
    Dialogs::warning(QStringLiteral("Aviso"), message, this);
    ui->edtCpfCnpj->clear();
    m_binder->commit(ui->edtCpfCnpj);
    ui->edtCpfCnpj->setFocus(Qt::OtherFocusReason);
}

void BillWindow::onDraweePicked(int index)
{
    if (!bills->isEditing() || index < 0) {
        showDrawee();
        return;
    }
    const QString cpf = ui->cbNomeSacado->itemData(index).toString();
    drawees->locate(QStringLiteral("CPF_CNPJ"), cpf);
    bills->field(QStringLiteral("CPF_CNPJ")).setValue(cpf);
}

void BillWindow::onChequeNumberLeft()
{
    bills->field(QStringLiteral("NUM_TITULO")).setValue(ui->edtCheque->text());
}

void BillWindow::onEntryDateEntered()
{
    if (!bills->isEditing())
        return;
    // Only an empty edit takes today's date: a typed or stored date decides the remittance period
    // the bill belongs to.
    if (m_binder->storedText(ui->edtDataEntrada) == kEmptyDate)
        bills->field(QStringLiteral("DATA_ENTRADA")).setValue(Locale::formatDate(QDate::currentDate()));
}

void BillWindow::onGridRowChanged()
{
    ui->gbDuplicata->setEnabled(false);
    ui->gbCheque->setEnabled(false);
}

void BillWindow::fillDraweeList()
{
    m_draweeNames.clear();
    m_widestWidth = -1;
    {
        const QSignalBlocker block(ui->cbNomeSacado);
        ui->cbNomeSacado->clear();
        const int nome = drawees->fieldIndex(QStringLiteral("NOME_SACADO"));
        const int cpf = drawees->fieldIndex(QStringLiteral("CPF_CNPJ"));
        if (drawees->isOpen() && nome >= 0 && cpf >= 0) {
            for (int i = 0; i < drawees->recordCount(); ++i) {
                const QString key = drawees->value(i, cpf);
                const QString name = drawees->value(i, nome).left(kNomeSacadoWidth);
                ui->cbNomeSacado->addItem(name, key);
                if (!key.isEmpty() && !m_draweeNames.contains(key))
                    m_draweeNames.insert(key, name);
            }
        }
    }
    // The list takes the widest name's width, measured once here and not on each opening.
    WidenPopupTo(ui->cbNomeSacado, widestDraweeName(ui->cbNomeSacado->view()->font()));
    showDrawee();
    sizeGridColumns(); // the drawee names decide the width of their column
    ui->gridBills->viewport()->update();
}

void BillWindow::sizeGridColumns()
{
    // Widths come from the font, not from pixels, so that headers and the values a column holds show
    // whole whatever font the desktop uses.
    QTableView* grid = ui->gridBills;
    // A wide value of each column, in the grid's order; the drawee names are measured themselves.
    const QStringList samples{QStringLiteral("0000000000"),
                              QStringLiteral("Nota Promissória"),
                              QStringLiteral("00/00/0000"),
                              QStringLiteral("00/00/0000"),
                              QStringLiteral("000.000.000,00"),
                              QString(20, QLatin1Char('X')),
                              QStringLiteral("0000000000"),
                              QStringLiteral("000"),
                              QStringLiteral("000"),
                              QStringLiteral("00000"),
                              QStringLiteral("0000000000"),
                              QStringLiteral("0"),
                              QStringLiteral("0000000000"),
                              QStringLiteral("A")};
    SizeColumnsToFont(grid, samples);
    for (int i = 0; i < m_grid->columnCount(); ++i)
        if (m_grid->columns().at(i).header == QLatin1String("SACADO"))
            WidenColumnTo(grid, i, widestDraweeName(grid->font()));
    const QFontMetrics fm(grid->font());
    grid->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
}

int BillWindow::widestDraweeName(const QFont& font)
{
    // The list and the grid share the font as a rule: the names are measured once for both.
    if (m_widestWidth < 0 || !(font == m_widestFont)) {
        m_widestWidth = WidestText(font, m_draweeNames.values());
        m_widestFont = font;
    }
    return m_widestWidth;
}

void BillWindow::showDrawee()
{
    const int column = bills->fieldIndex(QStringLiteral("CPF_CNPJ"));
    const QString cpf = column < 0 ? QString() : bills->value(column);
    const int index = cpf.isEmpty() ? -1 : ui->cbNomeSacado->findData(cpf);
    const QSignalBlocker block(ui->cbNomeSacado);
    ui->cbNomeSacado->setCurrentIndex(index);
}

void BillWindow::reject()
{
    // Discarded first, so that the focus leaving a control on the way out checks nothing.
    discardPending();
    QDialog::reject();
}

void BillWindow::discardPending()
{
    // Leaving discards what is pending.
    if (bills->isEditing())
        bills->cancel();
}

void BillWindow::keyPressEvent(QKeyEvent* e)
{
    if (SwallowEscape(e))
        return;
    QDialog::keyPressEvent(e);
}
