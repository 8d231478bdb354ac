#include "gui/registration/DraweeWindow.h"

#include "core/Paths.h"
#include "core/Text.h"
#include "gui/BackgroundWork.h"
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
#include "records/DraweeRecord.h"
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

QString DraweeWindow::formatDocumentNumber(const QString& stored)
{
    return Text::layIntoPattern(stored, stored.trimmed().size() > 11 ? kCnpjPattern : kCpfPattern);
}

DraweeWindow::DraweeWindow(DataModule& data, QWidget* parent)
    : QDialog(parent), m_data(data), ui(std::make_unique<Ui::DraweeWindow>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    drawees = new Query(&m_data.connection, this);
    drawees->setObjectName(QStringLiteral("drawees"));
    drawees->addLine(QStringLiteral("SELECT * FROM SACADO"));
    drawees->afterInsert = [this] { onDraweeInserted(); };

    setupCommands();
    setupBinding();
    setupGrid();
    setupEdits();
    setupPages();
    openListing();
}

DraweeWindow::~DraweeWindow() = default;

void DraweeWindow::setupCommands()
{
    // Only the buttons follow the page: the keys stay the window's, so that F5 ("Sair") works from
    // the form page too while the others keep to their page.
    m_commands = new RecordCommands(this, RecordCommands::Disabling::Buttons);
    const struct
    {
        RecordCommands::Command command;
        Qt::Key key;
        QToolButton* button;
        void (DraweeWindow::*handler)();
    } commands[] = {{RecordCommands::Include, Qt::Key_F2, ui->btnInclude, &DraweeWindow::include},
                    {RecordCommands::Edit, Qt::Key_F3, ui->btnEdit, &DraweeWindow::edit},
                    {RecordCommands::Delete, Qt::Key_F4, ui->btnDelete, &DraweeWindow::remove},
                    {RecordCommands::Exit, Qt::Key_F5, ui->btnExit, &DraweeWindow::exit},
                    {RecordCommands::Save, Qt::Key_F6, ui->btnSave, &DraweeWindow::save},
                    {RecordCommands::Cancel, Qt::Key_F7, ui->btnCancel, &DraweeWindow::cancel}};
    for (const auto& c : commands) {
        m_commands->add(c.command, c.key, [this, handler = c.handler] { (this->*handler)(); });
        m_commands->attach(c.command, c.button);
    }
}

void DraweeWindow::setupBinding()
{
    m_binder = new DataBinder(drawees, this);
    DataBinder::EditOptions cod = DataBinder::readOnlyEdit();
    cod.maxLength = kCodWidth;
    m_binder->bindEdit(ui->edtCod, QStringLiteral("COD_SACADO"), cod);
    m_binder->bindEdit(ui->edtNome, QStringLiteral("NOME_SACADO"), DataBinder::upper(kNomeWidth));
    // Digits, and the capital letters an alphanumeric CNPJ holds in its first twelve positions.
    m_binder->bindEdit(ui->edtCPFCNPJ, QStringLiteral("CPF_CNPJ"),
                       DataBinder::documentNumberEdit(kCpfCnpjWidth));
    // Bare digits while typing, the formatted number otherwise: the dots, slash and dash of the
    // display never reach the stored value.
    m_binder->setDisplayFormatter(ui->edtCPFCNPJ, &DraweeWindow::formatDocumentNumber);
    m_binder->bindEdit(ui->edtInscEstadual, QStringLiteral("INSCEST"), DataBinder::digits(kWideWidth));
    m_binder->bindEdit(ui->edtCep, QStringLiteral("CEP"), DataBinder::masked(DataBinder::Mask::Cep));
    m_binder->bindEdit(ui->edtEndereco, QStringLiteral("ENDERECO"), DataBinder::upper(kEnderecoWidth));
    m_binder->bindEdit(ui->edtComplemento, QStringLiteral("COMPLEMENTO"), DataBinder::upper(kWideWidth));
    m_binder->bindEdit(ui->edtBairro, QStringLiteral("BAIRRO"), DataBinder::upper(kBairroWidth));
    m_binder->bindEdit(ui->edtCidade, QStringLiteral("CIDADE"), DataBinder::upper(kCidadeWidth));
    m_binder->bindCombo(ui->edtUF, QStringLiteral("ESTADO"));
    m_binder->bindEdit(ui->edtEmail, QStringLiteral("EMAIL"), DataBinder::maxLength(kWideWidth));
    // Either phone takes a 10-digit landline or an 11-digit mobile; a fixed mask would drop the last
    // digit of one or leave a blank in the other. Digits while typing, each length in its own mask
    // otherwise; digits only are stored.
    for (QLineEdit* fone : {ui->edtFone, ui->edtCelular}) {
        m_binder->bindEdit(fone, fone == ui->edtFone ? QStringLiteral("FONE") : QStringLiteral("FONE2"),
                           DataBinder::digits(kFoneWidth));
        m_binder->setDisplayFormatter(fone, formatFone);
    }
    m_binder->bindRadio({ui->rbAtivo, ui->rbInativo}, QStringLiteral("STATUS"),
                        {QStringLiteral("A"), QStringLiteral("I")});

    // Leaving the state-registration edit tests the CPF/CNPJ edit too.
    connect(m_binder, &DataBinder::exited, this, [this](QWidget* control) {
        if (control == ui->edtCPFCNPJ || control == ui->edtInscEstadual)
            ErrorReport::run([this] { onDocumentNumberLeft(); }, this);
    });

    QAction* search = ui->edtCep->addAction(searchIcon(), QLineEdit::TrailingPosition);
    search->setObjectName(QStringLiteral("actionSearchCep"));
    search->setToolTip(QStringLiteral("Buscar CEP (Alt+Seta para baixo)"));
    // The button takes no focus; from the keyboard the edit's own key presses it.
    search->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    search->setShortcutContext(Qt::WidgetShortcut);
    for (QObject* o : search->associatedObjects())
        if (auto* b = qobject_cast<QToolButton*>(o))
            m_cepButton = b;
    if (m_cepButton) {
        m_cepButton->setObjectName(QStringLiteral("btnSearchCep"));
        m_cepButton->setFocusPolicy(Qt::NoFocus);
    }
    connect(search, &QAction::triggered, this, ErrorReport::guard([this] { searchCepClicked(); }));
}

void DraweeWindow::setupEdits()
{
    fitEdit(ui->edtCod, {QStringLiteral("000000")});
    fitEdit(ui->edtCPFCNPJ, {kCnpjPattern});
    fitEdit(ui->edtInscEstadual, {QString(14, QLatin1Char('0'))});
    fitEdit(ui->edtCep, {QStringLiteral("00.000-000"), QStringLiteral("__.___-___")});
    fitEdit(ui->edtFone, {QStringLiteral("(00)00000-0000")});
    fitEdit(ui->edtCelular, {QStringLiteral("(00)00000-0000")});
    // Each edit is announced by its caption, not by its group's title.
    const std::pair<QLabel*, QWidget*> captions[] = {{ui->lblCodigo, ui->edtCod},
                                                     {ui->lblNome, ui->edtNome},
                                                     {ui->lblCPFCNPJ, ui->edtCPFCNPJ},
                                                     {ui->lblInscEstadual, ui->edtInscEstadual},
                                                     {ui->lblCEP, ui->edtCep},
                                                     {ui->lblEndereco, ui->edtEndereco},
                                                     {ui->lblComplemento, ui->edtComplemento},
                                                     {ui->lblBairro, ui->edtBairro},
                                                     {ui->lblCidade, ui->edtCidade},
                                                     {ui->lblUF, ui->edtUF},
                                                     {ui->lblEmail, ui->edtEmail},
                                                     {ui->lblFone, ui->edtFone},
                                                     {ui->lblCelular, ui->edtCelular}};
    for (const auto& [label, control] : captions)
        Gui::nameAfterLabel(label, control);
    ui->rgStatus->setAccessibleName(ui->rgStatus->title());
    EnterMovesFocus::install(this);
}

void DraweeWindow::setupPages()
{
    connect(ui->pages, &QStackedWidget::currentChanged, this,
            [this](int) { m_commands->setEditing(ui->pages->currentWidget() == ui->pageForm); });
}

void DraweeWindow::setupGrid()
{
    m_grid = new QueryGridModel(drawees, this);
    m_grid->addColumn(QStringLiteral("COD_SACADO"), QStringLiteral("Código"));
    m_grid->addColumn(QStringLiteral("NOME_SACADO"), QStringLiteral("Nome"));
    m_grid->addColumn(QStringLiteral("CPF_CNPJ"), QStringLiteral("CPF/CNPJ"),
                      &DraweeWindow::formatDocumentNumber);
    m_grid->addColumn(QStringLiteral("ENDERECO"), QStringLiteral("Endereço"));
    m_grid->addColumn(QStringLiteral("BAIRRO"), QStringLiteral("Bairro"));
    m_grid->addColumn(QStringLiteral("CEP"), QStringLiteral("CEP"), formatCep);
    m_grid->addColumn(QStringLiteral("CIDADE"), QStringLiteral("Cidade"));
    m_grid->addColumn(QStringLiteral("ESTADO"), QStringLiteral("UF"));
    m_grid->addColumn(QStringLiteral("FONE"), QStringLiteral("Fone"), formatFone);
    m_grid->addColumn(QStringLiteral("STATUS"), QStringLiteral("STATUS"));
    m_found = GridSearch::attach(ui->gridDrawees, m_grid);
    m_found->setColumnKind(0, Export::Kind::Code);
    for (const int document : {2, 5, 8})
        m_found->setColumnKind(document, Export::Kind::Document);
    LocateBar::install(ui->gridDrawees, m_found, QStringLiteral("Sacados"));
    QTableView* grid = ui->gridDrawees;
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

void DraweeWindow::openListing()
{
    ui->pages->setCurrentWidget(ui->pageListing);
    m_commands->setEditing(false);
    // A store that cannot be read is reported; the window opens all the same.
    ErrorReport::run(
        [this] {
            drawees->close();
            drawees->open();
            // A row filter, not a WHERE clause: deleted drawees ("E") stay out of the listing, and
            // one marked "E" here leaves it as soon as it is stored.
            drawees->setFilter(QStringLiteral("STATUS = 'A'"));
            drawees->setFilter(drawees->filter() + QStringLiteral("OR STATUS = 'I'"));
            drawees->setFiltered(true);
        },
        this);
}

void DraweeWindow::onDraweeInserted()
{
    takeNextCode(m_data, QStringLiteral("SACADO"), *drawees);
}

void DraweeWindow::include()
{
    // The record is begun before the page changes, so a counter that cannot advance leaves the
    // window on the listing instead of on a form with nothing to save.
    drawees->append();
    drawees->field(QStringLiteral("STATUS")).setValue(QStringLiteral("A"));
    ui->pages->setCurrentWidget(ui->pageForm);
    ui->edtNome->setFocus();
}

void DraweeWindow::edit()
{
    if (drawees->isEmpty() || m_found->rowCount() == 0) {
        Dialogs::showMessage(QStringLiteral("Não existe Sacados  para Editar!"), this);
        return;
    }
    ui->pages->setCurrentWidget(ui->pageForm);
    drawees->edit();
}

void DraweeWindow::save()
{
    // The number may never have left its edit: the row takes every control's text before the
    // tests, or an invalid or duplicate number would be stored.
    m_binder->commit();
    if (const CheckResult refused = DraweeRecord::save(*drawees)) {
        refuse(*refused);
        return;
    }
    Dialogs::showMessage(QStringLiteral("Sacado Cadastrado com Sucesso!"), this);
    ui->pages->setCurrentWidget(ui->pageListing);
}

void DraweeWindow::cancel()
{
    drawees->cancel();
    ui->pages->setCurrentWidget(ui->pageListing);
}

void DraweeWindow::remove()
{
    if (drawees->isEmpty() || m_found->rowCount() == 0) {
        Dialogs::showMessage(QStringLiteral("Não existe Sacados  para Excluir"), this);
        return;
    }
    if (!Dialogs::question(QStringLiteral("ATENÇÃO"), QStringLiteral("Deseja Excluir"), this))
        return;
    drawees->edit();
    drawees->field(QStringLiteral("STATUS")).setValue(QStringLiteral("E"));
    // An empty number frees it for a new drawee: the duplicate test no longer finds it.
    drawees->field(QStringLiteral("CPF_CNPJ")).setValue(QString(QLatin1String("")));
    drawees->post();
}

void DraweeWindow::exit()
{
    close();
}

void DraweeWindow::reject()
{
    // Dropped first, so that the focus leaving a control on the way out tests nothing.
    if (drawees->isEditing())
        drawees->cancel();
    QDialog::reject();
}

void DraweeWindow::keyPressEvent(QKeyEvent* event)
{
    if (SwallowEscape(event))
        return;
    QDialog::keyPressEvent(event);
}

void DraweeWindow::onDocumentNumberLeft()
{
    if (m_testing)
        return;
    checkDocumentNumber();
}

bool DraweeWindow::checkDocumentNumber()
{
    const CheckResult refused =
        DraweeRecord::checkNumber(m_data.connection, Records::currentRecord(*drawees));
    if (refused)
        refuse(*refused);
    return !refused;
}

void DraweeWindow::refuse(const Refusal& refusal)
{
    // Putting the focus back into the number leaves another edit; that is no new test of it.
    QScopedValueRollback<bool> testing(m_testing, m_testing || refusal.field == QLatin1String("CPF_CNPJ"));
    QWidget* control = BoundControl(*m_binder, this, refusal.field);
    if (refusal.kind == Refusal::Kind::Warning) {
        Dialogs::warning(QStringLiteral("Aviso"), refusal.message, this);
        // The edit's text is in the row already: the refused value leaves the row, and the edit
        // shows the emptied field.
        if (drawees->isEditing())
            drawees->field(refusal.field).setValue(QString(QLatin1String("")));
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->clear();
    } else {
        Dialogs::showMessage(refusal.message, this);
    }
    control->setFocus();
}

void DraweeWindow::searchCepClicked()
{
    if (m_busy)
        return;
    const QString cep = m_binder->storedText(ui->edtCep);
    if (cep.isEmpty() || !drawees->isEditing())
        return;
    fillAddress(searchCep(cep));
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

void DraweeWindow::fillAddress(const QList<CepAddress>& addresses)
{
    // A later address overwrites an earlier one; an empty list changes nothing and shows nothing.
    // A record no longer pending (the window was closed meanwhile) takes nothing.
    if (!drawees->isEditing())
        return;
    for (const CepAddress& a : addresses) {
        drawees->field(QStringLiteral("ENDERECO")).setValue(a.endereco());
        drawees->field(QStringLiteral("BAIRRO")).setValue(a.bairro);
        drawees->field(QStringLiteral("CIDADE")).setValue(a.cidade);
        drawees->field(QStringLiteral("ESTADO")).setValue(a.uf);
    }
}
