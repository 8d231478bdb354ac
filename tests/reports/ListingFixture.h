#pragma once

// Drawees, bills and the company row for the listing tests, written through bound statements.
#include "core/IniFile.h"
#include "store/Connection.h"
#include "store/Query.h"

#include <QStringList>
#include <QVariant>

namespace ListingFixture {

inline void drawee(Connection& c, const QString& cod, const QString& nome, const QString& cpf,
                   const QString& status = QStringLiteral("A"))
{
    c.exec(
        QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) VALUES (?, ?, ?, ?)"),
        {cod, nome, cpf, status});
}

inline void bill(Connection& c, const QString& cod, const QString& num, const QString& tipo,
                 const QString& entrada, const QString& vencimento, const QString& valor, const QString& cpf,
                 const QString& status = QStringLiteral("A"))
{
    c.exec(
        QStringLiteral("INSERT INTO TITULO (COD_TITULO, NUM_TITULO, TIPO_TITULO, DATA_ENTRADA, VENCIMENTO, "
                       "VALOR_TITULO, CPF_CNPJ, STATUS) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {cod, num, tipo, entrada, vencimento, valor, cpf, status});
}

// The company row as the configuration window saves it; parameters is read again.
inline void company(Connection& c, Query* parametros, const QString& nome, const QString& cnpj,
                    const QString& endereco, const QString& bairro, const QString& cep, const QString& cidade,
                    const QString& estado)
{
    c.exec(
        QStringLiteral("UPDATE PARAMETROS SET NOME_EMPRESA = ?, CNPJ_EMPRESA = ?, ENDERECO = ?, BAIRRO = ?, "
                       "CEP = ?, CIDADE = ?, ESTADO = ?"),
        {nome, cnpj, endereco, bairro, cep, cidade, estado});
    parametros->close();
    parametros->open();
}

// Quelvaris.ini naming the logo file; its other sections ([Banco] in the server run) stay.
inline void logoSetting(const QString& iniPath, const QString& logo)
{
    IniFile::write(iniPath, QStringLiteral("Hambiente"), QStringLiteral("LOGO"), logo);
}

} // namespace ListingFixture
