#include "gui/StateComboBox.h"
#include "gui/WindowShape.h"

#include <QEvent>

StateComboBox::StateComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // Eight rows, like every other list of the program, not all 28 at once.
    LimitPopupRows(this, 8);
    fillCodes();
}

const QStringList& StateComboBox::codes()
{
    static const QStringList list = {
        QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AM"), QStringLiteral("AP"),
        QStringLiteral("BA"), QStringLiteral("CE"), QStringLiteral("DF"), QStringLiteral("ES"),
        QStringLiteral("FN"), QStringLiteral("GO"), QStringLiteral("MA"), QStringLiteral("MG"),
        QStringLiteral("MS"), QStringLiteral("MT"), QStringLiteral("PA"), QStringLiteral("PB"),
        QStringLiteral("PE"), QStringLiteral("PI"), QStringLiteral("PR"), QStringLiteral("RJ"),
        QStringLiteral("RN"), QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("RS"),
        QStringLiteral("SC"), QStringLiteral("SE"), QStringLiteral("SP"), QStringLiteral("TO"),
    };
    return list;
}

void StateComboBox::fillCodes()
{
    if (count() == codes().size()) {
        bool same = true;
        for (int i = 0; same && i < count(); ++i)
            same = itemText(i) == codes().at(i);
        if (same)
            return;
    }
    // Refilling loses the choice; keep it, or show nothing when there was none.
    const QString current = value();
    clear();
    addItems(codes());
    setValue(current);
}

bool StateComboBox::event(QEvent* e)
{
    // A form that cleared or filled the list before showing it still gets the 28 codes, once.
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show)
        fillCodes();
    return QComboBox::event(e);
}

void StateComboBox::setValue(const QString& code)
{
    setCurrentIndex(code.isEmpty() ? -1 : findText(code, Qt::MatchFixedString));
}

QString StateComboBox::value() const
{
    return currentIndex() < 0 ? QString() : currentText();
}
