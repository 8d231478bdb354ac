/*
 * Builds the commands of a record window as window actions and switches them between the browsing
 * and editing layouts. add() creates each action from kLooks and runs its handler only when
 * isAvailable() allows it. attach() and placeOn() record the button each command shows on.
 * setEditing() enables those buttons, and with Disabling::Actions the actions too, to match the
 * layout. BoundControl finds the control bound to a field.
 */
#include "gui/registration/RecordCommands.h"
#include "gui/ToolbarIcons.h"

#include "gui/DataBinder.h"
#include "gui/ErrorReport.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QToolBar>
#include <QWidget>

namespace {

// Object name, caption and icon of one command. kLooks is indexed by Command, so its entries must
// stay in the enumeration's order.
struct CommandLook
{
    const char* objectName;
    const char* caption;
    ToolbarIcon icon;
};

// In the order of the enumeration.
const CommandLook kLooks[] = {
    {"actionInclude", "Incluir", ToolbarIcon::Include}, {"actionEdit", "Editar", ToolbarIcon::Edit},
    {"actionDelete", "Excluir", ToolbarIcon::Delete},   {"actionSave", "Salvar", ToolbarIcon::Save},
    {"actionCancel", "Cancelar", ToolbarIcon::Cancel},  {"actionExit", "Sair", ToolbarIcon::Exit}};

// Save and Cancel make up the editing layout; every other command counts as browsing.
bool belongsToEditing(RecordCommands::Command command)
{
    return command == RecordCommands::Save || command == RecordCommands::Cancel;
}

} // namespace

RecordCommands::RecordCommands(QWidget* window, Disabling disabling)
    : QObject(window), m_window(window), m_disabling(disabling)
{}

QAction* RecordCommands::add(Command command, Qt::Key key, std::function<void()> handler)
{
    const CommandLook& look = kLooks[command];
    // The caption puts the key before the command: Qt::Key_F2 with Incluir gives "F2-Incluir".
    const QString caption =
        QKeySequence(key).toString() + QLatin1Char('-') + QString::fromLatin1(look.caption);
    auto* action = new QAction(ToolbarIcons::icon(look.icon), caption, m_window);
    action->setObjectName(QString::fromLatin1(look.objectName));
    action->setToolTip(caption);
    action->setShortcut(QKeySequence(key));
    // The window sees the key before the focused control, as long as the focus is inside it.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_window->addAction(action);
    connect(action, &QAction::triggered, m_window,
            ErrorReport::guard([this, command, handler = std::move(handler)] {
                // The test runs at trigger time, so under Disabling::Buttons a key that is still
                // bound does nothing outside its layout.
                if (isAvailable(command))
                    handler();
            }));
    // attach() reads this action, so add() must run first for the same command.
    m_commands[command].action = action;
    return action;
}

void RecordCommands::attach(Command command, QAbstractButton* button)
{
    QAction* action = m_commands[command].action;
    button->setText(action->text());
    button->setIcon(action->icon());
    button->setToolTip(action->text());
    // The button triggers the action rather than calling the handler, so a click passes the same
    // isAvailable() test as the key.
    connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    m_commands[command].button = button;
}

void RecordCommands::placeOn(QToolBar* toolbar)
{
    for (Entry& entry : m_commands) {
        toolbar->addAction(entry.action);
        // Each command's toolbar button replaces any button attach() recorded for it, so
        // setEditing() enables the toolbar buttons.
        entry.button = toolbar->widgetForAction(entry.action);
    }
}

bool RecordCommands::isAvailable(Command command) const
{
    // Exit passes in both layouts. Include, Edit and Delete pass only while browsing; Save and
    // Cancel pass only while editing.
    return command == Exit || belongsToEditing(command) == m_editing;
}

void RecordCommands::setEditing(bool editing)
{
    m_editing = editing;
    for (int c = Include; c <= Exit; ++c) {
        const auto command = Command(c);
        // Exit's button follows the browsing layout like the rest. Exit's action is never
        // disabled, so its key still closes the window while editing.
        const bool shown = belongsToEditing(command) == editing;
        if (m_commands[c].button)
            m_commands[c].button->setEnabled(shown);
        if (m_disabling == Disabling::Actions && command != Exit && m_commands[c].action)
            m_commands[c].action->setEnabled(shown);
    }
}

QWidget* BoundControl(const DataBinder& binder, QWidget* window, const QString& field)
{
    // Fields are matched without regard to case, and the first match in findChildren order wins.
    // With no match the window is returned, so the focus always has a target.
    for (QWidget* control : window->findChildren<QWidget*>())
        if (binder.isBound(control) && binder.boundField(control).compare(field, Qt::CaseInsensitive) == 0)
            return control;
    return window;
}
