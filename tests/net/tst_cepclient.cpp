#include "TestSupport.h"
#include "core/AppError.h"
#include "core/Paths.h"
#include "net/CepClient.h"
#include "net/LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Recorded answers of the two services.
const QByteArray rvFound =
    R"({"resultado":"1","resultado_txt":"sucesso - cep completo","uf":"SP","cidade":"S\u00e3o Paulo","bairro":"Indian\u00f3polis","tipo_logradouro":"Avenida","logradouro":"Macuco"})";
// resultado "0" means the CEP is unknown to República Virtual. The rows treat it as an answer, not
// an error, and the client goes on to ViaCEP.
const QByteArray rvNotFound =
    R"({"resultado":"0","resultado_txt":"sucesso - cep n\u00e3o encontrado","uf":"","cidade":"","bairro":"","tipo_logradouro":"","logradouro":""})";
// resultado "2" with empty street fields is a city-wide CEP. It still counts as found, so ViaCEP
// is not asked after it.
const QByteArray rvCityWide =
    R"({"resultado":"2","resultado_txt":"sucesso - cep \u00fanico","uf":"SP","cidade":"Campos do Jord\u00e3o","bairro":"","tipo_logradouro":"","logradouro":""})";
const QByteArray viaCepFound =
    R"({"cep":"01001-000","logradouro":"Praça da Sé","complemento":"lado ímpar","unidade":"","bairro":"Sé","localidade":"São Paulo","uf":"SP","estado":"São Paulo","regiao":"Sudeste","ibge":"3550308","gia":"1004","ddd":"11","siafi":"7107"})";

// {cep} marks where the client puts the CEP's digits. The /rv/ and /viacep/ prefixes must match
// the routes the tests give the server; a template outside them would get the server's 404.
const QString rvPath = QStringLiteral("/rv/web_cep.php?cep={cep}&formato=json");
const QString viaCepPath = QStringLiteral("/viacep/ws/{cep}/json/");

// The target the server records for a República Virtual request, built to agree with rvPath;
// rvRequest("04094050") gives "/rv/web_cep.php?cep=04094050&formato=json".
QString rvRequest(const QString& digits)
{
    return QStringLiteral("/rv/web_cep.php?cep=%1&formato=json").arg(digits);
}

// The ViaCEP counterpart of rvRequest; it must stay in step with viaCepPath.
QString viaCepRequest(const QString& digits)
{
    return QStringLiteral("/viacep/ws/%1/json/").arg(digits);
}

// The services are listed República Virtual first, so the rows expect ViaCEP to be asked only
// after República Virtual gives no address.
CepClient::Settings loopbackSettings(const LocalHttpServer& server)
{
    return {{CepClient::Service::RepublicaVirtual, CepClient::Service::ViaCep},
            server.url(rvPath),
            server.url(viaCepPath)};
}

// One line per address, so a failed comparison shows which field differs; the ENDERECO the drawee
// window stores comes first.
QStringList render(const QList<CepAddress>& addresses)
{
    // Fields are joined with '|' in the order ENDERECO, type, name, complement, district, city,
    // state. An empty field shows as two bars side by side, and no address renders as an empty
    // list, which is how "not found" is compared.
    QStringList lines;
    for (const CepAddress& a : addresses) {
        lines.append(
            QStringList{a.endereco(), a.tipoLogradouro, a.logradouro, a.complemento, a.bairro, a.cidade, a.uf}
                .join(u'|'));
    }
    return lines;
}

// Truncate makes each call replace the whole file, which lookupFollowsTheIniFile relies on when it
// rewrites the settings. A failed QVERIFY here returns only from this helper.
void writeIni(const QByteArray& text)
{
    QFile file(Paths::iniFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A port on 127.0.0.1 where nobody listens: bound for a moment, then released.
quint16 closedPort()
{
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads it back.
    // The socket is closed without listening, so connecting to it is refused. The result is 0 when
    // any step fails.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe >= 0)
        ::close(probe);
    return port;
}

} // namespace

// QtTest runs the slots in declaration order; each _data slot feeds the rows of the slot named
// after it.
class TestCepClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void lookup_data();
    void lookup();
    void everyServiceFails_data();
    void everyServiceFails();
    void unansweredRequestsHitTheTimeLimit();
    void unreachableServicesCarryCurlsMessage();
    void concurrentLookupsOnWorkerThreads();

    void readSettings_data();
    void readSettings();
    void invalidSettingsAreRefused_data();
    void invalidSettingsAreRefused();
    void lookupFollowsTheIniFile();

    void endereco_data();
    void endereco();
};

// Runs once before any test slot.
void TestCepClient::initTestCase()
{
    TestSupport::initEnvironment();
}

// A status of 0 makes the server hold the connection without answering. "asked" is the list of
// targets in arrival order, which shows where the client stopped.
void TestCepClient::lookup_data()
{
    QTest::addColumn<QString>("cep");
    QTest::addColumn<int>("rvStatus");
    QTest::addColumn<QByteArray>("rvBody");
    QTest::addColumn<int>("viaCepStatus");
    QTest::addColumn<QByteArray>("viaCepBody");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("asked");

    // República Virtual's type and name are joined with a space to make the first field.
    const QStringList macuco{QStringLiteral("Avenida Macuco|Avenida|Macuco||Indianópolis|São Paulo|SP")};
    // ViaCEP gives no type, and its street is the first field as it is.
    const QStringList se{QStringLiteral("Praça da Sé||Praça da Sé|lado ímpar|Sé|São Paulo|SP")};
    // Both services asked, República Virtual first, for 01001-000 stripped to digits.
    const QStringList both{rvRequest("01001000"), viaCepRequest("01001000")};

    // "04.094-050" becomes 04094050 in the request. Only República Virtual is asked, because it
    // found the address.
    QTest::newRow("street-level CEP, punctuation stripped, accents from \\u escapes")
        << "04.094-050" << 200 << rvFound << 200 << viaCepFound << macuco
        << QStringList{rvRequest("04094050")};
    // The first field is a single space: an empty type and an empty name joined by a space.
    QTest::newRow("city with a single CEP: no street")
        << "12460000" << 200 << rvCityWide << 200 << viaCepFound
        << QStringList{QStringLiteral(" |||||Campos do Jordão|SP")} << QStringList{rvRequest("12460000")};
    // República Virtual's type and name are joined as they come, also when the type is missing.
    QTest::newRow("República Virtual street without a type")
        << "04094050" << 200
        << QByteArray(
               R"({"resultado":"1","resultado_txt":"sucesso - cep completo","uf":"SP","cidade":)"
               R"("S\u00e3o Paulo","bairro":"Indian\u00f3polis","tipo_logradouro":"","logradouro":"Macuco"})")
        << 200 << viaCepFound << QStringList{QStringLiteral(" Macuco||Macuco||Indianópolis|São Paulo|SP")}
        << QStringList{rvRequest("04094050")};
    // ViaCEP's street goes as it is, also when a city-wide CEP leaves it empty.
    QTest::newRow("ViaCEP city-wide CEP: no street")
        << "12460000" << 200 << rvNotFound << 200
        << QByteArray(R"({"cep":"12460-000","logradouro":"","complemento":"","unidade":"","bairro":"",)"
                      R"("localidade":"Campos do Jordão","uf":"SP","ibge":"3509700"})")
        << QStringList{QStringLiteral("|||||Campos do Jordão|SP")}
        << QStringList{rvRequest("12460000"), viaCepRequest("12460000")};
    // An unknown CEP at República Virtual falls through to ViaCEP.
    QTest::newRow("República Virtual answers 0, ViaCEP knows it")
        << "01001-000" << 200 << rvNotFound << 200 << viaCepFound << se << both;
    // Both say not found: the result is empty and no error is thrown.
    QTest::newRow("unknown everywhere, ViaCEP erro true")
        << "01001-000" << 200 << rvNotFound << 200 << QByteArray(R"({"erro": true})") << QStringList()
        << both;
    // ViaCEP's "not found" is an answer even when República Virtual could not be asked.
    QTest::newRow("República Virtual down, ViaCEP erro true")
        << "01001-000" << 502 << QByteArray("Bad Gateway") << 200 << QByteArray(R"({"erro": true})")
        << QStringList() << both;
    // ViaCEP's erro is taken as "not found" whether it is the boolean true or the text "true".
    QTest::newRow("República Virtual down, ViaCEP erro \"true\" as text")
        << "01001-000" << 502 << QByteArray("Bad Gateway") << 200 << QByteArray(R"({"erro": "true"})")
        << QStringList() << both;
    // An HTTP error from the first service is not final; the second one still decides.
    QTest::newRow("República Virtual HTTP 500, ViaCEP knows it")
        << "01001-000" << 500 << QByteArray("Internal Server Error") << 200 << viaCepFound << se << both;
    // A body cut off in the middle of the JSON counts as a failure of that service, not as "not
    // found".
    QTest::newRow("República Virtual malformed body, ViaCEP knows it")
        << "01001-000" << 200 << QByteArray(R"({"resultado":"1","uf":)") << 200 << viaCepFound << se << both;
    // The held request ends at the 1000 ms limit that lookup() sets, so this row takes about a
    // second before ViaCEP answers.
    QTest::newRow("República Virtual never answers, ViaCEP knows it")
        << "01001-000" << 0 << QByteArray() << 200 << viaCepFound << se << both;
    // "0" may mean the service is down, but it is still an answer: not found, no error.
    QTest::newRow("República Virtual answers 0, ViaCEP fails: not found")
        << "01001-000" << 200 << rvNotFound << 503 << QByteArray("Service Unavailable") << QStringList()
        << both;
    // \xe3 and \xf3 are the ISO-8859-1 bytes for ã and ó, which are not valid UTF-8. The client
    // must still produce the same text as the escaped answer.
    QTest::newRow("ISO-8859-1 answer")
        << "04094050" << 200
        << QByteArray(
               "{\"resultado\":\"1\",\"resultado_txt\":\"sucesso - cep completo\",\"uf\":\"SP\","
               "\"cidade\":\"S\xe3o Paulo\",\"bairro\":\"Indian\xf3polis\",\"tipo_logradouro\":\"Avenida\","
               "\"logradouro\":\"Macuco\"}")
        << 200 << viaCepFound << macuco << QStringList{rvRequest("04094050")};
    // Named (&atilde;, &ccedil;, &amp;), decimal (&#243;) and hex (&#xE3;) entities are all
    // decoded, while an unknown one such as &unknown; stays as written.
    QTest::newRow("HTML character entities")
        << "04094050" << 200
        << QByteArray(
               R"({"resultado":"1","resultado_txt":"sucesso - cep completo","uf":"SP",)"
               R"("cidade":"S&atilde;o Paulo","bairro":"Indian&#243;polis","tipo_logradouro":"Pra&ccedil;a",)"
               R"("logradouro":"Jo&#xE3;o &amp; Maria &unknown;"})")
        << 200 << viaCepFound
        << QStringList{QStringLiteral(
               "Praça João & Maria &unknown;|Praça|João & Maria &unknown;||Indianópolis|São Paulo|SP")}
        << QStringList{rvRequest("04094050")};
    // Seven digits are too few, so nothing is asked and the result is empty, without an error.
    QTest::newRow("incomplete CEP: nothing is asked")
        << "04.094-05" << 200 << rvFound << 200 << viaCepFound << QStringList() << QStringList();
}

// Each row gets a fresh server, so requests() holds only that row's targets.
void TestCepClient::lookup()
{
    QFETCH(QString, cep);
    QFETCH(int, rvStatus);
    QFETCH(QByteArray, rvBody);
    QFETCH(int, viaCepStatus);
    QFETCH(QByteArray, viaCepBody);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, asked);

    LocalHttpServer server;
    QVERIFY(server.listening());
    server.route("/rv/", rvStatus, rvBody);
    server.route("/viacep/", viaCepStatus, viaCepBody);
    CepClient client(loopbackSettings(server));
    // Keeps the row where República Virtual never answers down to about one second.
    client.setTimeoutMs(1000);

    QList<CepAddress> found;
    // Every row here expects a result, possibly empty, so any AppError fails the row and shows its
    // message.
    try {
        found = client.lookup(cep);
    } catch (const AppError& error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(render(found), expected);
    // Checks which services were asked and in what order, not only what was found.
    QCOMPARE(server.requests(), asked);
}

// The expected message is a head line followed by one line per service, in the order the settings
// list them.
void TestCepClient::everyServiceFails_data()
{
    QTest::addColumn<int>("rvStatus");
    QTest::addColumn<QByteArray>("rvBody");
    QTest::addColumn<int>("viaCepStatus");
    QTest::addColumn<QByteArray>("viaCepBody");
    QTest::addColumn<QString>("message");

    // The CEP appears formatted as 01001-000, whatever punctuation the caller gave.
    const QString head = QStringLiteral("Não foi possível consultar o CEP 01001-000.\n");
    // Runs of whitespace in a reply are collapsed to single spaces: "<html><body>\n  <h1>" becomes
    // "<html><body> <h1>".
    QTest::newRow("HTTP errors carry the server's reply")
        << 500 << QByteArray("Internal Server Error") << 500
        << QByteArray("<html><body>\n  <h1>500</h1>  erro interno\n</body></html>")
        << head +
               "República Virtual: o servidor respondeu HTTP 500: Internal Server Error\n"
               "ViaCEP: o servidor respondeu HTTP 500: <html><body> <h1>500</h1> erro interno </body></html>";
    // An empty error body leaves just "HTTP <status>", with no colon after it.
    QTest::newRow("HTTP errors without a body")
        << 502 << QByteArray() << 400 << QByteArray()
        << head + "República Virtual: o servidor respondeu HTTP 502\nViaCEP: o servidor respondeu HTTP 400";
    // A 200 whose body is not JSON quotes that body, decoded from ISO-8859-1 here. An empty 200 is
    // reported as "resposta vazia".
    QTest::newRow("bodies that are not JSON")
        << 200 << QByteArray("<html>Servi\xe7o indispon\xedvel</html>") << 200 << QByteArray()
        << head + "República Virtual: resposta inesperada: <html>Serviço indisponível</html>\n"
                  "ViaCEP: resposta vazia";
    // Valid JSON still fails when it has an unknown resultado ("9") or is an array instead of an
    // object.
    QTest::newRow("JSON the services never send")
        << 200 << QByteArray(R"({"resultado":"9","uf":"SP","cidade":"X"})") << 200
        << QByteArray(R"(["01001-000"])")
        << head + "República Virtual: resposta inesperada: "
                  "{\"resultado\":\"9\",\"uf\":\"SP\",\"cidade\":\"X\"}\n"
                  "ViaCEP: resposta inesperada: [\"01001-000\"]";
    // 250 'x' characters are cut to the first 200 and followed by an ellipsis. A ViaCEP object
    // holding only "cep" counts as unexpected.
    QTest::newRow("a long reply is cut")
        << 500 << QByteArray(250, 'x') << 200 << QByteArray(R"({"cep":"01001-000"})")
        << head + "República Virtual: o servidor respondeu HTTP 500: " + QString(200, u'x') + u'…' +
               "\nViaCEP: resposta inesperada: {\"cep\":\"01001-000\"}";
}

void TestCepClient::everyServiceFails()
{
    QFETCH(int, rvStatus);
    QFETCH(QByteArray, rvBody);
    QFETCH(int, viaCepStatus);
    QFETCH(QByteArray, viaCepBody);
    QFETCH(QString, message);

    LocalHttpServer server;
    QVERIFY(server.listening());
    server.route("/rv/", rvStatus, rvBody);
    server.route("/viacep/", viaCepStatus, viaCepBody);
    // lookup is callable on a const client. No time limit is set because the server answers at
    // once.
    const CepClient client(loopbackSettings(server));

    try {
        const QList<CepAddress> found = client.lookup("01.001-000");
        QFAIL(qPrintable("no error; found: " + render(found).join(u'/')));
    } catch (const AppError& error) {
        QCOMPARE(error.message(), message);
    }
    // Both services are asked exactly once each before the error is thrown.
    QCOMPARE(server.requests(), (QStringList{rvRequest("01001000"), viaCepRequest("01001000")}));
}

// Both routes hold their connections, so each service runs into the time limit.
void TestCepClient::unansweredRequestsHitTheTimeLimit()
{
    LocalHttpServer server;
    QVERIFY(server.listening());
    server.route("/rv/", 0);
    server.route("/viacep/", 0);
    CepClient client(loopbackSettings(server));
    // Confirms the 10-second default before lowering it. The message then reports the 1000 ms
    // limit as "1 s".
    QCOMPARE(client.timeoutMs(), 10000);
    client.setTimeoutMs(1000);

    try {
        client.lookup("01001000");
        QFAIL("no error");
    } catch (const AppError& error) {
        // The text in brackets comes from the transport, so only its "timed out after N
        // milliseconds" part is pinned down.
        static const QRegularExpression expected(QStringLiteral(
            "^Não foi possível consultar o CEP 01001-000\\.\\n"
            "República Virtual: sem resposta em 1 s \\(.*timed out after \\d+ milliseconds.*\\)\\n"
            "ViaCEP: sem resposta em 1 s \\(.*timed out after \\d+ milliseconds.*\\)$"));
        QVERIFY2(expected.match(error.message()).hasMatch(), qPrintable(error.message()));
    }
}

// Here ViaCEP is listed first, and the message lines follow that configured order rather than a
// fixed one.
void TestCepClient::unreachableServicesCarryCurlsMessage()
{
    const quint16 port = closedPort();
    // Port 0 means the probe socket could not be bound.
    QVERIFY(port != 0);
    const CepClient client({{CepClient::Service::ViaCep, CepClient::Service::RepublicaVirtual},
                            QStringLiteral("http://127.0.0.1:%1/rv/{cep}").arg(port),
                            QStringLiteral("http://127.0.0.1:%1/viacep/{cep}").arg(port)});
    try {
        client.lookup("01001000");
        QFAIL("no error");
    } catch (const AppError& error) {
        const QRegularExpression expected(
            QStringLiteral("^Não foi possível consultar o CEP 01001-000\\.\\n"
                           "ViaCEP: falha na comunicação \\(.*127\\.0\\.0\\.1 port %1.*\\)\\n"
                           "República Virtual: falha na comunicação \\(.*127\\.0\\.0\\.1 port %1.*\\)$")
                .arg(port));
        QVERIFY2(expected.match(error.message()).hasMatch(), qPrintable(error.message()));
    }
}

// Eight std::threads share one const client. Each writes only its own slots in results and errors,
// so no lock is needed.
void TestCepClient::concurrentLookupsOnWorkerThreads()
{
    LocalHttpServer server;
    QVERIFY(server.listening());
    server.route("/rv/", 200, rvNotFound);
    server.route("/viacep/", 200, viaCepFound);
    const CepClient client(loopbackSettings(server));

    std::vector<QStringList> results(8);
    std::vector<QString> errors(results.size());
    std::vector<std::thread> workers;
    for (size_t i = 0; i < results.size(); ++i) {
        workers.emplace_back([&, i] {
            try {
                // With República Virtual answering "0", every look-up has to reach ViaCEP for the
                // address.
                results[i] = render(client.lookup(QStringLiteral("01001-000")));
            } catch (const AppError& error) {
                errors[i] = error.message();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    for (size_t i = 0; i < results.size(); ++i) {
        QCOMPARE(errors[i], QString());
        QCOMPARE(results[i],
                 QStringList{QStringLiteral("Praça da Sé||Praça da Sé|lado ímpar|Sé|São Paulo|SP")});
    }
    // Two requests per look-up: 2 × 8 = 16.
    QCOMPARE(server.requests().size(), qsizetype(2 * results.size()));
}

// Service names are compared as CepClient::serviceName gives them.
void TestCepClient::readSettings_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<QString>("republicaVirtualUrl");
    QTest::addColumn<QString>("viaCepUrl");

    const QString rvDefault =
        QStringLiteral("http://cep.republicavirtual.com.br/web_cep.php?cep={cep}&formato=json");
    const QString viaDefault = QStringLiteral("https://viacep.com.br/ws/{cep}/json/");
    const QStringList defaultOrder{QStringLiteral("República Virtual"), QStringLiteral("ViaCEP")};

    QTest::newRow("no settings file") << false << QByteArray() << defaultOrder << rvDefault << viaDefault;
    // A file without a [CEP] section leaves every default in place.
    QTest::newRow("no CEP section") << true << QByteArray("[Hambiente]\r\nLOGO=C:\\Quelvaris\\logo.jpg\r\n")
                                    << defaultOrder << rvDefault << viaDefault;
    // Empty values, and one holding only a blank, fall back to the defaults.
    QTest::newRow("empty keys keep the defaults")
        << true << QByteArray("[CEP]\r\nServicos=\r\nRepublicaVirtualURL=\r\nViaCepURL= \r\n") << defaultOrder
        << rvDefault << viaDefault;
    // Section and key names match in any case, and the blanks around the names and commas are
    // trimmed. The URLs are kept as written, including the {CEP} spelling.
    QTest::newRow("order swapped, own addresses, any case and blanks")
        << true
        << QByteArray("[Hambiente]\r\nLOGO=x.jpg\r\n[cep]\r\nservicos = ViaCEP , RepublicaVirtual\r\n"
                      "ViaCepURL=http://127.0.0.1:8080/ws/{CEP}/json/\r\n"
                      "RepublicaVirtualURL=http://127.0.0.1:8081/cep.php?cep={cep}&formato=json\r\n")
        << QStringList{QStringLiteral("ViaCEP"), QStringLiteral("República Virtual")}
        << QStringLiteral("http://127.0.0.1:8081/cep.php?cep={cep}&formato=json")
        << QStringLiteral("http://127.0.0.1:8080/ws/{CEP}/json/");
    // Empty items are skipped and a repeated name counts once. República Virtual is left out
    // because it is not listed, yet its URL still takes its default.
    QTest::newRow("one service, named twice")
        << true << QByteArray("[CEP]\nServicos=viacep,,viacep\n") << QStringList{QStringLiteral("ViaCEP")}
        << rvDefault << viaDefault;
}

void TestCepClient::readSettings()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, services);
    QFETCH(QString, republicaVirtualUrl);
    QFETCH(QString, viaCepUrl);

    TestSupport::Workspace workspace;
    // The file is written only for rows that say it exists, so the first row reads a missing file.
    if (fileExists)
        writeIni(ini);

    const CepClient::Settings settings = CepClient::readSettings(Paths::iniFile());
    QStringList names;
    for (const CepClient::Service service : settings.services)
        names.append(CepClient::serviceName(service));
    QCOMPARE(names, services);
    QCOMPARE(settings.republicaVirtualUrl, republicaVirtualUrl);
    QCOMPARE(settings.viaCepUrl, viaCepUrl);
}

// %1 is filled with the INI file's path in native separators.
void TestCepClient::invalidSettingsAreRefused_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown service")
        << QByteArray("[CEP]\r\nServicos=viacep,correios\r\n")
        << QStringLiteral("Configuração de CEP inválida em %1: serviço desconhecido \"correios\" na chave "
                          "Servicos da seção [CEP] (use republicavirtual e viacep).");
    QTest::newRow("address without the CEP's place")
        << QByteArray("[CEP]\r\nViaCepURL=https://viacep.com.br/ws/json/\r\n")
        << QStringLiteral("Configuração de CEP inválida em %1: a chave ViaCepURL da seção [CEP] não contém "
                          "{cep}, o lugar dos dígitos do CEP (\"https://viacep.com.br/ws/json/\").");
}

void TestCepClient::invalidSettingsAreRefused()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, message);

    TestSupport::Workspace workspace;
    writeIni(ini);
    try {
        // A default-built client reads the INI file itself, and lookup is where the invalid
        // setting surfaces as an AppError.
        CepClient().lookup("01001000");
        QFAIL("no error");
    } catch (const AppError& error) {
        QCOMPARE(error.message(), message.arg(QDir::toNativeSeparators(Paths::iniFile())));
    }
}

// ViaCEP is listed first and answers erro true, so República Virtual is asked second and supplies
// the address.
void TestCepClient::lookupFollowsTheIniFile()
{
    TestSupport::Workspace workspace;
    LocalHttpServer server;
    QVERIFY(server.listening());
    server.route("/rv/", 200, rvFound);
    server.route("/viacep/", 200, R"({"erro": true})");
    const QByteArray addresses = "RepublicaVirtualURL=" + server.url(rvPath).toUtf8() + "\r\nViaCepURL=" +
                                 server.url(viaCepPath).toUtf8().replace("{cep}", "{CEP}") + "\r\n";
    writeIni("[Hambiente]\r\nLOGO=logo.jpg\r\n[CEP]\r\nServicos=viacep,republicavirtual\r\n" + addresses);

    CepClient client;
    client.setTimeoutMs(1000);
    QCOMPARE(render(client.lookup("04094-050")),
             QStringList{QStringLiteral("Avenida Macuco|Avenida|Macuco||Indianópolis|São Paulo|SP")});
    QCOMPARE(server.requests(), (QStringList{viaCepRequest("04094050"), rvRequest("04094050")}));

    // The file is read at every look-up: dropping República Virtual applies at once.
    writeIni("[CEP]\r\nServicos=viacep\r\n" + addresses);
    // With only ViaCEP listed, its erro true now yields an empty result.
    QCOMPARE(render(client.lookup("04094-050")), QStringList());
    // mid(2) skips the two requests from the first look-up, leaving a single ViaCEP request.
    QCOMPARE(server.requests().mid(2), QStringList{viaCepRequest("04094050")});
}

// With wholeStreet false, the type and name are always joined by one space, even when either is
// empty. With it true, the name is the whole street.
void TestCepClient::endereco_data()
{
    QTest::addColumn<bool>("wholeStreet");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("logradouro");
    QTest::addColumn<QString>("endereco");

    QTest::newRow("type and name") << false << "Avenida"
                                   << "Macuco"
                                   << "Avenida Macuco";
    QTest::newRow("name without a type keeps the space") << false << ""
                                                         << "Macuco"
                                                         << " Macuco";
    QTest::newRow("city-wide CEP: a single space") << false << ""
                                                   << ""
                                                   << " ";
    QTest::newRow("ViaCEP: the street as it is") << true << ""
                                                 << "Praça da Sé"
                                                 << "Praça da Sé";
    QTest::newRow("ViaCEP without a street: empty") << true << ""
                                                    << ""
                                                    << "";
}

void TestCepClient::endereco()
{
    QFETCH(bool, wholeStreet);
    QFETCH(QString, tipo);
    QFETCH(QString, logradouro);
    QFETCH(QString, endereco);

    // The address is built by hand, so endereco() is tested apart from any look-up.
    CepAddress address;
    address.wholeStreet = wholeStreet;
    address.tipoLogradouro = tipo;
    address.logradouro = logradouro;
    QCOMPARE(address.endereco(), endereco);
}

// Runs the tests under a QCoreApplication with no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCepClient)
#include "tst_cepclient.moc"
