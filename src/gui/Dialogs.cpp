/*
 * Routes every message box and file prompt through one replaceable service. instance() answers the
 * installed Dialogs, or a RealDialogs built on first use when none is installed. The static
 * helpers fix the icon, buttons and caption of the common shapes and call message() on that
 * instance. RealDialogs maps the Button bit flags onto QMessageBox standard buttons and back,
 * replacing their captions. ScriptedDialogs records each request and answers from queues,
 * installing itself while it lives and restoring the service it displaced.
 */
#include "gui/Dialogs.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QtGlobal>

namespace {

// Null means the real service. The pointer is never owned, so nothing here deletes it.
Dialogs* g_current = nullptr;

RealDialogs& realDialogs()
{
    // A function-local static, built on the first call and never while a scripted service is
    // installed from the start.
    static RealDialogs real;
    return real;
}

QString applicationTitle()
{
    const QString title = QGuiApplication::applicationDisplayName();
    // Falls back to a fixed name when the application display name was never set.
    return title.isEmpty() ? QStringLiteral("Quelvaris") : title;
}

QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    // Icon::None, and any value outside the switch, shows no icon.
    return QMessageBox::NoIcon;
}

// Each entry ties one flag to one Qt button and its caption. message() walks the table both ways,
// from flags to buttons and from the pressed button back to a flag.
struct ButtonMap
{
    Dialogs::Button ours;
    QMessageBox::StandardButton qt;
    const char* caption;
};

// Standard buttons keep Enter, Escape and the accelerators working; only their captions are ours,
// so the boxes read in Portuguese without a translator installed.
const ButtonMap kButtons[] = {
    {Dialogs::Ok, QMessageBox::Ok, "OK"},
    {Dialogs::Yes, QMessageBox::Yes, "&Sim"},
    {Dialogs::No, QMessageBox::No, "&Não"},
    {Dialogs::Cancel, QMessageBox::Cancel, "Cancelar"},
};

} // namespace

Dialogs& Dialogs::instance()
{
    return g_current ? *g_current : realDialogs();
}

void Dialogs::setInstance(Dialogs* d)
{
    g_current = d;
}

void Dialogs::showMessage(const QString& text, QWidget* parent)
{
    instance().message(parent, applicationTitle(), text, Icon::None, Ok, Ok);
}

void Dialogs::warning(const QString& caption, const QString& text, QWidget* parent)
{
    instance().message(parent, caption, text, Icon::Warning, Ok, Ok);
}

bool Dialogs::question(const QString& caption, const QString& text, QWidget* parent, Button defaultButton)
{
    return instance().message(parent, caption, text, Icon::Question, Yes | No, defaultButton) == Yes;
}

// ---- RealDialogs ------------------------------------------------------------------------------

Dialogs::Button RealDialogs::message(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                                     int buttons, Button defaultButton)
{
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(toQt(icon));
    // For example, buttons = Yes|No (6) sets the Yes and No standard buttons.
    QMessageBox::StandardButtons standard;
    for (const ButtonMap& m : kButtons)
        if (buttons & m.ours)
            standard |= m.qt;
    // With 0, or with no known flag, the box still gets an OK button so it can be closed.
    if (!standard)
        standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    for (const ButtonMap& m : kButtons) {
        // Only the buttons actually shown are found. A defaultButton that is not among them leaves
        // the default to Qt.
        if (QAbstractButton* b = box.button(m.qt)) {
            b->setText(QString::fromUtf8(m.caption));
            if (m.ours == defaultButton)
                box.setDefaultButton(qobject_cast<QPushButton*>(b));
        }
    }
    // A short text makes a narrow box whose title bar cuts the caption ("Confirm... Saida"): keep
    // the box wide enough for its caption, with room for the title bar's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // For example, a caption 200 px wide gives a 340 px spacer, put in a new last row across
        // every column.
        const int wanted = QFontMetrics(box.font()).horizontalAdvance(caption) + 140;
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    // With standard buttons, exec() answers the StandardButton that was pressed.
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const ButtonMap& m : kButtons)
        if (m.qt == answer)
            return m.ours;
    // Closed from the title bar: the escape button's answer.
    if (QAbstractButton* escape = box.escapeButton())
        for (const ButtonMap& m : kButtons)
            if (box.button(m.qt) == escape)
                return m.ours;
    // Neither a known button nor an escape button answered.
    return NoButton;
}

QString RealDialogs::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString RealDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString Dialogs::folderName(QWidget* parent, const QString& caption, const QString& dir)
{
    // RealDialogs does not override this, so this QFileDialog call is its folder prompt.
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

// ---- ScriptedDialogs --------------------------------------------------------------------------

ScriptedDialogs::ScriptedDialogs() : m_previous(g_current)
{
    // The service that was current is kept, so nested scripted instances restore it in reverse
    // order.
    setInstance(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Restores only when still current, so one destroyed out of order leaves a newer install
    // alone.
    if (g_current == this)
        setInstance(m_previous);
}

Dialogs::Button ScriptedDialogs::message(QWidget*, const QString& caption, const QString& text, Icon icon,
                                         int buttons, Button defaultButton)
{
    // Recorded before answering, even when the queued answer turns out not to fit.
    shown.append({caption, text, icon, buttons, defaultButton});
    if (!m_answers.isEmpty()) {
        const Button answer = m_answers.takeFirst();
        // An answer the box does not offer is still returned; it only raises a warning.
        if (!(buttons & answer))
            qWarning("ScriptedDialogs: answer %d is not a button of \"%s\"", int(answer), qPrintable(text));
        return answer;
    }
    // Without a script, the fallback order is the default button, then OK, then Yes, No, Cancel,
    // and OK when nothing matched.
    if (defaultButton != NoButton)
        return defaultButton;
    if (buttons & Ok)
        return Ok;
    for (Button b : {Yes, No, Cancel})
        if (buttons & b)
            return b;
    return Ok;
}

QString ScriptedDialogs::openFileName(QWidget*, const QString& caption, const QString& dir,
                                      const QString& filter)
{
    fileRequests.append({caption, dir, filter});
    // Every file request answers empty once the queue is used up.
    return m_files.isEmpty() ? QString() : m_files.takeFirst();
}

QString ScriptedDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter)
{
    return openFileName(parent, caption, dir, filter);
}

QString ScriptedDialogs::folderName(QWidget* parent, const QString& caption, const QString& dir)
{
    return openFileName(parent, caption, dir, QString());
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Shown& s : shown)
        out << s.text;
    return out;
}

void ScriptedDialogs::clear()
{
    // Only the records are cleared; answers and files still queued stay.
    shown.clear();
    fileRequests.clear();
}
