#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <functional>

class DataBinder;
class QAbstractButton;
class QAction;
class QToolBar;
class QWidget;

// The commands of a record window, Incluir, Editar, Excluir, Salvar, Cancelar and Sair, and their two
// layouts: browsing the list (Incluir, Editar, Excluir, Sair) and editing a record (Salvar,
// Cancelar). Each command is an action of the window, captioned "F<n>-<command>" after its key, with
// its icon; its key works wherever the focus is inside the window. A command outside the layout shown
// does nothing, except Sair, whose key closes the window in either layout while its button follows
// the browsing layout.
class RecordCommands : public QObject
{
    Q_OBJECT
public:
    enum Command
    {
        Include,
        Edit,
        Delete,
        Save,
        Cancel,
        Exit
    };

    // What a command outside the layout loses. Buttons: its button only; the action keeps its key, so
    // the key neither runs the command nor reaches the focused control. Actions: the action itself,
    // its key and its toolbar button.
    enum class Disabling
    {
        Buttons,
        Actions
    };

    RecordCommands(QWidget* window, Disabling disabling);

    // Adds command on key; triggering it runs handler (errors reported) while the command belongs to
    // the layout shown.
    QAction* add(Command command, Qt::Key key, std::function<void()> handler);
    // button shows the command's caption and icon, and a click on it triggers the command.
    void attach(Command command, QAbstractButton* button);
    // The commands' actions go on toolbar in their order; their toolbar buttons follow the layouts.
    void placeOn(QToolBar* toolbar);

    QAction* action(Command command) const { return m_commands[command].action; }
    // Shows the layout of editing a record, or of browsing the list.
    void setEditing(bool editing);
    bool isEditing() const { return m_editing; }
    // True when command belongs to the layout shown (Sair always does).
    bool isAvailable(Command command) const;

private:
    struct Entry
    {
        QAction* action = nullptr;
        QWidget* button = nullptr;
    };
    QWidget* m_window;
    Disabling m_disabling;
    bool m_editing = false;
    std::array<Entry, Exit + 1> m_commands;
};

// The control of window that binder binds to field, where a refused record puts the focus; the
// window itself when none is.
QWidget* BoundControl(const DataBinder& binder, QWidget* window, const QString& field);
