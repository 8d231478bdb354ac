#pragma once

#include <QList>
#include <QString>

#include <optional>

// One address a CEP service gave for a postal code. República Virtual sends the street type
// apart from the street name; ViaCEP sends the whole street in `logradouro` and no type.
struct CepAddress
{
    QString tipoLogradouro;
    QString logradouro;
    QString complemento;
    QString bairro;
    QString cidade; // República Virtual's `cidade`, ViaCEP's `localidade`
    QString uf;
    // ViaCEP: `logradouro` already carries the street type, so it is the whole street.
    bool wholeStreet = false;

    // The drawee's ENDERECO. República Virtual: type, one space, name, untrimmed (an answer
    // without either still gives the single space the drawee window has always stored). ViaCEP:
    // its `logradouro` as it is.
    QString endereco() const;

    bool operator==(const CepAddress&) const = default;
};

// Asks the postal-code web services for the addresses of a CEP, one service after another until
// one knows it. lookup() blocks, so the window calls it from a worker thread; it keeps no state
// between calls and may run on several threads at once (configure the client before that).
//
// Settings, section [CEP] of Quelvaris.ini (every key optional):
//   Servicos=republicavirtual,viacep
//       the services to ask, in this order (names in any case, separated by commas)
//   RepublicaVirtualURL=http://cep.republicavirtual.com.br/web_cep.php?cep={cep}&formato=json
//   ViaCepURL=https://viacep.com.br/ws/{cep}/json/
//       the request address; {cep} is replaced by the CEP's eight digits
// A missing or empty key takes the default shown above.
//
// Result: the addresses found by the first service that knows the CEP; an empty list when no
// service knows it (including a CEP that does not have 8 digits, which is never sent). Throws
// AppError, naming each service and what went wrong, when every service failed, and when the
// settings name an unknown service or a URL without {cep}.
class CepClient
{
public:
    enum class Service
    {
        RepublicaVirtual,
        ViaCep
    };

    struct Settings
    {
        QList<Service> services;
        QString republicaVirtualUrl;
        QString viaCepUrl;
        bool operator==(const Settings&) const = default;
    };

    static constexpr int DefaultTimeoutMs = 10000;

    // Reads the settings from Paths::iniFile() at every lookup, so an edited file applies at once.
    CepClient();
    // Fixed settings (tests, or a caller that has read them already).
    explicit CepClient(const Settings& settings);

    static Settings defaultSettings();
    // Reads section [CEP] of the given ini file; throws AppError on an unknown service name or a
    // URL without the {cep} placeholder.
    static Settings readSettings(const QString& iniPath);
    static QString serviceName(Service service); // "República Virtual", "ViaCEP"

    // Limit for each request as a whole (connection, redirects and answer).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    // `cep` may carry punctuation ("12.345-678"): only its digits are sent.
    QList<CepAddress> lookup(const QString& cep) const;

private:
    std::optional<Settings> m_settings;
    int m_timeoutMs = DefaultTimeoutMs;
};
