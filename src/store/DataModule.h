#pragma once

#include "store/Connection.h"
#include "store/Query.h"

#include <QIcon>
#include <QObject>
#include <QStringList>

// The data module: what more than one window shares. Created first at start-up, lives as long as
// the program; DTM() reaches the one instance.
class DataModule : public QObject
{
    Q_OBJECT
public:
    explicit DataModule(QObject* parent = nullptr);
    ~DataModule() override;

    Connection Conexao;
    Query* qyParametros; // "SELECT * FROM PARAMETROS"

    // The seventeen PARAMETROS columns, in table order.
    static const QStringList& parametrosColumns();
    // qyParametros' field of a PARAMETROS column (qyParametrosCNPJ_EMPRESA is field("CNPJ_EMPRESA")).
    Field parametro(const QString& column);

    enum IconIndex
    {
        IconSacado = 0,
        IconTitulos = 1,
        IconGerarArquivo = 2,
        IconRelatorios = 3,
        IconConfiguracoes = 4,
        IconSairMenu = 5,
        IconSair = 91,
        IconEditar = 95,
        IconIncluir = 99,
        IconSalvar = 131,
        IconCancelar = 167,
        IconExcluir = 291,
    };
    // The toolbar image list: icons by the indices the windows use (99 Incluir, 95 Editar,
    // 291 Excluir, 91 Sair, 131 Salvar, 167 Cancelar, and the main toolbar's).
    QIcon icon(int index) const;

    // Opens the connection on the store file and then qyParametros.
    void openStore(const QString& path);
    // Makes openStore fail with this text, without touching the store file (a failed workbook import).
    void blockStore(const QString& reason) { m_blocked = reason; }

private:
    QString m_blocked;
};

DataModule* DTM();
