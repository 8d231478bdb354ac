/*
 * Loads a library on the first resolve call and returns a symbol's address, turning each failure
 * into an AppError that names the library file, what it is needed for and the loader's own text.
 */
#include "core/LazyLibrary.h"

#include "core/AppError.h"

#include <QMutexLocker>

LazyLibrary::LazyLibrary(const char* name, int version, const char* purpose)
    : m_library(QString::fromLatin1(name), version),
#ifdef Q_OS_UNIX
      m_fileName(QStringLiteral("lib%1.so.%2").arg(QLatin1String(name)).arg(version)),
#else
      m_fileName(QLatin1String(name)),
#endif
      m_purpose(purpose)
{}

QFunctionPointer LazyLibrary::resolve(const char* symbol)
{
    QMutexLocker lock(&m_mutex);
    // Under the mutex, two threads resolving at once load the library only once; a failed load is
    // tried again on the next call.
    if (!m_library.isLoaded() && !m_library.load())
        throw AppError(QStringLiteral("Não foi possível carregar a biblioteca %1, necessária para %2. "
                                      "Reinstale o Quelvaris ou instale essa biblioteca.\n%3")
                           .arg(m_fileName, QString::fromUtf8(m_purpose), m_library.errorString()));
    if (const QFunctionPointer f = m_library.resolve(symbol))
        return f;
    throw AppError(
        QStringLiteral("A biblioteca %1, necessária para %2, não tem a função %3: a versão "
                       "instalada não serve. Reinstale o Quelvaris.\n%4")
            .arg(m_fileName, QString::fromUtf8(m_purpose), QLatin1String(symbol), m_library.errorString()));
}
