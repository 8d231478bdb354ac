#include "core/AppError.h"
#include "core/LazyLibrary.h"

#include <QTest>

#include <zlib.h>

// zlib stands in for the libraries loaded on first use: every system has it.
class TestLazyLibrary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resolvesTheRealFunction()
    {
        LazyLibrary library("z", 1, "o teste");
        const auto version = reinterpret_cast<decltype(&zlibVersion)>(library.resolve("zlibVersion"));
        QVERIFY(version);
        QCOMPARE(QByteArray(version()).left(2), QByteArray(ZLIB_VERSION).left(2));
        // Looked up again, the same function.
        QVERIFY(reinterpret_cast<decltype(&zlibVersion)>(library.resolve("zlibVersion")) == version);
    }

    // What the user reads when the installation lacks a library or holds a version without the
    // function: in Portuguese first, the loader's own text after it.
    void missingLibraryOrFunctionIsSaid_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("symbol");
        QTest::addColumn<QString>("message");
        QTest::newRow("library") << QByteArray("quelvaris-nao-existe") << QByteArray("zlibVersion")
                                 << QStringLiteral("Não foi possível carregar a biblioteca "
                                                   "libquelvaris-nao-existe.so.1, necessária para o teste. "
                                                   "Reinstale o Quelvaris ou instale essa biblioteca.\n");
        QTest::newRow("function") << QByteArray("z") << QByteArray("quelvaris_nao_existe")
                                  << QStringLiteral(
                                         "A biblioteca libz.so.1, necessária para o teste, não tem a "
                                         "função quelvaris_nao_existe: a versão instalada não "
                                         "serve. Reinstale o Quelvaris.\n");
    }
    void missingLibraryOrFunctionIsSaid()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, symbol);
        QFETCH(QString, message);
        LazyLibrary library(name.constData(), 1, "o teste");
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                library.resolve(symbol.constData());
                QFAIL("no error");
            } catch (const AppError& e) {
                QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
                // The loader's own text follows on its line.
                QVERIFY(e.message().size() > message.size());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestLazyLibrary)
#include "tst_lazylibrary.moc"
