// libcurl and OpenSSL, loaded with the first CEP look-up or FTP transfer: the program starts
// without them and the TLS, LDAP and Kerberos libraries they bring.
#include "core/LazyLibrary.h"

// The type-checking macros of curl.h would stand in the way of defining the functions themselves.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdarg>

namespace {
// The library object is built on the first call of curl(), not at program start; its text says in
// Portuguese which features need the library.
LazyLibrary& curl()
{
    static LazyLibrary library("curl", 4, "a consulta de CEP e o envio de arquivos por FTP");
    return library;
}
// Being in an unnamed namespace, ssl() and crypto() are reached only through the certificate
// wrappers of this file, so neither object exists before one of those is called.
LazyLibrary& ssl()
{
    static LazyLibrary library("ssl", 3, "o envio de arquivos por FTPS");
    return library;
}
LazyLibrary& crypto()
{
    static LazyLibrary library("crypto", 3, "o envio de arquivos por FTPS");
    return library;
}
} // namespace

// Each entry gives the library that provides the symbol, its return type, its name, its parameter
// list and the names that pass those parameters on.
QUELVARIS_LAZY_FUNCTION(curl(), CURLcode, curl_global_init, (long flags), (flags))
QUELVARIS_LAZY_FUNCTION(curl(), CURL*, curl_easy_init, (), ())
QUELVARIS_LAZY_FUNCTION(curl(), CURLcode, curl_easy_perform, (CURL * handle), (handle))
QUELVARIS_LAZY_FUNCTION(curl(), void, curl_easy_cleanup, (CURL * handle), (handle))
QUELVARIS_LAZY_FUNCTION(curl(), const char*, curl_easy_strerror, (CURLcode code), (code))
QUELVARIS_LAZY_FUNCTION(curl(), curl_slist*, curl_slist_append, (curl_slist * list, const char* text),
                        (list, text))
QUELVARIS_LAZY_FUNCTION(curl(), void, curl_slist_free_all, (curl_slist * list), (list))

// The value's type follows from the option's number, as in curl itself.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    // Defining curl_easy_setopt under curl.h's own declaration makes the program's calls land
    // here; the real function is looked up by name on the first call and kept in this static
    // pointer of the same variadic type.
    static const auto real =
        reinterpret_cast<decltype(&curl_easy_setopt)>(curl().resolve("curl_easy_setopt"));
    va_list values;
    va_start(values, option);
    CURLcode result;
    // va_arg must read each value with the type the caller passed, so the option's number picks
    // that type by the ranges curl.h defines. For example, CURLOPT_URL (10002) lies between
    // CURLOPTTYPE_OBJECTPOINT and CURLOPTTYPE_FUNCTIONPOINT and is read as void*. A number below
    // CURLOPTTYPE_OBJECTPOINT is read as long, so callers must pass a long there, not an int.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real(handle, option, va_arg(values, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = real(handle, option, va_arg(values, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = real(handle, option, va_arg(values, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = real(handle, option, va_arg(values, curl_off_t));
    else
        result = real(handle, option, va_arg(values, void*));
    va_end(values);
    return result;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    // Every CURLINFO value comes back through a pointer the caller supplies, so one void* is read
    // and passed on, whatever the info number is.
    static const auto real =
        reinterpret_cast<decltype(&curl_easy_getinfo)>(curl().resolve("curl_easy_getinfo"));
    va_list values;
    va_start(values, info);
    const CURLcode result = real(handle, info, va_arg(values, void*));
    va_end(values);
    return result;
}

// The verify functions come from the ssl library and the X509 and digest ones from crypto, each
// through its own LazyLibrary object.
QUELVARIS_LAZY_FUNCTION(ssl(), void, SSL_CTX_set_verify, (SSL_CTX * ctx, int mode, SSL_verify_cb callback),
                        (ctx, mode, callback))
QUELVARIS_LAZY_FUNCTION(ssl(), void, SSL_CTX_set_cert_verify_callback,
                        (SSL_CTX * ctx, int (*callback)(X509_STORE_CTX*, void*), void* arg),
                        (ctx, callback, arg))

QUELVARIS_LAZY_FUNCTION(crypto(), const EVP_MD*, EVP_sha256, (), ())
QUELVARIS_LAZY_FUNCTION(crypto(), int, X509_digest,
                        (const X509* data, const EVP_MD* type, unsigned char* md, unsigned int* len),
                        (data, type, md, len))
QUELVARIS_LAZY_FUNCTION(crypto(), X509*, X509_STORE_CTX_get0_cert, (const X509_STORE_CTX* ctx), (ctx))
QUELVARIS_LAZY_FUNCTION(crypto(), X509_VERIFY_PARAM*, X509_STORE_CTX_get0_param, (const X509_STORE_CTX* ctx),
                        (ctx))
QUELVARIS_LAZY_FUNCTION(crypto(), X509_STORE*, X509_STORE_CTX_get0_store, (const X509_STORE_CTX* ctx), (ctx))
QUELVARIS_LAZY_FUNCTION(crypto(), void, X509_STORE_CTX_set_error, (X509_STORE_CTX * ctx, int error),
                        (ctx, error))
QUELVARIS_LAZY_FUNCTION(crypto(), int, X509_STORE_load_file, (X509_STORE * store, const char* file),
                        (store, file))
QUELVARIS_LAZY_FUNCTION(crypto(), int, X509_STORE_set_default_paths, (X509_STORE * store), (store))
QUELVARIS_LAZY_FUNCTION(crypto(), int, X509_VERIFY_PARAM_set1_host,
                        (X509_VERIFY_PARAM * param, const char* name, size_t length), (param, name, length))
QUELVARIS_LAZY_FUNCTION(crypto(), int, X509_VERIFY_PARAM_set1_ip_asc,
                        (X509_VERIFY_PARAM * param, const char* ip), (param, ip))
QUELVARIS_LAZY_FUNCTION(crypto(), int, X509_verify_cert, (X509_STORE_CTX * ctx), (ctx))
