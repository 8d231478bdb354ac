#pragma once

#include <QLibrary>
#include <QMutex>
#include <QString>

// A system library loaded the first time one of its functions is called rather than when the
// program starts. The network, server, spreadsheet and zip libraries bring some thirty others with
// them (Kerberos, LDAP, TLS...); linked at start, their loading and symbol binding kept the main
// window from showing for longer than the window itself takes to build.
//
// The library's own header declares its functions; a source file defines each one it uses with
// QUELVARIS_LAZY_FUNCTION, which looks the real function up once and calls it.
class LazyLibrary
{
public:
    // name and version as QLibrary takes them ("curl", 4 is libcurl.so.4); purpose completes
    // "necessária para ..." in the message shown when the library cannot be loaded.
    LazyLibrary(const char* name, int version, const char* purpose);

    // The function's address. Throws AppError, in Portuguese with the loader's own text after it,
    // when the library or the function is missing.
    QFunctionPointer resolve(const char* symbol);

private:
    QMutex m_mutex;
    QLibrary m_library;
    QString m_fileName; // as the user would look for it: libcurl.so.4
    const char* m_purpose;
};

// Defines the library function `name` (declared by the library's header) as a call of the real
// one, looked up on the first call. params is the parameter list, args the same names in a call.
#define QUELVARIS_LAZY_FUNCTION(library, ret, name, params, args)                                            \
    ret name params                                                                                          \
    {                                                                                                        \
        static const auto real = reinterpret_cast<decltype(&name)>((library).resolve(#name));                \
        return real args;                                                                                    \
    }
