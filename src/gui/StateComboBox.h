#pragma once

#include <QComboBox>
#include <QStringList>

// Drop-down list of the 28 state codes for an ESTADO column: the user picks, cannot type. Shows no
// code until the bound column supplies one.
class StateComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue USER true)
public:
    explicit StateComboBox(QWidget* parent = nullptr);

    static const QStringList& codes();

    // Selects the code (any case); an empty or unknown text shows nothing.
    void setValue(const QString& code);
    // The chosen code, empty when none.
    QString value() const;

protected:
    bool event(QEvent* e) override;

private:
    void fillCodes();
};
