#pragma once

#include <QValidator>

// The typing rule of a CPF or CNPJ edit: digits anywhere, and capital letters among the first
// twelve characters, where an alphanumeric CNPJ may hold them; a letter typed in lower case is
// turned into upper case. The two check digits stay digits. Whether the text is a CPF (no letters
// there) is known only by its length when the edit is left, where the number is checked.
class DocumentNumberValidator : public QValidator
{
    Q_OBJECT
public:
    enum class Separators
    {
        Refused,  // digits and letters only
        Accepted, // ".", "/" and "-" may be typed too and do not count as positions
    };

    explicit DocumentNumberValidator(QObject* parent = nullptr, Separators separators = Separators::Refused);

    State validate(QString& input, int& pos) const override;

private:
    Separators m_separators;
};
