/*
 * Looks up a Brazilian postal code (CEP) over HTTP with libcurl, asking the configured services
 * one after another. lookup keeps only the CEP's digits, takes the fixed settings or reads them
 * from the ini file at each call, puts the digits into each service's URL and passes it to ask.
 * ask fetches the answer, turns transport, size and HTTP failures into a Failed outcome, parses
 * the JSON and hands the object to that service's reader, which fills a CepAddress through field.
 * The first Found ends the search; a NotFound makes an empty result unless another service finds
 * the CEP; lookup throws only when every service asked has failed.
 */
#include "net/CepClient.h"

#include "core/AppError.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Text.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace {

const QString kPlaceholder = QStringLiteral("{cep}");
// collect cuts the transfer once the body would pass 1 MiB, and ask reports that as "resposta
// maior que 1024 KiB".
constexpr qsizetype kMaxBody = 1024 * 1024; // a CEP answer is a few hundred bytes
constexpr qsizetype kSnippetLength = 200;

// curl_global_init is not safe to race, and curl_easy_init would call it implicitly.
void initCurlOnce()
{
    // The result is static, so every later call sees a failed first initialisation and throws
    // again instead of retrying.
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK)
        throw AppError(QStringLiteral("Não foi possível iniciar a biblioteca de rede (libcurl): %1")
                           .arg(QString::fromUtf8(curl_easy_strerror(result))));
}

// Everything fetch learned: curl's code and message, the HTTP status (0 when no response arrived)
// and whether collect refused the body.
struct Response
{
    CURLcode code = CURLE_OK;
    QString curlMessage;
    long status = 0;
    QByteArray body;
    bool tooLarge = false;
};

// curl's write callback. Example: with 1,048,000 bytes held and 1,000 more arriving, 1,049,000 is
// over 1,048,576, so tooLarge is set and the chunk is dropped.
size_t collect(char* data, size_t size, size_t count, void* userData)
{
    auto* response = static_cast<Response*>(userData);
    const size_t n = size * count;
    if (response->body.size() + qsizetype(n) > kMaxBody) {
        response->tooLarge = true;
        return 0; // makes curl stop with CURLE_WRITE_ERROR
    }
    response->body.append(data, qsizetype(n));
    return n;
}

// Throws only when libcurl or a handle cannot be set up; a network failure comes back in
// Response.code. The unique_ptr frees the handle on every path.
Response fetch(const QString& url, int timeoutMs)
{
    initCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle)
        throw AppError(QStringLiteral("Não foi possível iniciar uma requisição HTTP (libcurl)."));
    CURL* h = handle.get();

    Response response;
    // Zeroed so an empty string means curl wrote no detail; the buffer must outlive
    // curl_easy_perform.
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    // Signals cannot be used for timeouts on a worker thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The same limit bounds the whole request and the connection phase alone.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    // The look-up has always gone out directly; an empty proxy also ignores http_proxy variables.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // Redirects are followed up to five times and, like the first request, only over http or
    // https.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Quelvaris");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);

    response.code = curl_easy_perform(h);
    if (response.code != CURLE_OK) {
        // curl's own detail is preferred; the generic text for the code is the fallback.
        const QString detail = QString::fromUtf8(error).trimmed();
        response.curlMessage =
            detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(response.code)) : detail;
    }
    // Read even after a failure; the status stays 0 when no response came.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

// The services answer in UTF-8, but República Virtual has been seen answering in ISO-8859-1.
// Latin-1 text with accents is practically never valid UTF-8, so the bytes decide.
QString decodeBody(const QByteArray& body)
{
    return Text::decode(body);
}

// Names of the ISO-8859-1 characters 160 to 255, in order.
constexpr std::array<const char*, 96> kLatin1Entities = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Entities outside the Latin-1 table, plus the ASCII ones.
struct NamedEntity
{
    const char* name;
    char32_t codePoint;
};

constexpr std::array<NamedEntity, 14> kOtherEntities = {{{"amp", U'&'},
                                                         {"lt", U'<'},
                                                         {"gt", U'>'},
                                                         {"quot", U'"'},
                                                         {"apos", U'\''},
                                                         {"ndash", U'\u2013'},
                                                         {"mdash", U'\u2014'},
                                                         {"lsquo", U'\u2018'},
                                                         {"rsquo", U'\u2019'},
                                                         {"sbquo", U'\u201A'},
                                                         {"ldquo", U'\u201C'},
                                                         {"rdquo", U'\u201D'},
                                                         {"hellip", U'\u2026'},
                                                         {"euro", U'\u20AC'}}};

// Takes the name between '&' and ';'. "#227" and "#xE3" both give 227; an empty number, zero, a
// value above 0x10FFFF or a surrogate is refused. Names compare case-sensitively, so "Atilde" and
// "atilde" differ.
std::optional<char32_t> entityCodePoint(QStringView name)
{
    if (name.startsWith(u'#')) {
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const QStringView digits = name.mid(hex ? 2 : 1);
        if (digits.isEmpty())
            return std::nullopt;
        // Only plain digits (and hex letters in hex form) pass, so anything else leaves the entity
        // as text rather than relying on toUInt's parsing.
        for (QChar c : digits) {
            if (!(c.isDigit() || (hex && QStringLiteral("abcdefABCDEF").contains(c))))
                return std::nullopt;
        }
        bool ok = false;
        const uint value = digits.toUInt(&ok, hex ? 16 : 10);
        if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return std::nullopt;
        return char32_t(value);
    }
    // The index is the offset from 160: "atilde" sits at index 67, giving 227 (ã).
    for (size_t i = 0; i < kLatin1Entities.size(); ++i) {
        if (name == QLatin1StringView(kLatin1Entities[i]))
            return char32_t(160 + i);
    }
    for (const NamedEntity& entity : kOtherEntities) {
        if (name == QLatin1StringView(entity.name))
            return entity.codePoint;
    }
    return std::nullopt;
}

// Services behind some gateways send "S&atilde;o Paulo"; an unknown entity stays as it is.
QString decodeEntities(const QString& text)
{
    // Text with no '&' is returned unchanged.
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'&') {
            // The name must be non-empty and the ';' at most 12 characters after the '&'.
            // "&atilde;" at i = 0 has its ';' at 7, so the name is the 6 characters between. A
            // lone "&" or an unknown name copies only the '&', and scanning goes on from the next
            // character.
            const qsizetype semicolon = text.indexOf(u';', i + 1);
            if (semicolon > i + 1 && semicolon - i <= 12) {
                if (const auto codePoint = entityCodePoint(QStringView(text).mid(i + 1, semicolon - i - 1))) {
                    // fromUcs4 turns a code point above U+FFFF into a surrogate pair.
                    out += QString::fromUcs4(&*codePoint, 1);
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

// A key that is missing or not a string gives an empty field; entities are decoded before
// trimming.
QString field(const QJsonObject& object, const QString& key)
{
    return decodeEntities(object.value(key).toString()).trimmed();
}

QString snippet(const QByteArray& body)
{
    // simplified() puts a multi-line body on one line; past 200 characters the text is cut and an
    // ellipsis is added.
    QString text = decodeBody(body).simplified();
    if (text.size() > kSnippetLength)
        text = text.left(kSnippetLength) + u'…';
    return text;
}

QString unexpectedAnswer(const QByteArray& body)
{
    const QString text = snippet(body);
    return text.isEmpty() ? QStringLiteral("resposta vazia") : QStringLiteral("resposta inesperada: ") + text;
}

// 10000 gives "10 s"; 2500 gives "2500 ms".
QString durationText(int ms)
{
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

// Found carries the addresses and Failed the reason; NotFound carries neither.
struct Outcome
{
    enum Kind
    {
        Found,
        NotFound,
        Failed
    };
    Kind kind;
    QList<CepAddress> addresses;
    QString failure;
};

Outcome failed(const QString& why)
{
    return {Outcome::Failed, {}, why};
}

// resultado "1": street-level CEP; "2": a city with a single CEP (only uf and cidade filled);
// "0": not found or service down, which the service does not tell apart.
Outcome readRepublicaVirtual(const QJsonObject& answer, const QByteArray& body)
{
    // resultado may arrive as "1" or as 1. A non-integral number becomes -1, and any other type
    // leaves code empty; both end as an unexpected answer.
    const QJsonValue resultado = answer.value(QStringLiteral("resultado"));
    QString code;
    if (resultado.isString())
        code = resultado.toString().trimmed();
    else if (resultado.isDouble())
        code = QString::number(resultado.toInt(-1));
    if (code == u"0")
        return {Outcome::NotFound, {}, {}};
    // Only codes 1 and 2 with string uf and cidade are accepted; anything else shows a snippet of
    // the body.
    if ((code != u"1" && code != u"2") || !answer.value(QStringLiteral("uf")).isString() ||
        !answer.value(QStringLiteral("cidade")).isString())
        return failed(unexpectedAnswer(body));

    CepAddress address;
    address.tipoLogradouro = field(answer, QStringLiteral("tipo_logradouro"));
    address.logradouro = field(answer, QStringLiteral("logradouro"));
    address.bairro = field(answer, QStringLiteral("bairro"));
    address.cidade = field(answer, QStringLiteral("cidade"));
    address.uf = field(answer, QStringLiteral("uf"));
    return {Outcome::Found, {address}, {}};
}

// An unknown CEP answers {"erro": true}, sometimes with the string "true".
Outcome readViaCep(const QJsonObject& answer, const QByteArray& body)
{
    const QJsonValue erro = answer.value(QStringLiteral("erro"));
    // Either the boolean true or the string "true" in any case counts as not found.
    if (erro.toBool() || erro.toString().trimmed().compare(u"true", Qt::CaseInsensitive) == 0)
        return {Outcome::NotFound, {}, {}};
    if (!answer.value(QStringLiteral("uf")).isString() ||
        !answer.value(QStringLiteral("localidade")).isString())
        return failed(unexpectedAnswer(body));

    CepAddress address;
    // Makes endereco() return logradouro alone, because ViaCEP sends no separate street type.
    address.wholeStreet = true;
    address.logradouro = field(answer, QStringLiteral("logradouro"));
    address.complemento = field(answer, QStringLiteral("complemento"));
    address.bairro = field(answer, QStringLiteral("bairro"));
    address.cidade = field(answer, QStringLiteral("localidade"));
    address.uf = field(answer, QStringLiteral("uf"));
    return {Outcome::Found, {address}, {}};
}

Outcome ask(CepClient::Service service, const QString& url, int timeoutMs)
{
    const Response response = fetch(url, timeoutMs);
    // Checked before the curl code, because collect's refusal also ends the transfer with an error
    // code.
    if (response.tooLarge)
        return failed(QStringLiteral("resposta maior que %1 KiB").arg(kMaxBody / 1024));
    if (response.code == CURLE_OPERATION_TIMEDOUT)
        return failed(
            QStringLiteral("sem resposta em %1 (%2)").arg(durationText(timeoutMs), response.curlMessage));
    if (response.code != CURLE_OK)
        return failed(QStringLiteral("falha na comunicação (%1)").arg(response.curlMessage));
    // Any status outside 2xx fails, with a snippet of the body when there is one.
    if (response.status < 200 || response.status > 299) {
        const QString text = snippet(response.body);
        return failed(QStringLiteral("o servidor respondeu HTTP %1").arg(response.status) +
                      (text.isEmpty() ? QString() : QStringLiteral(": ") + text));
    }

    QJsonParseError error;
    // The body is decoded and re-encoded as UTF-8, so a Latin-1 answer still parses. A parse error
    // or a top-level value that is not an object fails.
    const QJsonDocument document = QJsonDocument::fromJson(decodeBody(response.body).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return failed(unexpectedAnswer(response.body));
    // Any service other than República Virtual is read as ViaCEP.
    return service == CepClient::Service::RepublicaVirtual
               ? readRepublicaVirtual(document.object(), response.body)
               : readViaCep(document.object(), response.body);
}

// An empty key gives the fallback; a set value must contain {cep} in any case, or the whole lookup
// stops with AppError.
QString urlSetting(const QString& iniPath, const QString& key, const QString& fallback)
{
    const QString value = IniFile::read(iniPath, QStringLiteral("CEP"), key).trimmed();
    if (value.isEmpty())
        return fallback;
    if (!value.contains(kPlaceholder, Qt::CaseInsensitive))
        throw AppError(QStringLiteral("Configuração de CEP inválida em %1: a chave %2 da seção [CEP] não "
                                      "contém {cep}, o lugar dos dígitos do CEP (\"%3\").")
                           .arg(QDir::toNativeSeparators(iniPath), key, value));
    return value;
}

} // namespace

QString CepAddress::endereco() const
{
    if (wholeStreet)
        return logradouro;
    return tipoLogradouro + u' ' + logradouro;
}

CepClient::CepClient() = default;

// With fixed settings, lookup never reads the ini file.
CepClient::CepClient(const Settings& settings) : m_settings(settings)
{}

CepClient::Settings CepClient::defaultSettings()
{
    return {{Service::RepublicaVirtual, Service::ViaCep},
            QStringLiteral("http://cep.republicavirtual.com.br/web_cep.php?cep={cep}&formato=json"),
            QStringLiteral("https://viacep.com.br/ws/{cep}/json/")};
}

CepClient::Settings CepClient::readSettings(const QString& iniPath)
{
    Settings settings = defaultSettings();
    const QString list = IniFile::read(iniPath, QStringLiteral("CEP"), QStringLiteral("Servicos"));
    QList<Service> services;
    // Empty items are skipped and repeats are kept once, in first order: "viacep,
    // ViaCEP,republicavirtual" gives ViaCep then RepublicaVirtual. A missing or empty key keeps
    // the default order.
    for (const QString& item : list.split(u',')) {
        const QString name = item.trimmed();
        if (name.isEmpty())
            continue;
        Service service;
        if (name.compare(u"republicavirtual", Qt::CaseInsensitive) == 0)
            service = Service::RepublicaVirtual;
        else if (name.compare(u"viacep", Qt::CaseInsensitive) == 0)
            service = Service::ViaCep;
        else
            throw AppError(
                QStringLiteral("Configuração de CEP inválida em %1: serviço desconhecido \"%2\" na "
                               "chave Servicos da seção [CEP] (use republicavirtual e viacep).")
                    .arg(QDir::toNativeSeparators(iniPath), name));
        if (!services.contains(service))
            services.append(service);
    }
    if (!services.isEmpty())
        settings.services = services;
    settings.republicaVirtualUrl =
        urlSetting(iniPath, QStringLiteral("RepublicaVirtualURL"), settings.republicaVirtualUrl);
    settings.viaCepUrl = urlSetting(iniPath, QStringLiteral("ViaCepURL"), settings.viaCepUrl);
    return settings;
}

// A value outside the enum gives an empty name.
QString CepClient::serviceName(Service service)
{
    switch (service) {
    case Service::RepublicaVirtual:
        return QStringLiteral("República Virtual");
    case Service::ViaCep:
        return QStringLiteral("ViaCEP");
    }
    return QString();
}

QList<CepAddress> CepClient::lookup(const QString& cep) const
{
    // "12.345-678" gives "12345678".
    QString digits;
    for (QChar c : cep) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    // No service knows a CEP of another length; República Virtual answers "0" to it anyway.
    if (digits.size() != 8)
        return {};

    // Read again at each call, so a bad ini file throws AppError before any request is made.
    const Settings settings = m_settings ? *m_settings : readSettings(Paths::iniFile());
    QStringList failures;
    bool answered = false;
    for (const Service service : settings.services) {
        QString url =
            service == Service::RepublicaVirtual ? settings.republicaVirtualUrl : settings.viaCepUrl;
        // Every occurrence of the placeholder is replaced, in any case.
        url.replace(kPlaceholder, digits, Qt::CaseInsensitive);
        // An AppError from starting libcurl propagates at once, skipping the remaining services.
        const Outcome outcome = ask(service, url, m_timeoutMs);
        switch (outcome.kind) {
        case Outcome::Found:
            // The first service that finds the CEP ends the search; later ones are not asked.
            return outcome.addresses;
        case Outcome::NotFound:
            answered = true;
            break;
        case Outcome::Failed:
            failures.append(serviceName(service) + QStringLiteral(": ") + outcome.failure);
            break;
        }
    }
    // One service saying "not found" is an answer; only when none could answer is it an error.
    if (answered || failures.isEmpty())
        return {};
    // 12345678 is shown as "12345-678", followed by one line per failed service.
    throw AppError(
        QStringLiteral("Não foi possível consultar o CEP %1-%2.\n").arg(digits.left(5), digits.mid(5)) +
        failures.join(u'\n'));
}
