#include "gui/registration/BillWindow.h"

#include "core/BillType.h"
#include "core/DocumentNumber.h"
#include "core/Locale.h"
#include "gui/DataBinder.h"
#include "gui/Dialogs.h"
#include "gui/EnterFilter.h"
#include "gui/ErrorReport.h"
#include "gui/GuiRoutines.h"
#include "gui/QueryGridModel.h"
#include "gui/WindowShape.h"
#include "gui/reports/ReportPreview.h"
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

BillWindow::BillWindow(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::BillWindow>())
{
    DataModule* dm = DTM();
    if (!dm)
        throw AppError(QStringLiteral("Módulo de dados não criado"));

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
    FormCreate();
    setFixedSize(size().expandedTo(minimumSizeHint()));
}

void BillWindow::setupCommands()
{
    DataModule* dm = DTM();
    const struct
    {
        QAction* action;
        int icon;
    } commands[] = {{ui->Incluir, DataModule::IconIncluir},   {ui->Editar, DataModule::IconEditar},
                    {ui->Excluir, DataModule::IconExcluir},   {ui->Salvar, DataModule::IconSalvar},
                    {ui->Cancelar, DataModule::IconCancelar}, {ui->Sair, DataModule::IconSair}};
    for (const auto& c : commands) {
        c.action->setIcon(dm->icon(c.icon));
        // The window itself carries the shortcuts, so an F-key works whichever control has the focus.
        addAction(c.action);
    }
    ui->BitBtn1->setIcon(dm->icon(DataModule::IconSalvar));
    ui->BitBtn5->setIcon(dm->icon(DataModule::IconExcluir));
    ui->BitBtn2->setIcon(dm->icon(DataModule::IconRelatorios));
    // A command chosen with the mouse does what its key does: neither the toolbar nor a command
    // button takes the focus on a click, so the focused edit is not left and runs no leaving check
    // (Cancelar discards it; Salvar checks it itself). The form's buttons stay reachable by Tab.
    ui->ToolBar1->setFocusPolicy(Qt::NoFocus);
    for (QAction* a : ui->ToolBar1->actions())
        if (QWidget* b = ui->ToolBar1->widgetForAction(a))
            b->setFocusPolicy(Qt::NoFocus);
    for (QPushButton* b : {ui->BitBtn1, ui->BitBtn5, ui->BitBtn2})
        b->setFocusPolicy(Qt::TabFocus);

    connect(ui->Incluir, &QAction::triggered, this, ErrorReport::guard([this] { IncluirExecute(); }));
    connect(ui->Editar, &QAction::triggered, this, ErrorReport::guard([this] { EditarExecute(); }));
    connect(ui->Excluir, &QAction::triggered, this, ErrorReport::guard([this] { ExcluirExecute(); }));
    connect(ui->Salvar, &QAction::triggered, this, ErrorReport::guard([this] { SalvarExecute(); }));
    connect(ui->Cancelar, &QAction::triggered, this, ErrorReport::guard([this] { CancelarExecute(); }));
    connect(ui->Sair, &QAction::triggered, this, ErrorReport::guard([this] { SairExecute(); }));
    connect(ui->BitBtn1, &QPushButton::clicked, this, ErrorReport::guard([this] { BitBtn1Click(); }));
    connect(ui->BitBtn5, &QPushButton::clicked, this, ErrorReport::guard([this] { BitBtn5Click(); }));
    connect(ui->BitBtn2, &QPushButton::clicked, this, ErrorReport::guard([this] { BitBtn2Click(); }));
}

void BillWindow::setupQueries()
{
    DataModule* dm = DTM();
    qyTitulo = new Query(&dm->Conexao, this);
    qyTitulo->setObjectName(QStringLiteral("qyTitulo"));
    // Only active rows are read: the store skips the sent and deleted ones, which a store of some
    // years holds by the thousand. The same text stays the query's filter, so a row posted with
    // another status leaves the grid at once.
    qyTitulo->setSql(QStringLiteral("SELECT * FROM TITULO WHERE STATUS = 'A'"));
    // Read through the index of the active bills, shown as the table holds them.
    qyTitulo->setTableOrder(true);
    qyTitulo->afterInsert = [this] { qyTituloAfterInsert(); };
    qyTitulo->afterPost = [this] { qyTituloAfterPost(); };

    qySacado = new Query(&dm->Conexao, this);
    qySacado->setObjectName(QStringLiteral("qySacado"));
    qySacado->setSql(QStringLiteral("SELECT * FROM SACADO WHERE STATUS = 'A'"));
}

void BillWindow::setupBinding()
{
    // The two type groups share one place; it keeps its size while both are hidden.
    for (QWidget* g : {static_cast<QWidget*>(ui->gbDuplicata), static_cast<QWidget*>(ui->gbCheque)}) {
        QSizePolicy p = g->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        g->setSizePolicy(p);
    }

    m_binder = new DataBinder(qyTitulo, this);
    // Drawees are stored in capitals, the letters of an alphanumeric CNPJ included.
    m_binder->bindEdit(ui->edtCodSacado, QStringLiteral("CPF_CNPJ"), DataBinder::upper(255));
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
    m_tipo = m_binder->bindRadio({ui->rbNotaPromissoria, ui->rbCheque, ui->rbDuplicata},
                                 QStringLiteral("TIPO_TITULO"), {kNotaPromissoria, kCheque, kDuplicata});
    m_tipo->setObjectName(QStringLiteral("rgTipoGroup"));
    setTipoTabStop();

    // Eight names per drop-down: the style would otherwise list every drawee over the whole screen.
    LimitPopupRows(ui->EdtSacado, 8);
    NameControlsAfterLabels(this);
}

void BillWindow::setupGrid()
{
    m_grid = new QueryGridModel(qyTitulo, this);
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
    QueryGridModel::attach(ui->GridDBTableView1, m_grid);
    ui->GridDBTableView1->horizontalHeader()->setSectionsMovable(false);
    ui->GridDBTableView1->horizontalHeader()->setHighlightSections(false);
    sizeGridColumns();
}

void BillWindow::setupEvents()
{
    connect(m_tipo, &QButtonGroup::idToggled, this, ErrorReport::guard([this] { rgTipoChange(); }));
    connect(ui->EdtSacado, &QComboBox::activated, this,
            [this](int index) { ErrorReport::run([&] { EdtSacadoChange(index); }, this); });
    connect(m_binder, &DataBinder::exited, this, [this](QWidget* control) {
        ErrorReport::run(
            [&] {
                if (control == ui->edtCodSacado)
                    edtCodSacadoExit();
                else if (control == ui->edtCheque)
                    edtChequeExit();
            },
            this);
    });
    connect(m_binder, &DataBinder::entered, this, [this](QWidget* control) {
        if (control == ui->edtDataEntrada)
            ErrorReport::run([&] { edtDataEntradaEnter(); }, this);
    });
    connect(ui->GridDBTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            ErrorReport::guard([this] { GridDBTableView1CanFocusRecord(); }));

    // The name drop-down follows the bill's CPF_CNPJ and lists the active drawees.
    connect(qyTitulo, &Query::recordChanged, this, &BillWindow::showDrawee);
    connect(qyTitulo, &Query::fieldChanged, this, [this](int column) {
        if (column == qyTitulo->fieldIndex(QStringLiteral("CPF_CNPJ")))
            showDrawee();
    });
    connect(qySacado, &Query::rowsChanged, this, &BillWindow::fillDraweeList);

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
    qyTitulo->afterPost = nullptr;
    qyTitulo->afterInsert = nullptr;
    qyTitulo->close();
    qySacado->close();
    // The controls go before the objects that signal them; nothing may reach them any more.
    for (QObject* sender : std::initializer_list<QObject*>{
             qyTitulo, qySacado, m_binder, m_tipo, ui->EdtSacado, ui->GridDBTableView1->selectionModel()})
        disconnect(sender, nullptr, this, nullptr);
}

void BillWindow::FormCreate()
{
    closeGroups();

    const QString ativos = QStringLiteral("STATUS = 'A'"); // as the queries' WHERE
    qySacado->close();
    qySacado->setFilter(ativos);
    qySacado->setFiltered(true);
    qySacado->open();
    qyTitulo->close();
    qyTitulo->setFilter(ativos);
    qyTitulo->setFiltered(true);
    qyTitulo->open();
    qyTitulo->last();
}

void BillWindow::setEditingLayout(bool editing)
{
    ui->Incluir->setEnabled(!editing);
    ui->Editar->setEnabled(!editing);
    ui->Excluir->setEnabled(!editing);
    ui->Salvar->setEnabled(editing);
    ui->Cancelar->setEnabled(editing);
    // A bill being typed is not in the store yet: the forms print stored bills only.
    ui->BitBtn2->setEnabled(!editing);
    // Only Sair's button follows the layout: its key closes the window whichever layout is shown.
    ui->ToolBar1->widgetForAction(ui->Sair)->setEnabled(!editing);
}

QString BillWindow::tipoAtual() const
{
    if (ui->rbCheque->isChecked())
        return kCheque;
    if (ui->rbDuplicata->isChecked())
        return kDuplicata;
    if (ui->rbNotaPromissoria->isChecked())
        return kNotaPromissoria;
    return QString();
}

void BillWindow::rgTipoChange()
{
    const QString tipo = tipoAtual();
    const bool editing = qyTitulo->isEditing();
    const bool cheque = tipo == kCheque;
    const bool duplicata = tipo == kDuplicata;
    ui->gbDuplicata->setVisible(duplicata);
    ui->gbDuplicata->setEnabled(duplicata && editing);
    ui->gbCheque->setVisible(cheque);
    ui->gbCheque->setEnabled(cheque && editing);
    // A cheque's number is its cheque number, copied when the cheque-number edit is left.
    ui->edtTitulo->setEnabled(!cheque);
    setTipoTabStop();
}

void BillWindow::setTipoTabStop()
{
    // The group is one stop for Tab and Enter: its chosen type, or the first when none is chosen;
    // the arrow keys move between the types.
    QAbstractButton* stop = m_tipo->checkedButton();
    if (!stop)
        stop = ui->rbNotaPromissoria;
    for (QAbstractButton* b : m_tipo->buttons())
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void BillWindow::qyTituloAfterInsert()
{
    qyTitulo->field(QStringLiteral("STATUS")).setValue(QStringLiteral("A"));
    takeNextCode(QStringLiteral("TITULO"), *qyTitulo);
}

void BillWindow::qyTituloAfterPost()
{
    // The listing is read again under its filter: a deleted bill leaves it, the first bill is current.
    qyTitulo->close();
    qyTitulo->open();
}

void BillWindow::IncluirExecute()
{
    if (!ui->Incluir->isEnabled())
        return;
    // The bill is begun first: when its code cannot be drawn the window stays as it was.
    qyTitulo->append();
    setEditingLayout(true);
    ui->GridDBTableView1->setEnabled(false);

    ui->rgTipo->setEnabled(true);
    qyTitulo->field(QStringLiteral("TIPO_TITULO")).setValue(kDuplicata);
    ui->gbSacado->setEnabled(true);
    ui->gbDuplicata->show();
    ui->gbDuplicata->setEnabled(true);
    ui->gbCheque->hide();
    ui->gbCheque->setEnabled(false);
    ui->edtTitulo->setEnabled(true);
    ui->gbTitulo->setEnabled(true);
    ui->edtCodSacado->setFocus(Qt::OtherFocusReason);
}

void BillWindow::EditarExecute()
{
    if (!ui->Editar->isEnabled())
        return;
    if (qyTitulo->isEmpty()) {
        Dialogs::showMessage(QStringLiteral("Não Existe Títulos  para Editar!"), this);
        return;
    }
    qyTitulo->edit();
    setEditingLayout(true);
    ui->GridDBTableView1->setEnabled(false);
    ui->gbSacado->setEnabled(true);
    ui->gbCheque->setEnabled(true);
    ui->gbDuplicata->setEnabled(true);
    ui->gbTitulo->setEnabled(true);
    ui->rgTipo->setEnabled(true);
    // The groups of the bill's own type, whatever an earlier command left shown.
    rgTipoChange();
    ui->edtCodSacado->setFocus(Qt::OtherFocusReason);
}

void BillWindow::ExcluirExecute()
{
    if (!ui->Excluir->isEnabled())
        return;
    if (qyTitulo->isEmpty()) {
        Dialogs::showMessage(QStringLiteral("Não Existe Títulos  para Excluir!"), this);
        return;
    }
    if (!Dialogs::question(QStringLiteral("ATENÇÃO"), QStringLiteral("Deseja Excluir"), this, Dialogs::Yes))
        return;
    qyTitulo->edit();
    qyTitulo->field(QStringLiteral("STATUS")).setValue(QStringLiteral("I"));
    qyTitulo->post();
    ui->gbDuplicata->hide();
    ui->gbCheque->hide();
    ui->gbDuplicata->setEnabled(false);
    ui->gbCheque->setEnabled(false);
    ui->gbTitulo->setEnabled(false);
    ui->gbSacado->setEnabled(false);
    ui->rgTipo->setEnabled(false);
}

void BillWindow::SalvarExecute()
{
    if (!ui->Salvar->isEnabled())
        return;
    salvar();
}

bool BillWindow::refuse(const QString& message, QWidget* focus)
{
    Dialogs::showMessage(message, this);
    if (focus == ui->rgTipo)
        focusTipo();
    else
        focus->setFocus(Qt::OtherFocusReason);
    return false;
}

void BillWindow::focusTipo()
{
    QAbstractButton* b = m_tipo->checkedButton();
    (b ? b : ui->rbNotaPromissoria)->setFocus(Qt::OtherFocusReason);
}

bool BillWindow::salvar()
{
    if (!qyTitulo->isEditing()) {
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
        if (focused == ui->edtCodSacado && !edtCodSacadoExit())
            return false;
        if (focused == ui->edtCheque)
            edtChequeExit();
    }
    m_binder->commit();
    auto text = [this](const char* column) { return qyTitulo->field(QLatin1String(column)).asString(); };

    const QString cpf = text("CPF_CNPJ");
    const QString tipo = text("TIPO_TITULO");
    if (cpf.isEmpty() || !m_draweeNames.contains(cpf))
        return refuse(QStringLiteral("Informe o Sacado!"), ui->EdtSacado);
    if (tipo.isEmpty())
        return refuse(QStringLiteral("Informe o Tipo do Título!"), ui->rgTipo);
    if (text("NUM_TITULO").isEmpty() && tipo != kCheque)
        return refuse(QStringLiteral("Informe o nùmero do Título!"), ui->edtTitulo);
    // A date that is incomplete or not a real day would stop every later search over its period.
    if (!Locale::isValidDate(text("DATA_ENTRADA")))
        return refuse(QStringLiteral("Informe a Data de Entrada do Título!"), ui->edtDataEntrada);
    if (!Locale::isValidDate(text("VENCIMENTO")))
        return refuse(QStringLiteral("Informe o Vencimento do Título!"), ui->edtVencimento);
    const QString valor = text("VALOR_TITULO");
    if (valor.trimmed().isEmpty() || Locale::parseAmount(valor) == 0)
        return refuse(QStringLiteral("Informe o Valor do Título!"), ui->edtValor);
    if (tipo == kCheque) {
        if (text("COMP").isEmpty())
            return refuse(QStringLiteral("Informe o COMP do Cheque!"), ui->edtComp);
        if (text("BANCO").isEmpty())
            return refuse(QStringLiteral("Informe o Banco!"), ui->edtBanco);
        if (text("AGENCIA").isEmpty())
            return refuse(QStringLiteral("Informe a Agência!"), ui->edtAgencia);
        if (text("CONTA").isEmpty())
            return refuse(QStringLiteral("Informe a Conta!"), ui->edtConta);
        if (text("CHEQUE").isEmpty())
            return refuse(QStringLiteral("Informe o Número do Cheque!"), ui->edtCheque);
        if (text("C3").isEmpty())
            return refuse(QStringLiteral("Informe o C3 do Cheque!"), ui->edtC3);
    }
    if (tipo == kDuplicata && text("NOTA_FISCAL").isEmpty())
        return refuse(QStringLiteral("Informe a Nota Fiscal!"), ui->edtNota);

    // The code copied is that of the bill's own drawee, however the drawee was identified.
    qySacado->locate(QStringLiteral("CPF_CNPJ"), cpf);
    qyTitulo->field(QStringLiteral("COD_SACADO"))
        .setValue(qySacado->field(QStringLiteral("COD_SACADO")).asString());
    qyTitulo->post();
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
    if (qyTitulo->isOpen() && !qyTitulo->isEmpty() &&
        qyTitulo->field(QStringLiteral("TIPO_TITULO")).asString() == kDuplicata)
        ui->gbDuplicata->show();
    ui->GridDBTableView1->setEnabled(true);
    // Closing the groups took the focus from the control that had it; without a focus in the
    // window its F-keys would not reach it.
    QWidget* f = focusWidget();
    if (!f || !f->isEnabled() || !f->isVisible())
        ui->GridDBTableView1->setFocus(Qt::OtherFocusReason);
}

void BillWindow::CancelarExecute()
{
    if (!ui->Cancelar->isEnabled())
        return;
    // Discarded before the form closes, so leaving the focused control checks nothing.
    qyTitulo->cancel();
    closeForm();
}

void BillWindow::SairExecute()
{
    close();
}

void BillWindow::BitBtn1Click()
{
    if (!qyTitulo->isEditing())
        return;
    bool stored = true;
    if (Dialogs::question(QStringLiteral("ATENÇÃO"), QStringLiteral("Deseja Salvar"), this, Dialogs::Yes) &&
        ui->Salvar->isEnabled())
        stored = salvar();
    if (stored)
        ui->ToolBar1->setFocus(Qt::OtherFocusReason);
}

void BillWindow::BitBtn5Click()
{
    if (!Dialogs::question(QStringLiteral("ATENÇÃO"), QStringLiteral("Deseja Excluir"), this, Dialogs::Yes))
        return;
    const bool pending = qyTitulo->isEditing();
    qyTitulo->remove();
    // With the pending bill gone there is nothing left to save or cancel.
    if (pending)
        closeForm();
}

void BillWindow::BitBtn2Click()
{
    if (!ui->BitBtn2->isEnabled() || qyTitulo->isEditing())
        return;
    if (qyTitulo->value(qyTitulo->fieldIndex(QStringLiteral("TIPO_TITULO"))) != kDuplicata) {
        Dialogs::showMessage(QStringLiteral("Selecione uma Duplicata para gerar a impressão"), this);
        return;
    }
    DuplicataForm boleto(DTM(), qyTitulo);
    try {
        boleto.checkAmounts();
    } catch (const AppError& e) {
        Dialogs::showMessage(e.message(), this);
        return;
    }
    const QString warning = boleto.prepare();
    if (!warning.isEmpty())
        Dialogs::warning(QGuiApplication::applicationDisplayName(), warning, this);
    // The preview holds this window until it closes, as the list it prints from must not change
    // under it; then the list is back on the bill it was on.
    const int row = qyTitulo->recNo();
    auto* preview = new ReportPreview(&boleto.report(), this);
    preview->setWindowModality(Qt::WindowModal);
    QEventLoop loop;
    connect(preview, &QDialog::finished, &loop, &QEventLoop::quit);
    preview->showMaximized();
    if (preview->previewWidget())
        preview->previewWidget()->setZoomFactor(1.0);
    loop.exec();
    if (row >= 0 && row < qyTitulo->recordCount())
        qyTitulo->moveTo(row);
}

bool BillWindow::edtCodSacadoExit()
{
    const QString text = ui->edtCodSacado->text();
    const bool exists = GetExists(QStringLiteral("SACADO"), QStringLiteral("CPF_CNPJ"), text);
    if (!exists && !text.isEmpty()) {
        refuseDrawee(QStringLiteral("CPF ou CNPJ Não Cadastrado"));
        return false;
    }
    const QString warning = DocumentNumber::warning(text);
    if (!warning.isEmpty()) {
        refuseDrawee(warning);
        return false;
    }
    return true;
}

void BillWindow::refuseDrawee(const QString& message)
{
    Dialogs::warning(QStringLiteral("Aviso"), message, this);
    ui->edtCodSacado->clear();
    m_binder->commit(ui->edtCodSacado);
    ui->edtCodSacado->setFocus(Qt::OtherFocusReason);
}

void BillWindow::EdtSacadoChange(int index)
{
    if (!qyTitulo->isEditing() || index < 0) {
        showDrawee();
        return;
    }
    const QString cpf = ui->EdtSacado->itemData(index).toString();
    qySacado->locate(QStringLiteral("CPF_CNPJ"), cpf);
    qyTitulo->field(QStringLiteral("CPF_CNPJ")).setValue(cpf);
}

void BillWindow::edtChequeExit()
{
    qyTitulo->field(QStringLiteral("NUM_TITULO")).setValue(ui->edtCheque->text());
}

void BillWindow::edtDataEntradaEnter()
{
    if (!qyTitulo->isEditing())
        return;
    // Only an empty edit takes today's date: a typed or stored date decides the remittance period
    // the bill belongs to.
    if (m_binder->storedText(ui->edtDataEntrada) == kEmptyDate)
        qyTitulo->field(QStringLiteral("DATA_ENTRADA")).setValue(Locale::formatDate(QDate::currentDate()));
}

void BillWindow::GridDBTableView1CanFocusRecord()
{
    ui->gbDuplicata->setEnabled(false);
    ui->gbCheque->setEnabled(false);
}

void BillWindow::fillDraweeList()
{
    m_draweeNames.clear();
    m_widestWidth = -1;
    {
        const QSignalBlocker block(ui->EdtSacado);
        ui->EdtSacado->clear();
        const int nome = qySacado->fieldIndex(QStringLiteral("NOME_SACADO"));
        const int cpf = qySacado->fieldIndex(QStringLiteral("CPF_CNPJ"));
        if (qySacado->isOpen() && nome >= 0 && cpf >= 0) {
            for (int i = 0; i < qySacado->recordCount(); ++i) {
                const QString key = qySacado->value(i, cpf);
                const QString name = qySacado->value(i, nome).left(kNomeSacadoWidth);
                ui->EdtSacado->addItem(name, key);
                if (!key.isEmpty() && !m_draweeNames.contains(key))
                    m_draweeNames.insert(key, name);
            }
        }
    }
    // The list takes the widest name's width, measured once here and not on each opening.
    WidenPopupTo(ui->EdtSacado, widestDraweeName(ui->EdtSacado->view()->font()));
    showDrawee();
    sizeGridColumns(); // the drawee names decide the width of their column
    ui->GridDBTableView1->viewport()->update();
}

void BillWindow::sizeGridColumns()
{
    // Widths come from the font, not from pixels, so that headers and the values a column holds show
    // whole whatever font the desktop uses.
    QTableView* grid = ui->GridDBTableView1;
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
    const int column = qyTitulo->fieldIndex(QStringLiteral("CPF_CNPJ"));
    const QString cpf = column < 0 ? QString() : qyTitulo->value(column);
    const int index = cpf.isEmpty() ? -1 : ui->EdtSacado->findData(cpf);
    const QSignalBlocker block(ui->EdtSacado);
    ui->EdtSacado->setCurrentIndex(index);
}

void BillWindow::reject()
{
    // Discarded first, so that the focus leaving a control on the way out checks nothing.
    FormClose();
    QDialog::reject();
}

void BillWindow::FormClose()
{
    // Leaving discards what is pending.
    if (qyTitulo->isEditing())
        qyTitulo->cancel();
}

void BillWindow::keyPressEvent(QKeyEvent* e)
{
    if (SwallowEscape(e))
        return;
    QDialog::keyPressEvent(e);
}
