#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Enter moves the focus to the next control in tab order, as the data windows' key preview did.
// It acts in the controls of one window: line edits (masked or not), combo boxes, spin boxes, radio
// buttons and check boxes; a push button keeps its Enter and so do multi-line editors and grids.
// The key is eaten whatever modifiers are held. The filter is the window's child and dies with it.
class EnterMovesFocus : public QObject
{
    Q_OBJECT
public:
    // Every suitable control of the window.
    explicit EnterMovesFocus(QWidget* window);
    // Only the given controls (a window where Enter moves on from some edits only).
    EnterMovesFocus(QWidget* window, const QList<QWidget*>& controls);

    static EnterMovesFocus* install(QWidget* window) { return new EnterMovesFocus(window); }

    // True for the kinds of control Enter moves on from when no list was given.
    static bool movesOnEnter(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool applies(QWidget* w) const;

    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_controls;
    bool m_onlyListed = false;
};
