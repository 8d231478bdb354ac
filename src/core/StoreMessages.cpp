/*
 * Turns exception texts into messages for the user. userErrorText() chooses by the exception's
 * dynamic type and sends store errors through storeErrorText(), which looks the engine's English
 * text up in a fixed table of phrases.
 */
#include "core/StoreMessages.h"

#include "core/AppError.h"

#include <QDir>
#include <new>

namespace StoreMessages {

QString storeErrorText(const QString& engineText, const QString& storeFile)
{
    // Entries are tried in order and the first phrase found anywhere in the text, ignoring case,
    // wins; its %1 receives the store file with native separators.
    static const struct
    {
        const char* engine;
        const char* advice;
    } known[] = {
        {"database is locked",
         "O banco de dados %1 está em uso por outro programa ou por outra cópia do Quelvaris. Feche-os e "
         "tente de novo."},
        {"attempt to write a readonly database",
         "O banco de dados %1 não pode ser gravado. Verifique se o arquivo e a sua pasta permitem "
         "gravação (não somente leitura) e tente de novo."},
        {"file is not a database",
         "O arquivo %1 não é um banco de dados do Quelvaris ou está danificado. Restaure uma cópia de "
         "segurança do arquivo antes de continuar."},
        {"database or disk is full",
         "Não há espaço em disco para gravar no banco de dados %1. Libere espaço no disco e tente de novo."},
        {"out of memory",
         "Não há memória suficiente para usar o banco de dados %1. Feche outros programas e tente de "
         "novo."},
        {"disk I/O error",
         "Erro de leitura ou gravação no disco ao usar o banco de dados %1. Verifique se há espaço livre e "
         "se o disco ou a pasta de rede está acessível, e tente de novo."},
    };
    for (const auto& k : known) {
        if (engineText.contains(QLatin1String(k.engine), Qt::CaseInsensitive))
            return QString::fromUtf8(k.advice).arg(QDir::toNativeSeparators(storeFile)) + QLatin1Char('\n') +
                   engineText;
    }
    // With no known phrase the engine text comes back unchanged, with no Portuguese line.
    return engineText;
}

QString userErrorText(const std::exception& e, const QString& storeFile)
{
    if (dynamic_cast<const StoreError*>(&e))
        return storeErrorText(errorText(e), storeFile);
    // bad_alloc gets its own memory advice ahead of errorText(e); any other exception gets
    // errorText(e) alone.
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Não há memória suficiente para concluir a operação. Feche outros programas e "
                              "tente de novo.\n") +
               errorText(e);
    return errorText(e);
}

} // namespace StoreMessages
