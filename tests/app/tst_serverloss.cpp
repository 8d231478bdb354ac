// A server that goes away, and one that keeps a row: a connection cut in the middle of a save or a
// generation leaves nothing half-written and says so, the next action connects again, a restarted
// server costs nothing, a server that is down is named, and a lock held too long is said.
// Server run only: the connections of the program are cut from a second connection, as the
// server's administrator (or a restart) would; the restart runs on a private cluster.
#include "TestSupport.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/registration/DraweeWindow.h"
#include "records/BillRecord.h"
#include "records/DraweeRecord.h"
#include "remittance/Remittance.h"
#include "remittance/RemittanceFixture.h"
#include "store/DataModule.h"
#include "store/PgEngine.h"
#include "store/Query.h"
#include "store/ServerSettings.h"

#include <libpq-fe.h>

#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTcpServer>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace RemittanceFixture;
using TestSupport::control;

namespace {

const QString kLost = QStringLiteral("A conexão com o servidor de banco de dados foi perdida: ");
const QString kBusy =
    QStringLiteral("O registro está em uso por outro usuário. Aguarde um instante e tente de novo.");
const QString kNewCpf = QStringLiteral("52998224725");

QByteArray connInfo(const ServerSettings& s)
{
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 application_name=outro")
        .arg(s.host)
        .arg(s.port)
        .arg(s.database, s.user)
        .toUtf8();
}

// Another program on the same database (psql, a spreadsheet import), holding what it locks until
// it ends its transaction.
class OtherProgram
{
public:
    explicit OtherProgram(const ServerSettings& s) : m_conn(PQconnectdb(connInfo(s).constData())) {}
    ~OtherProgram() { PQfinish(m_conn); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    // The first column of the first row; an error's text after "ERRO: ".
    QString exec(const char* sql)
    {
        PGresult* r = PQexec(m_conn, sql);
        const ExecStatusType st = PQresultStatus(r);
        QString out;
        if (st == PGRES_TUPLES_OK && PQntuples(r) > 0)
            out = QString::fromUtf8(PQgetvalue(r, 0, 0));
        else if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK)
            out = QStringLiteral("ERRO: ") + QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        return out;
    }

private:
    PGconn* m_conn;
};

// Cuts the program's connection as soon as one of its statements waits on a lock: the moment in the
// middle of a save or a generation that the other program's lock holds it at.
class Cutter
{
public:
    explicit Cutter(const ServerSettings& s)
        : m_thread([this, s] {
              OtherProgram admin(s);
              for (int i = 0; i < 1000 && !m_stop; ++i) {
                  if (admin.exec("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                 "WHERE datname = current_database() AND application_name = 'Quelvaris' "
                                 "AND wait_event_type = 'Lock'") == QLatin1String("1")) {
                      ++cuts;
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {}
    ~Cutter() { done(); }
    int done()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return cuts;
    }
    std::atomic<int> cuts{0};

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A relay on loopback between the program and the server that drops the program's connection at
// its first COMMIT: before the server reads it, or once the server has answered it (the answer never
// reaches the program). Later connections are relayed untouched.
class CommitRelay
{
public:
    enum Cut
    {
        BeforeTheServer,
        AfterTheServer
    };
    CommitRelay(int serverPort, Cut cut) : m_serverPort(serverPort), m_cut(cut)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        socklen_t size = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 8) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size) != 0 ||
            ::pipe2(m_wake, O_CLOEXEC) != 0)
            qFatal("relay: %s", std::strerror(errno));
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~CommitRelay()
    {
        const char c = 0;
        if (::write(m_wake[1], &c, 1) != 1)
            qFatal("relay: %s", std::strerror(errno));
        m_thread.join();
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        ::close(m_listen);
    }
    CommitRelay(const CommitRelay&) = delete;
    CommitRelay& operator=(const CommitRelay&) = delete;
    int port() const { return m_port; }
    std::atomic<int> cuts{0};

private:
    struct Pair
    {
        int client;
        int server;
        bool awaitingAnswer = false;
    };
    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port));
        return a;
    }
    void run()
    {
        std::vector<Pair> pairs;
        for (;;) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
            for (const Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                qFatal("relay: %s", std::strerror(errno));
            }
            if (fds[0].revents != 0)
                break;
            std::vector<Pair> kept;
            for (size_t i = 0; i < pairs.size(); ++i) {
                Pair& p = pairs[i];
                bool open = true;
                if (fds[2 + 2 * i].revents != 0)
                    open = pass(p, true);
                if (open && fds[3 + 2 * i].revents != 0)
                    open = pass(p, false);
                if (open) {
                    kept.push_back(p);
                } else {
                    ::close(p.client);
                    ::close(p.server);
                }
            }
            pairs = std::move(kept);
            if (fds[1].revents & POLLIN) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in a = loopback(m_serverPort);
                if (client < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
                    qFatal("relay: %s", std::strerror(errno));
                pairs.push_back({client, server});
            }
        }
        for (const Pair& p : pairs) {
            ::close(p.client);
            ::close(p.server);
        }
    }
    // Relays what one side sent; false when the pair is to be closed.
    bool pass(Pair& p, bool fromClient)
    {
        char buf[65536];
        const ssize_t n = ::read(fromClient ? p.client : p.server, buf, sizeof buf);
        if (n <= 0)
            return false;
        // The simple-query message libpq sends for PQexec("COMMIT").
        static const char commit[] = {'Q', 0, 0, 0, 11, 'C', 'O', 'M', 'M', 'I', 'T', 0};
        if (fromClient && m_armed && ::memmem(buf, size_t(n), commit, sizeof commit) != nullptr) {
            m_armed = false;
            if (m_cut == BeforeTheServer) {
                ++cuts;
                return false;
            }
            p.awaitingAnswer = true;
        } else if (!fromClient && p.awaitingAnswer) {
            ++cuts;
            return false;
        }
        const int to = fromClient ? p.server : p.client;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buf + done, size_t(n - done));
            if (w <= 0)
                return false;
            done += w;
        }
        return true;
    }

    int m_serverPort;
    Cut m_cut;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    bool m_armed = true;
    std::thread m_thread;
};

// What a cut unit could have left behind: the counters, the remittance number, every bill and
// drawee as stored.
QStringList storeState(Connection& c)
{
    return column(c, "SELECT COD_SACADO || '/' || COD_TITULO FROM PARAMETROS") +
           column(c, "SELECT 'REMESSA ' || SEQUENCIAL FROM REMESSA") +
           column(c, "SELECT COD_TITULO || ':' || STATUS || ':' || ifnull(REMESSA, '-') || ':' || "
                     "ifnull(NOTA_FISCAL, '-') FROM TITULO ORDER BY COD_TITULO") +
           column(c, "SELECT COD_SACADO || ':' || NOME_SACADO FROM SACADO ORDER BY COD_SACADO");
}

void fill(Connection& c)
{
    Transaction t(c);
    company(c, "11222333000181");
    drawee(c, "1", "ANA COSTA", "12345678909");
    drawee(c, "2", "BETO LTDA", "11222333000181");
    for (int i = 1; i <= 3; ++i)
        bill(c, QString::number(i), QStringLiteral("NF%1").arg(i), "10/03/2024",
             i == 2 ? "11222333000181" : "12345678909", {{"NOTA_FISCAL", QStringLiteral("%1").arg(i)}});
    c.exec("UPDATE PARAMETROS SET COD_SACADO = '2', COD_TITULO = '3'");
    sequencial(c, "4");
    t.commit();
}

GenerationResult generateMarch(Connection& c)
{
    Remittance r(&c);
    QVector<qint64> ids;
    r.searchIds({QDate(2024, 3, 1), QDate(2024, 3, 31), QString()}, ids);
    return r.generateBills(ids, RemittanceModel::Padrao);
}

// The message of what action throws; empty when it throws nothing.
template <typename F> QString failure(F action)
{
    try {
        action();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestServerLoss : public TestSupport::StoreFixture
{
    Q_OBJECT

    ServerSettings server() const
    {
        ServerSettings s = ServerSettings::read();
        s.user = QStringLiteral("postgres");
        return s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::initEnvironment();
        if (!TestSupport::onServer())
            QSKIP("the server run only (QUELVARIS_TEST_SERVER)");
    }
    void init()
    {
        setUpStore();
        fill(dm->connection);
        dm->parameters->open();
        makeOutputFolders(ws->appDir());
    }
    void cleanup() { tearDownStore(); }

    void cutMidwayLeavesNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("lock");
        QTest::newRow("bill saved") << "bill"
                                    << QByteArray("SELECT 1 FROM titulo WHERE cod_titulo = '1' FOR UPDATE");
        QTest::newRow("drawee registered") << "drawee" << QByteArray("LOCK TABLE sacado IN SHARE MODE");
        // Held at the marks: the number is taken by then.
        QTest::newRow("remittance generated")
            << "remessa" << QByteArray("SELECT 1 FROM titulo WHERE cod_titulo = '2' FOR UPDATE");
    }
    void cutMidwayLeavesNothing()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, lock);
        Connection& c = dm->connection;
        const QStringList before = storeState(c);

        Query bills(&c);
        bills.setSql("SELECT * FROM TITULO WHERE COD_TITULO = '1'");
        bills.open();
        const auto act = [&] {
            if (action == "bill") {
                if (!bills.isEditing()) {
                    bills.edit();
                    bills.field("NOTA_FISCAL").setValue(QStringLiteral("NOVA"));
                }
                QCOMPARE(BillRecord::save(bills), CheckResult());
            } else if (action == "drawee") {
                QString code;
                QCOMPARE(DraweeRecord::add(*dm, {{"NOME_SACADO", "CAIO"}, {"CPF_CNPJ", kNewCpf}}, &code),
                         CheckResult());
                QCOMPARE(code, QString("3"));
            } else {
                const GenerationResult r = generateMarch(c);
                QCOMPARE(r.number, QString("5"));
                QCOMPARE(r.billsMarked, 3);
            }
        };

        {
            OtherProgram other(server());
            QCOMPARE(other.exec("BEGIN"), QString());
            QVERIFY(!other.exec(lock.constData()).startsWith("ERRO"));
            Cutter cutter(server());
            const QString message = failure(act);
            QCOMPARE(cutter.done(), 1);
            QVERIFY2(message.startsWith(kLost), qPrintable(message));
            other.exec("ROLLBACK");
        }
        QCOMPARE(storeState(c), before);
        QCOMPARE(filesIn(ws->appFile("Pendentes")), QStringList());
        if (action == "bill") { // what was typed is still pending
            QCOMPARE(bills.state(), Query::State::Edit);
            QCOMPARE(bills.field("NOTA_FISCAL").asString(), QString("NOVA"));
        }

        // The next action connects again and does it all.
        CHECKED(act());
        if (action == "bill")
            QCOMPARE(c.scalar("SELECT NOTA_FISCAL FROM TITULO WHERE COD_TITULO = '1'"), QString("NOVA"));
        else if (action == "drawee")
            QCOMPARE(c.scalar("SELECT NOME_SACADO FROM SACADO WHERE CPF_CNPJ = ?", {kNewCpf}),
                     QString("CAIO"));
        else
            QCOMPARE(filesIn(ws->appFile("Pendentes")), QStringList{"11222333000181_5.xml"});
    }

    // quelvaris-cli's generation loses its connection while it writes a large file: it says so,
    // leaves no file and no number spent, and the next run generates it all.
    void generationCutWhileWritingItsFile()
    {
        QVERIFY(TestSupport::installCommandLine(*ws));
        OtherProgram admin(server());
        QCOMPARE(admin.exec(
                     "INSERT INTO titulo (cod_titulo, num_titulo, tipo_titulo, data_entrada, vencimento, "
                     "valor_titulo, status, cpf_cnpj, nota_fiscal) SELECT (g + 3)::text, 'LOTE' || g, 'DP', "
                     "'15/03/2024', '30/04/2024', '100,00', 'A', '12345678909', 'N' "
                     "FROM generate_series(1, 60000) g"),
                 QString());
        admin.exec("UPDATE parametros SET cod_titulo = '60003'");
        const QStringList before = column(dm->connection, "SELECT SEQUENCIAL FROM REMESSA");
        const QStringList args{"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024"};

        QProcess cli;
        cli.setWorkingDirectory(ws->workDir());
        cli.start(ws->appFile("quelvaris-cli"), args);
        QVERIFY(cli.waitForStarted());
        // Cut once the file is being written: the bills are marked and joined by then.
        const QDir pendentes(ws->appFile("Pendentes"));
        const auto writing = [&] {
            for (const QFileInfo& f : pendentes.entryInfoList({".*.parcial"}, QDir::Files | QDir::Hidden))
                if (f.size() >= 1024 * 1024)
                    return true;
            return false;
        };
        while (!writing())
            QVERIFY2(!cli.waitForFinished(1), "the generation ended before its file was being written");
        QCOMPARE(
            admin.exec("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                       "current_database() AND application_name = 'Quelvaris' AND pid <> pg_backend_pid()")
                    .toInt() > 0,
            true);
        QVERIFY(cli.waitForFinished(60000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(cli.exitCode(), 3);
        QVERIFY2(err.startsWith("quelvaris-cli: " + kLost), qPrintable(err));
        QCOMPARE(filesIn(pendentes.path()), QStringList());
        QCOMPARE(column(dm->connection, "SELECT SEQUENCIAL FROM REMESSA"), before);
        QCOMPARE(dm->connection.scalar("SELECT count(*) FROM TITULO WHERE STATUS <> 'A'"), QString("0"));

        QProcess again;
        again.setWorkingDirectory(ws->workDir());
        again.start(ws->appFile("quelvaris-cli"), args);
        QVERIFY(again.waitForFinished(120000));
        QCOMPARE(again.exitCode(), 0);
        QCOMPARE(filesIn(pendentes.path()), QStringList{"11222333000181_5.xml"});
        QCOMPARE(dm->connection.scalar("SELECT count(*) FROM TITULO WHERE REMESSA = '5'"), QString("60003"));
    }

    // The connection lost at the generation's COMMIT: whether the server took it is not known to the
    // program, so the store decides on a new connection. A COMMIT the server never read leaves
    // nothing and is said; one it took leaves its file in place, and the generation went through.
    void commitLostIsSettledByTheStore_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<bool>("committed");
        QTest::newRow("before the server read it") << int(CommitRelay::BeforeTheServer) << false;
        QTest::newRow("its answer lost") << int(CommitRelay::AfterTheServer) << true;
    }
    void commitLostIsSettledByTheStore()
    {
        QFETCH(int, cut);
        QFETCH(bool, committed);
        Connection& c = dm->connection;
        const QStringList before = storeState(c);
        CommitRelay relay(server().port, CommitRelay::Cut(cut));
        ServerSettings s = server();
        s.port = relay.port();
        Connection relayed;
        relayed.openServer(s);
        const QString pendentes = ws->appFile("Pendentes");

        GenerationResult result;
        const QString message = failure([&] { result = generateMarch(relayed); });
        QCOMPARE(relay.cuts.load(), 1);
        const QStringList hidden =
            QDir(pendentes).entryList({".*.parcial"}, QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(hidden, QStringList());
        if (committed) {
            QCOMPARE(message, QString());
            QCOMPARE(result.number, QString("5"));
            QCOMPARE(result.billsMarked, 3);
            QCOMPARE(filesIn(pendentes), QStringList{"11222333000181_5.xml"});
            QCOMPARE(readAll(result.filePath).count("<z:row "), 3);
            QCOMPARE(c.scalar("SELECT count(*) FROM TITULO WHERE REMESSA = '5' AND STATUS = 'E'"),
                     QString("3"));
        } else {
            QVERIFY2(message.startsWith(kLost), qPrintable(message));
            QCOMPARE(filesIn(pendentes), QStringList());
            QCOMPARE(storeState(c), before);
            // The next generation, on the same relay, takes the same number.
            QCOMPARE(generateMarch(relayed).number, QString("5"));
            QCOMPARE(filesIn(pendentes), QStringList{"11222333000181_5.xml"});
        }
    }

    // Cut between two actions (a server restarted, a connection the administrator ended): the next
    // one runs on a new connection without a word.
    void cutBetweenActionsCostsNothing()
    {
        Connection& c = dm->connection;
        QCOMPARE(c.scalar("SELECT count(*) FROM TITULO"), QString("3"));
        OtherProgram admin(server());
        const char* cut = "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                          "WHERE datname = current_database() AND application_name = 'Quelvaris'";
        QCOMPARE(admin.exec(cut), QString("1"));
        QCOMPARE(c.scalar("SELECT count(*) FROM TITULO"), QString("3")); // a read
        QCOMPARE(admin.exec(cut), QString("1"));
        QString code;
        QCOMPARE(DraweeRecord::add(*dm, {{"NOME_SACADO", "CAIO"}, {"CPF_CNPJ", kNewCpf}}, &code),
                 CheckResult());
        QCOMPARE(code, QString("3"));
        QCOMPARE(admin.exec(cut), QString("1"));
        QCOMPARE(generateMarch(c).number, QString("5"));
    }

    // The whole server restarted, then stopped: a restart costs nothing, a server that is down is
    // named in words about the server and the connection, and once it is back the work goes on.
    void restartedOrStoppedServer()
    {
        TestSupport::PrivateCluster cluster;
        QVERIFY(cluster.ok);
        DataModule data;
        data.connection.openServer(cluster.settings());
        fill(data.connection);
        data.parameters->open();
        QString code;

        QVERIFY(cluster.run("restart"));
        QCOMPARE(DraweeRecord::add(data, {{"NOME_SACADO", "CAIO"}, {"CPF_CNPJ", kNewCpf}}, &code),
                 CheckResult());
        QCOMPARE(code, QString("3"));
        QVERIFY(cluster.run("restart"));
        QCOMPARE(generateMarch(data.connection).number, QString("5"));

        QVERIFY(cluster.run("halt"));
        const QString message = failure([&] { data.connection.scalar("SELECT count(*) FROM SACADO"); });
        QVERIFY2(message.startsWith(
                     QStringLiteral("Não foi possível abrir a conexão com o servidor de banco de dados "
                                    "127.0.0.1:%1/postgres: ")
                         .arg(cluster.settings().port)),
                 qPrintable(message));
        QVERIFY(cluster.run("restart"));
        QCOMPARE(data.connection.scalar("SELECT count(*) FROM SACADO"), QString("3"));
    }

    // A server that wants a password: asked, asked again with the server's words while it refuses
    // the one given, and kept for the connection made again after a restart. The command line
    // takes it from QUELVARIS_BANCO_SENHA.
    void passwordIsAskedUntilTheServerTakesIt()
    {
        const QString password = QStringLiteral("c3rta senha");
        TestSupport::PrivateCluster cluster(password);
        QVERIFY(cluster.ok);
        QStringList refusals;
        QStringList answers{"errada", password};
        const ServerPasswordSource ask = [&](const ServerSettings&, const QString& refusal) {
            refusals << refusal;
            return answers.isEmpty() ? std::nullopt : std::optional<QString>(answers.takeFirst());
        };
        const QString refused = QStringLiteral("password authentication failed for user \"postgres\"");
        Connection c;
        c.openServer(cluster.settings(), ask);
        QCOMPARE(refusals.size(), 2);
        QCOMPARE(refusals.at(0), QString());
        QVERIFY2(refusals.at(1).contains(refused), qPrintable(refusals.at(1)));
        QVERIFY(cluster.run("restart"));
        QCOMPARE(c.scalar("SELECT count(*) FROM SACADO"), QString("0"));
        QCOMPARE(refusals.size(), 2);

        // Given up after a refusal: the server's words are said.
        refusals.clear();
        answers = QStringList{"errada"};
        Connection other;
        const QString message = failure([&] { other.openServer(cluster.settings(), ask); });
        QCOMPARE(refusals.size(), 2);
        QVERIFY2(message.startsWith(QStringLiteral("Não foi possível abrir a conexão com o servidor de banco "
                                                   "de dados 127.0.0.1:%1/postgres: ")
                                        .arg(cluster.settings().port)) &&
                     message.contains(refused),
                 qPrintable(message));
        QVERIFY(!other.isOpen());

        drawee(c, "1", "ANA COSTA", "12345678909");
        QVERIFY(TestSupport::installCommandLine(*ws));
        cluster.settings().writeTo(Paths::iniFile());
        QProcessEnvironment env = TestSupport::environmentWithoutDisplay(*ws);
        const QStringList args{"exportar", "sacados", "--csv", ws->workFile("sacados.csv")};
        const TestSupport::CliResult without = TestSupport::runCommandLine(*ws, args, env);
        QCOMPARE(without.code, 3);
        QVERIFY2(without.err.endsWith("O servidor pede a senha do usuário postgres: informe-a na variável de "
                                      "ambiente QUELVARIS_BANCO_SENHA.\n"),
                 qPrintable(without.err));
        env.insert("QUELVARIS_BANCO_SENHA", "errada");
        const TestSupport::CliResult wrong = TestSupport::runCommandLine(*ws, args, env);
        QCOMPARE(wrong.code, 3);
        QVERIFY2(wrong.err.contains(refused), qPrintable(wrong.err));
        env.insert("QUELVARIS_BANCO_SENHA", password);
        const TestSupport::CliResult right = TestSupport::runCommandLine(*ws, args, env);
        QCOMPARE(right.code, 0);
        QVERIFY(readAll(ws->workFile("sacados.csv")).contains("ANA COSTA"));
    }

    void unreachableServerIsNamed()
    {
        QTcpServer free;
        QVERIFY(free.listen(QHostAddress::LocalHost));
        ServerSettings s = server();
        s.port = free.serverPort();
        free.close();
        Connection c;
        const QString message = failure([&] { c.openServer(s); });
        QVERIFY2(message.startsWith(
                     QStringLiteral("Não foi possível abrir a conexão com o servidor de banco de dados "
                                    "127.0.0.1:%1/%2: ")
                         .arg(s.port)
                         .arg(s.database)),
                 qPrintable(message));
        QVERIFY(!c.isOpen());
    }

    // A lock held past the 5 s a statement waits: the unit's lock of another PC, or a row another
    // program keeps. Nothing is written, and once the lock goes the save is done.
    void lockHeldTooLongIsSaid_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<QByteArray>("release");
        QTest::newRow("another PC's unit") << QByteArray("SELECT pg_advisory_lock(5137441530186502912)")
                                           << QByteArray("SELECT pg_advisory_unlock_all()");
        QTest::newRow("a row another program keeps")
            << QByteArray("BEGIN; SELECT 1 FROM titulo WHERE cod_titulo = '1' FOR UPDATE")
            << QByteArray("ROLLBACK");
    }
    void lockHeldTooLongIsSaid()
    {
        QFETCH(QByteArray, lock);
        QFETCH(QByteArray, release);
        Connection& c = dm->connection;
        Query bills(&c);
        bills.setSql("SELECT * FROM TITULO WHERE COD_TITULO = '1'");
        bills.open();
        bills.edit();
        bills.field("NOTA_FISCAL").setValue(QStringLiteral("NOVA"));
        OtherProgram other(server());
        QVERIFY(!other.exec(lock.constData()).startsWith("ERRO"));
        QCOMPARE(failure([&] { BillRecord::save(bills); }), kBusy);
        QCOMPARE(bills.state(), Query::State::Edit);
        QCOMPARE(c.scalar("SELECT NOTA_FISCAL FROM TITULO WHERE COD_TITULO = '1'"), QString("1"));
        other.exec(release.constData());
        QCOMPARE(BillRecord::save(bills), CheckResult());
        QCOMPARE(c.scalar("SELECT NOTA_FISCAL FROM TITULO WHERE COD_TITULO = '1'"), QString("NOVA"));
    }

    // The drawee window after a save whose connection was cut: the message, the window open on the
    // form with what was typed, and the next Salvar stores it.
    void draweeWindowKeepsWhatWasTyped()
    {
        DraweeWindow w(*dm);
        TestSupport::showActive(w);
        TestSupport::press(w, Qt::Key_F2);
        TestSupport::retype(control<QLineEdit>(&w, "edtNome"), "CAIO");
        TestSupport::retype(control<QLineEdit>(&w, "edtCPFCNPJ"), kNewCpf);
        {
            OtherProgram other(server());
            other.exec("BEGIN");
            QVERIFY(!other.exec("LOCK TABLE sacado IN SHARE MODE").startsWith("ERRO"));
            Cutter cutter(server());
            TestSupport::press(w, Qt::Key_F6);
            QCOMPARE(cutter.done(), 1);
            other.exec("ROLLBACK");
        }
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY2(dialogs->lastText().startsWith(kLost), qPrintable(dialogs->lastText()));
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Critical);
        QVERIFY(w.isVisible());
        QCOMPARE(control<QStackedWidget>(&w, "pages")->currentWidget(), control<QWidget>(&w, "pageForm"));
        QCOMPARE(control<QLineEdit>(&w, "edtNome")->text(), QString("CAIO"));
        QCOMPARE(dm->connection.scalar("SELECT count(*) FROM SACADO"), QString("2"));

        dialogs->clear();
        TestSupport::press(w, Qt::Key_F6);
        QCOMPARE(dialogs->texts(), QStringList{"Sacado Cadastrado com Sucesso!"});
        QCOMPARE(dm->connection.scalar("SELECT NOME_SACADO FROM SACADO WHERE CPF_CNPJ = ?", {kNewCpf}),
                 QString("CAIO"));
    }
};

QTEST_MAIN(TestServerLoss)
#include "tst_serverloss.moc"
