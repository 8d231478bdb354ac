#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

// Every message, question and file choice of the program goes through here, so tests can script
// the answers and check the exact texts.
class Dialogs
{
public:
    enum class Icon
    {
        None,
        Information,
        Warning,
        Critical,
        Question
    };
    enum Button
    {
        NoButton = 0,
        Ok = 1,
        Yes = 2,
        No = 4,
        Cancel = 8
    };

    virtual ~Dialogs() = default;

    // Caption, text, icon and buttons exactly as given; answers the button pressed.
    virtual Button message(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                           int buttons, Button defaultButton) = 0;
    // A file to open, or empty when the user gave up.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    // A file to write (the user confirms replacing an existing one), or empty when the user gave up.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    // A folder to read, or empty when the user gave up. QFileDialog unless a service answers it.
    virtual QString folderName(QWidget* parent, const QString& caption, const QString& dir);

    static Dialogs& instance();
    // Installs another service (tests); null restores the real one. Does not take ownership.
    static void setInstance(Dialogs* d);

    // The usual shapes:
    // a plain message (application title as caption, no icon, OK)
    static void showMessage(const QString& text, QWidget* parent = nullptr);
    // a warning box (warning icon, OK)
    static void warning(const QString& caption, const QString& text, QWidget* parent = nullptr);
    // Yes/No question, question icon; true for Yes
    static bool question(const QString& caption, const QString& text, QWidget* parent = nullptr,
                         Button defaultButton = Yes);
};

// The dialogs service of the program: QMessageBox and QFileDialog.
class RealDialogs : public Dialogs
{
public:
    Button message(QWidget* parent, const QString& caption, const QString& text, Icon icon, int buttons,
                   Button defaultButton) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
};

// Records what would have been shown and answers from a script; installs itself while it lives.
class ScriptedDialogs : public Dialogs
{
public:
    struct Shown
    {
        QString caption;
        QString text;
        Icon icon;
        int buttons;
        Button defaultButton;
    };
    struct FileRequest
    {
        QString caption;
        QString dir;
        QString filter;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    Button message(QWidget* parent, const QString& caption, const QString& text, Icon icon, int buttons,
                   Button defaultButton) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    // Recorded in fileRequests and answered from the same queue as openFileName.
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    // Recorded in fileRequests (no filter) and answered from the same queue as openFileName.
    QString folderName(QWidget* parent, const QString& caption, const QString& dir) override;

    // Answers used in order; when none is left a message answers its default button (OK when it
    // has only OK) and a file request answers empty.
    void queueAnswer(Button b) { m_answers.append(b); }
    void queueFile(const QString& path) { m_files.append(path); }

    QList<Shown> shown;
    QList<FileRequest> fileRequests;
    QStringList texts() const;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear();

private:
    QList<Button> m_answers;
    QStringList m_files;
    Dialogs* m_previous;
};
