#include "gui/registration/DraweeWindow.h"

#include "core/DocumentNumber.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "gui/BackgroundWork.h"
#include "gui/DataBinder.h"
#include "gui/Dialogs.h"
#include "gui/EnterFilter.h"
#include "gui/ErrorReport.h"
#include "gui/GuiRoutines.h"
#include "gui/QueryGridModel.h"
#include "gui/WindowShape.h"
#include "store/Counters.h"
#include "store/DataModule.h"
#include "store/Query.h"
#include "ui_DraweeWindow.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <iterator>

namespace {

// SACADO column widths of this window.
constexpr int kCodWidth = 15;
constexpr int kNomeWidth = 100;
constexpr int kCpfCnpjWidth = 14;
constexpr int kEnderecoWidth = 100;
constexpr int kBairroWidth = 80;
constexpr int kCidadeWidth = 80;
constexpr int kWideWidth = 255;
constexpr int kFoneWidth = 11;

const QString kCpfPattern = QStringLiteral("000.000.000-00");
const QString kCnpjPattern = QStringLiteral("00.000.000/0000-00");

// CEP and telephone as their edits show them; anything else as stored.
QString formatCep(const QString& stored)
{
    return stored.size() == 8 ? Text::layIntoPattern(stored, QStringLiteral("00.000-000")) : stored;
}

QString formatFone(const QString& stored)
{
    if (stored.size() == 10)
        return Text::layIntoPattern(stored, QStringLiteral("(00)0000-0000"));
    if (stored.size() == 11)
        return Text::layIntoPattern(stored, QStringLiteral("(00)00000-0000"));
    return stored;
}

// Widens a fixed-width edit when the font in use needs more room for the widest text it shows (a
// larger desktop font); otherwise the width drawn in the form stays.
void fitEdit(QLineEdit* edit, const QStringList& widest)
{
    const QFontMetrics metrics(edit->font());
    // What the edit adds around its text: frame, margins and the button of the CEP edit.
    const int margins = edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) + 2;
    int needed = 0;
    for (const QString& text : widest)
        needed = std::max(needed, metrics.horizontalAdvance(text) + margins);
    if (needed > edit->minimumWidth())
        edit->setFixedWidth(needed);
}

// A magnifier for the button at the end of the CEP edit.
QIcon searchIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x34, 0x4a, 0x6b), 2));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.setPen(QPen(QColor(0x34, 0x4a, 0x6b), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    p.end();
    return QIcon(pm);
}

} // namespace

QString DraweeWindow::qySacadoCPF_CNPJGetText(const QString& stored)
{
    return Text::layIntoPattern(stored, stored.trimmed().size() > 11 ? kCnpjPattern : kCpfPattern);
}

DraweeWindow::DraweeWindow(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::DraweeWindow>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    DataModule* dm = DTM();
    Q_ASSERT(dm);
    qySacado = new Query(&dm->Conexao, this);
    qySacado->setObjectName(QStringLiteral("qySacado"));
    qySacado->addLine(QStringLiteral("SELECT * FROM SACADO"));
    qySacado->afterInsert = [this] { qySacadoAfterInsert(); };

    ListaSacado = new Query(&dm->Conexao, this);
    ListaSacado->setObjectName(QStringLiteral("ListaSacado"));
    ListaSacado->addLine(QStringLiteral("SELECT * FROM SACADO"));
    ListaSacado->addLine(QStringLiteral(" where CPF_CNPJ = :CPF_CNPJ"));
    ListaSacado->addLine(QStringLiteral("   and COD_SACADO <> :COD_SACADO"));

    setupActions();
    setupBinding();
    setupGrid();
    setupEdits();
    setupPages();
    FormCreate();
}

DraweeWindow::~DraweeWindow() = default;

QAction* DraweeWindow::addCommand(const char* name, const QString& caption, Qt::Key key, int icon,
                                  QToolButton* button, void (DraweeWindow::*handler)())
{
    auto* action = new QAction(DTM()->icon(icon), caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(QKeySequence(key));
    // The window sees the key before the focused control, as long as the focus is inside it.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    button->setText(caption);
    button->setIcon(action->icon());
    button->setToolTip(caption);
    connect(button, &QToolButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::triggered, this, ErrorReport::guard([this, handler] { (this->*handler)(); }));
    return action;
}

void DraweeWindow::setupActions()
{
    // The actions stay enabled; each command looks at its button, so that F5 ("Sair") works from
    // the form page too while the others keep to their page.
    Incluir = addCommand("Incluir", QStringLiteral("F2-Incluir"), Qt::Key_F2, DataModule::IconIncluir,
                         ui->tbIncluir, &DraweeWindow::IncluirExecute);
    Editar = addCommand("Editar", QStringLiteral("F3-Editar"), Qt::Key_F3, DataModule::IconEditar,
                        ui->tbEditar, &DraweeWindow::EditarExecute);
    Excluir = addCommand("Excluir", QStringLiteral("F4-Excluir"), Qt::Key_F4, DataModule::IconExcluir,
                         ui->tbExcluir, &DraweeWindow::ExcluirExecute);
    Sair = addCommand("Sair", QStringLiteral("F5-Sair"), Qt::Key_F5, DataModule::IconSair, ui->tbSair,
                      &DraweeWindow::SairExecute);
    Salvar = addCommand("Salvar", QStringLiteral("F6-Salvar"), Qt::Key_F6, DataModule::IconSalvar,
                        ui->tbSalvar, &DraweeWindow::SalvarExecute);
    Cancelar = addCommand("Cancelar", QStringLiteral("F7-Cancelar"), Qt::Key_F7, DataModule::IconCancelar,
                          ui->tbCancelar, &DraweeWindow::CancelarExecute);
}

void DraweeWindow::setupBinding()
{
    m_binder = new DataBinder(qySacado, this);
    DataBinder::EditOptions cod = DataBinder::readOnlyEdit();
    cod.maxLength = kCodWidth;
    m_binder->bindEdit(ui->edtCod, QStringLiteral("COD_SACADO"), cod);
    m_binder->bindEdit(ui->edtNome, QStringLiteral("NOME_SACADO"), DataBinder::upper(kNomeWidth));
    // Digits, and the capital letters an alphanumeric CNPJ holds in its first twelve positions.
    m_binder->bindEdit(ui->edtCPFCNPJ, QStringLiteral("CPF_CNPJ"),
                       DataBinder::documentNumberEdit(kCpfCnpjWidth));
    // Bare digits while typing, the formatted number otherwise: the dots, slash and dash of the
    // display never reach the stored value.
    m_binder->setDisplayFormatter(ui->edtCPFCNPJ, &DraweeWindow::qySacadoCPF_CNPJGetText);
    m_binder->bindEdit(ui->DBEdit4, QStringLiteral("INSCEST"), DataBinder::digits(kWideWidth));
    m_binder->bindEdit(ui->DBEdit10, QStringLiteral("CEP"), DataBinder::masked(DataBinder::Mask::Cep));
    m_binder->bindEdit(ui->edtEndereco, QStringLiteral("ENDERECO"), DataBinder::upper(kEnderecoWidth));
    m_binder->bindEdit(ui->edtBairro, QStringLiteral("COMPLEMENTO"), DataBinder::upper(kWideWidth));
    m_binder->bindEdit(ui->DBEdit3, QStringLiteral("BAIRRO"), DataBinder::upper(kBairroWidth));
    m_binder->bindEdit(ui->edtCidade, QStringLiteral("CIDADE"), DataBinder::upper(kCidadeWidth));
    m_binder->bindCombo(ui->edtUF, QStringLiteral("ESTADO"));
    m_binder->bindEdit(ui->DBEdit2, QStringLiteral("EMAIL"), DataBinder::maxLength(kWideWidth));
    // Either phone takes a 10-digit landline or an 11-digit mobile; a fixed mask would drop the last
    // digit of one or leave a blank in the other. Digits while typing, each length in its own mask
    // otherwise; digits only are stored.
    for (QLineEdit* fone : {ui->edtFone, ui->DBEdit1}) {
        m_binder->bindEdit(fone, fone == ui->edtFone ? QStringLiteral("FONE") : QStringLiteral("FONE2"),
                           DataBinder::digits(kFoneWidth));
        m_binder->setDisplayFormatter(fone, formatFone);
    }
    m_binder->bindRadio({ui->rbAtivo, ui->rbInativo}, QStringLiteral("STATUS"),
                        {QStringLiteral("A"), QStringLiteral("I")});

    // Leaving the state-registration edit tests the CPF/CNPJ edit too.
    connect(m_binder, &DataBinder::exited, this, [this](QWidget* control) {
        if (control == ui->edtCPFCNPJ || control == ui->DBEdit4)
            ErrorReport::run([this] { edtCPFCNPJExit(); }, this);
    });

    QAction* search = ui->DBEdit10->addAction(searchIcon(), QLineEdit::TrailingPosition);
    search->setObjectName(QStringLiteral("DBEdit10Search"));
    search->setToolTip(QStringLiteral("Buscar CEP (Alt+Seta para baixo)"));
    // The button takes no focus; from the keyboard the edit's own key presses it.
    search->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    search->setShortcutContext(Qt::WidgetShortcut);
    for (QObject* o : search->associatedObjects())
        if (auto* b = qobject_cast<QToolButton*>(o))
            m_cepButton = b;
    if (m_cepButton) {
        m_cepButton->setObjectName(QStringLiteral("DBEdit10Button"));
        m_cepButton->setFocusPolicy(Qt::NoFocus);
    }
    connect(search, &QAction::triggered, this, ErrorReport::guard([this] { DBEdit10ButtonClick(); }));
}

void DraweeWindow::setupEdits()
{
    fitEdit(ui->edtCod, {QStringLiteral("000000")});
    fitEdit(ui->edtCPFCNPJ, {kCnpjPattern});
    fitEdit(ui->DBEdit4, {QString(14, QLatin1Char('0'))});
    fitEdit(ui->DBEdit10, {QStringLiteral("00.000-000"), QStringLiteral("__.___-___")});
    fitEdit(ui->edtFone, {QStringLiteral("(00)00000-0000")});
    fitEdit(ui->DBEdit1, {QStringLiteral("(00)00000-0000")});
    // Each edit is announced by its caption, not by its group's title.
    const std::pair<QLabel*, QWidget*> captions[] = {
        {ui->lblCodigo, ui->edtCod},         {ui->lblNome, ui->edtNome},
        {ui->lblCPFCNPJ, ui->edtCPFCNPJ},    {ui->lblInscEstadual, ui->DBEdit4},
        {ui->lblCEP, ui->DBEdit10},          {ui->lblEndereco, ui->edtEndereco},
        {ui->lblComplemento, ui->edtBairro}, {ui->lblBairro, ui->DBEdit3},
        {ui->lblCidade, ui->edtCidade},      {ui->lblUF, ui->edtUF},
        {ui->lblEmail, ui->DBEdit2},         {ui->lblFone, ui->edtFone},
        {ui->lblCelular, ui->DBEdit1}};
    for (const auto& [label, control] : captions)
        NameAfterLabel(label, control);
    ui->rgStatus->setAccessibleName(ui->rgStatus->title());
    EnterMovesFocus::install(this);
}

void DraweeWindow::setupPages()
{
    connect(ui->pcPrincipal, &QStackedWidget::currentChanged, this, [this](int) {
        if (ui->pcPrincipal->currentWidget() == ui->tsListagem)
            tsListagemShow();
        else
            tsCadastroShow();
    });
}

void DraweeWindow::setupGrid()
{
    m_grid = new QueryGridModel(qySacado, this);
    m_grid->addColumn(QStringLiteral("COD_SACADO"), QStringLiteral("Código"));
    m_grid->addColumn(QStringLiteral("NOME_SACADO"), QStringLiteral("Nome"));
    m_grid->addColumn(QStringLiteral("CPF_CNPJ"), QStringLiteral("CPF/CNPJ"),
                      &DraweeWindow::qySacadoCPF_CNPJGetText);
    m_grid->addColumn(QStringLiteral("ENDERECO"), QStringLiteral("Endereço"));
    m_grid->addColumn(QStringLiteral("BAIRRO"), QStringLiteral("Bairro"));
    m_grid->addColumn(QStringLiteral("CEP"), QStringLiteral("CEP"), formatCep);
    m_grid->addColumn(QStringLiteral("CIDADE"), QStringLiteral("Cidade"));
    m_grid->addColumn(QStringLiteral("ESTADO"), QStringLiteral("UF"));
    m_grid->addColumn(QStringLiteral("FONE"), QStringLiteral("Fone"), formatFone);
    m_grid->addColumn(QStringLiteral("STATUS"), QStringLiteral("STATUS"));
    QueryGridModel::attach(ui->grdSacados, m_grid);
    QTableView* grid = ui->grdSacados;
    grid->setAlternatingRowColors(true);
    // Widths come from the font in use, so a formatted number or a header is never cut whatever
    // font the desktop gives; the name and the street share what is left of the window.
    QHeaderView* header = grid->horizontalHeader();
    const QFontMetrics metrics(grid->font());
    // Per column the text it must show whole (district and city: a common long name); an empty one
    // takes a share of what is left.
    const QString longPlace = QStringLiteral("SÃO JOSÉ DOS CAMPOS");
    const QString widest[] = {QStringLiteral("000000"),
                              QStringLiteral("MARIA APARECIDA DOS SANTOS OLIVEIRA LIMA"), // 40 characters
                              kCnpjPattern,
                              QString(),
                              longPlace,
                              QStringLiteral("00.000-000"),
                              longPlace,
                              QStringLiteral("MM"),
                              QStringLiteral("(00)00000-0000"),
                              QStringLiteral("M")};
    SizeColumnsToFont(grid, QStringList(std::begin(widest), std::end(widest)));
    grid->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    // The window grows with a larger font, so that the street keeps room for about 18 characters.
    int needed = metrics.horizontalAdvance(QString(18, QLatin1Char('N'))) + 2 * grid->frameWidth();
    for (int c = 0; c < int(std::size(widest)); ++c)
        if (!widest[c].isEmpty())
            needed += header->sectionSize(c);
    if (needed > grid->minimumWidth())
        grid->setMinimumWidth(needed);
}

void DraweeWindow::FormCreate()
{
    ui->pcPrincipal->setCurrentWidget(ui->tsListagem);
    tsListagemShow();
    // A store that cannot be read is reported; the window opens all the same.
    ErrorReport::run(
        [this] {
            qySacado->close();
            qySacado->open();
            // A row filter, not a WHERE clause: deleted drawees ("E") stay out of the listing, and
            // one marked "E" here leaves it as soon as it is stored.
            qySacado->setFilter(QStringLiteral("STATUS = 'A'"));
            qySacado->setFilter(qySacado->filter() + QStringLiteral("OR STATUS = 'I'"));
            qySacado->setFiltered(true);
        },
        this);
}

void DraweeWindow::tsListagemShow()
{
    for (QToolButton* b : {ui->tbIncluir, ui->tbEditar, ui->tbExcluir, ui->tbSair})
        b->setEnabled(true);
    for (QToolButton* b : {ui->tbSalvar, ui->tbCancelar})
        b->setEnabled(false);
}

void DraweeWindow::tsCadastroShow()
{
    for (QToolButton* b : {ui->tbIncluir, ui->tbEditar, ui->tbExcluir, ui->tbSair})
        b->setEnabled(false);
    for (QToolButton* b : {ui->tbSalvar, ui->tbCancelar})
        b->setEnabled(true);
}

void DraweeWindow::qySacadoAfterInsert()
{
    takeNextCode(QStringLiteral("SACADO"), *qySacado);
}

void DraweeWindow::IncluirExecute()
{
    if (!ui->tbIncluir->isEnabled())
        return;
    // The record is begun before the page changes, so a counter that cannot advance leaves the
    // window on the listing instead of on a form with nothing to save.
    qySacado->append();
    qySacado->field(QStringLiteral("STATUS")).setValue(QStringLiteral("A"));
    ui->pcPrincipal->setCurrentWidget(ui->tsCadastro);
    ui->edtNome->setFocus();
}

void DraweeWindow::EditarExecute()
{
    if (!ui->tbEditar->isEnabled())
        return;
    if (qySacado->isEmpty()) {
        Dialogs::showMessage(QStringLiteral("Não existe Sacados  para Editar!"), this);
        return;
    }
    ui->pcPrincipal->setCurrentWidget(ui->tsCadastro);
    qySacado->edit();
}

void DraweeWindow::SalvarExecute()
{
    if (!ui->tbSalvar->isEnabled())
        return;
    if (ui->edtNome->text().isEmpty()) {
        Dialogs::showMessage(QStringLiteral("Informe o Nome!"), this);
        ui->edtNome->setFocus();
        return;
    }
    if (Text::stripPunctuation(m_binder->storedText(ui->edtCPFCNPJ)).isEmpty()) {
        Dialogs::showMessage(QStringLiteral("Informe um CPF ou CNPJ!"), this);
        ui->edtCPFCNPJ->setFocus();
        return;
    }
    // The number may never have left its edit: test it again, or an invalid or duplicate number
    // would be stored.
    m_binder->commit(ui->edtCPFCNPJ);
    if (!testCpfCnpj())
        return;
    qySacado->post();
    Dialogs::showMessage(QStringLiteral("Sacado Cadastrado com Sucesso!"), this);
    ui->pcPrincipal->setCurrentWidget(ui->tsListagem);
}

void DraweeWindow::CancelarExecute()
{
    if (!ui->tbCancelar->isEnabled())
        return;
    qySacado->cancel();
    ui->pcPrincipal->setCurrentWidget(ui->tsListagem);
}

void DraweeWindow::ExcluirExecute()
{
    if (!ui->tbExcluir->isEnabled())
        return;
    if (qySacado->isEmpty()) {
        Dialogs::showMessage(QStringLiteral("Não existe Sacados  para Excluir"), this);
        return;
    }
    if (!Dialogs::question(QStringLiteral("ATENÇÃO"), QStringLiteral("Deseja Excluir"), this))
        return;
    qySacado->edit();
    qySacado->field(QStringLiteral("STATUS")).setValue(QStringLiteral("E"));
    // An empty number frees it for a new drawee: the duplicate test no longer finds it.
    qySacado->field(QStringLiteral("CPF_CNPJ")).setValue(QString(QLatin1String("")));
    qySacado->post();
}

void DraweeWindow::SairExecute()
{
    close();
}

void DraweeWindow::reject()
{
    // Dropped first, so that the focus leaving a control on the way out tests nothing.
    if (qySacado->isEditing())
        qySacado->cancel();
    QDialog::reject();
}

void DraweeWindow::keyPressEvent(QKeyEvent* event)
{
    if (SwallowEscape(event))
        return;
    QDialog::keyPressEvent(event);
}

void DraweeWindow::edtCPFCNPJExit()
{
    if (m_testing)
        return;
    testCpfCnpj();
}

bool DraweeWindow::testCpfCnpj()
{
    QScopedValueRollback<bool> testing(m_testing, true);
    const QString number = Text::stripPunctuation(m_binder->storedText(ui->edtCPFCNPJ));
    if (number.isEmpty())
        return true;

    const QString warning = DocumentNumber::warning(number);
    if (!warning.isEmpty()) {
        Dialogs::warning(QStringLiteral("Aviso"), warning, this);
        // The edit's text is in the row already: the refused number leaves the row, and the edit
        // shows the emptied field.
        if (qySacado->isEditing())
            qySacado->field(QStringLiteral("CPF_CNPJ")).setValue(QString(QLatin1String("")));
        else
            ui->edtCPFCNPJ->clear();
        ui->edtCPFCNPJ->setFocus();
        return false;
    }

    // Inactive drawees take part; deleted ones have no number left to match.
    ListaSacado->close();
    ListaSacado->setParam(QStringLiteral("CPF_CNPJ"), qySacado->field(QStringLiteral("CPF_CNPJ")).asString());
    ListaSacado->setParam(QStringLiteral("COD_SACADO"),
                          qySacado->field(QStringLiteral("COD_SACADO")).asString());
    ListaSacado->open();
    if (!ListaSacado->isEmpty()) {
        ListaSacado->first();
        Dialogs::showMessage(QStringLiteral("Já Existe um Sacado registrado com este Cpf/Cnpj!\nNome: ") +
                                 ListaSacado->field(QStringLiteral("NOME_SACADO")).asString(),
                             this);
        ui->edtCPFCNPJ->setFocus();
        return false;
    }
    return true;
}

void DraweeWindow::DBEdit10ButtonClick()
{
    if (m_busy)
        return;
    const QString cep = m_binder->storedText(ui->DBEdit10);
    if (cep.isEmpty() || !qySacado->isEditing())
        return;
    ACBrCEPBuscaEfetuada(searchCep(cep));
}

QList<CepAddress> DraweeWindow::searchCep(const QString& cep)
{
    CepLookup lookup = m_cepLookup;
    if (!lookup) {
        // The settings are read here, so a bad [CEP] section is reported before anything starts.
        const CepClient client(CepClient::readSettings(Paths::iniFile()));
        lookup = [client](const QString& c) { return client.lookup(c); };
    }

    QScopedValueRollback<bool> busy(m_busy, true);
    QList<CepAddress> found;
    BackgroundWork::run(this, [&] { found = lookup(cep); });
    return found;
}

void DraweeWindow::ACBrCEPBuscaEfetuada(const QList<CepAddress>& addresses)
{
    // A later address overwrites an earlier one; an empty list changes nothing and shows nothing.
    // A record no longer pending (the window was closed meanwhile) takes nothing.
    if (!qySacado->isEditing())
        return;
    for (const CepAddress& a : addresses) {
        qySacado->field(QStringLiteral("ENDERECO")).setValue(a.endereco());
        qySacado->field(QStringLiteral("BAIRRO")).setValue(a.bairro);
        qySacado->field(QStringLiteral("CIDADE")).setValue(a.cidade);
        qySacado->field(QStringLiteral("ESTADO")).setValue(a.uf);
    }
}
