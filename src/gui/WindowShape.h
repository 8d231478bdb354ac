#pragma once

#include <QStringList>

class QComboBox;
class QFont;
class QKeyEvent;
class QTableView;

// What the data windows share in their shape: grid columns sized from the font, drop-down lists of
// a fixed number of rows, and the one rule for Escape.

// Sizes every column of the grid from the font in use: wide enough for its header caption in bold
// (the current column's caption turns bold) and for the widest text it must show whole, widest[c].
// A column whose widest text is empty stretches over what the others leave.
void SizeColumnsToFont(QTableView* grid, const QStringList& widest);

// Widens the column, never narrows it, so that text shows whole in it.
void WidenColumnFor(QTableView* grid, int column, const QString& text);
// The same for a text already measured (textWidth pixels in the grid's font).
void WidenColumnTo(QTableView* grid, int column, int textWidth);

// The drop-down list shows at most rows items under the box and scrolls the rest. The platform
// style opens non-editable lists over the whole screen and ignores maxVisibleItems. Every row is one
// line of text, laid out from the first instead of each measured, so a list of thousands opens at once.
void LimitPopupRows(QComboBox* combo, int rows);

// The open list of a LimitPopupRows drop-down is as wide as the widest of texts (its items), measured
// here once, when the items change, instead of on every opening; never narrower than the box.
void WidenPopupFor(QComboBox* combo, const QList<QString>& texts);
// The same for a widest text already measured (in the font of the combo's list).
void WidenPopupTo(QComboBox* combo, int textWidth);

// The width of the widest of many texts in the font, without laying out each of them.
int WidestText(const QFont& font, const QList<QString>& texts);

// Escape never closes a window that holds typed data; its own command ("Sair", "Cancelar") does.
// True when the key was Escape and has been taken.
bool SwallowEscape(QKeyEvent* event);
