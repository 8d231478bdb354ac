#pragma once

#include <QByteArray>
#include <QString>

// The CNAB-style remittance file: fixed positions, Windows-1252 bytes, CR LF after every line.
// Widths count characters, and every character becomes exactly one byte, so a field never moves:
// a character Windows-1252 cannot hold is written as "?" and a control character as a space.
namespace Cnab {

// One Windows-1252 byte per character (a surrogate pair is one character).
QByteArray encode(const QString& text);

// Left-aligned field: the value without leading and trailing blanks and control characters,
// blank-filled up to width and cut to its first width characters.
QByteArray left(const QString& value, int width);
// Right-aligned field: blanks in front of the trimmed value up to width, cut to its first width
// characters when longer.
QByteArray right(const QString& value, int width);

QByteArray headerLine(const QString& number); // "Remessa0" and the number
QByteArray qLine(const QString& cpfCnpj, const QString& nome, const QString& endereco, const QString& bairro,
                 const QString& cep, const QString& cidade, const QString& estado,
                 const QString& cnpjEmpresa); // 169 characters

// left() of the text these UTF-8 bytes hold, appended to out (plain ASCII without decoding it).
void appendLeft(QByteArray& out, const char* utf8, qsizetype size, int width);
// The Q line of qLine() from the stored UTF-8 bytes of the drawee's fields (null data for NULL) and
// the company's field as left(cnpjEmpresa, 14) made it, appended to out.
struct Utf8
{
    const char* data;
    qsizetype size;
};
// The P line of a bill (117 characters) from its stored UTF-8 bytes, appended to out; nothing is
// appended when the dates or the amount do not convert (ConversionError, in that order: due date,
// amount, entry date).
void appendPLine(QByteArray& out, Utf8 numTitulo, Utf8 vencimento, Utf8 valor, Utf8 dataEntrada);
QByteArray pLine(const QString& numTitulo, const QString& vencimento, const QString& valor,
                 const QString& dataEntrada);
void appendQLine(QByteArray& out, Utf8 cpfCnpj, Utf8 nome, Utf8 endereco, Utf8 bairro, Utf8 cep, Utf8 cidade,
                 Utf8 estado, const QByteArray& cnpjEmpresaField);

} // namespace Cnab
