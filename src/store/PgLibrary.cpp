// libpq, loaded when a store on a PostgreSQL server is first opened: a program working on its
// SQLite file never loads it nor the Kerberos, LDAP and TLS libraries it brings.
#include "core/LazyLibrary.h"

#include <libpq-fe.h>

namespace {
// One LazyLibrary object lives in this function-local static, built on the first call to pq() and
// shared by every wrapper below, so all the libpq functions resolve through the same library.
LazyLibrary& pq()
{
    // The arguments go to LazyLibrary as they stand; nothing else in this file reads them.
    static LazyLibrary library("pq", 5, "o banco de dados no servidor PostgreSQL");
    return library;
}
} // namespace

// Each entry gives a libpq function's return type, its parameter list, and the same names again as
// the arguments passed on. The types must agree with libpq-fe.h, included above. PGconn and
// PGresult are libpq's names for the pg_conn and pg_result structs that PgEngine.h only
// forward-declares, so code that includes the engine's header needs no libpq header.
QUELVARIS_LAZY_FUNCTION(pq(), PGconn*, PQconnectdbParams,
                        (const char* const* keywords, const char* const* values, int expand_dbname),
                        (keywords, values, expand_dbname))
QUELVARIS_LAZY_FUNCTION(pq(), int, PQconnectionNeedsPassword, (const PGconn* conn), (conn))
QUELVARIS_LAZY_FUNCTION(pq(), int, PQconnectionUsedPassword, (const PGconn* conn), (conn))
QUELVARIS_LAZY_FUNCTION(pq(), ConnStatusType, PQstatus, (const PGconn* conn), (conn))
QUELVARIS_LAZY_FUNCTION(pq(), char*, PQerrorMessage, (const PGconn* conn), (conn))
QUELVARIS_LAZY_FUNCTION(pq(), int, PQserverVersion, (const PGconn* conn), (conn))
QUELVARIS_LAZY_FUNCTION(pq(), PQnoticeProcessor, PQsetNoticeProcessor,
                        (PGconn * conn, PQnoticeProcessor proc, void* arg), (conn, proc, arg))
QUELVARIS_LAZY_FUNCTION(pq(), void, PQreset, (PGconn * conn), (conn))
QUELVARIS_LAZY_FUNCTION(pq(), void, PQfinish, (PGconn * conn), (conn))
QUELVARIS_LAZY_FUNCTION(pq(), PGresult*, PQexec, (PGconn * conn, const char* query), (conn, query))
QUELVARIS_LAZY_FUNCTION(pq(), PGresult*, PQexecParams,
                        (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
                         const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                         int resultFormat),
                        (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                         resultFormat))
QUELVARIS_LAZY_FUNCTION(pq(), PGresult*, PQprepare,
                        (PGconn * conn, const char* stmtName, const char* query, int nParams,
                         const Oid* paramTypes),
                        (conn, stmtName, query, nParams, paramTypes))
QUELVARIS_LAZY_FUNCTION(pq(), PGresult*, PQdescribePrepared, (PGconn * conn, const char* stmt), (conn, stmt))
QUELVARIS_LAZY_FUNCTION(pq(), ExecStatusType, PQresultStatus, (const PGresult* res), (res))
QUELVARIS_LAZY_FUNCTION(pq(), char*, PQresultErrorMessage, (const PGresult* res), (res))
QUELVARIS_LAZY_FUNCTION(pq(), char*, PQresultErrorField, (const PGresult* res, int fieldcode),
                        (res, fieldcode))
QUELVARIS_LAZY_FUNCTION(pq(), int, PQntuples, (const PGresult* res), (res))
QUELVARIS_LAZY_FUNCTION(pq(), int, PQnfields, (const PGresult* res), (res))
QUELVARIS_LAZY_FUNCTION(pq(), char*, PQfname, (const PGresult* res, int field_num), (res, field_num))
QUELVARIS_LAZY_FUNCTION(pq(), Oid, PQftable, (const PGresult* res, int field_num), (res, field_num))
QUELVARIS_LAZY_FUNCTION(pq(), int, PQftablecol, (const PGresult* res, int field_num), (res, field_num))
QUELVARIS_LAZY_FUNCTION(pq(), char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num),
                        (res, tup_num, field_num))
QUELVARIS_LAZY_FUNCTION(pq(), int, PQgetlength, (const PGresult* res, int tup_num, int field_num),
                        (res, tup_num, field_num))
QUELVARIS_LAZY_FUNCTION(pq(), int, PQgetisnull, (const PGresult* res, int tup_num, int field_num),
                        (res, tup_num, field_num))
QUELVARIS_LAZY_FUNCTION(pq(), char*, PQcmdStatus, (PGresult * res), (res))
QUELVARIS_LAZY_FUNCTION(pq(), char*, PQcmdTuples, (PGresult * res), (res))
QUELVARIS_LAZY_FUNCTION(pq(), void, PQclear, (PGresult * res), (res))
QUELVARIS_LAZY_FUNCTION(pq(), int, PQsendQueryParams,
                        (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
                         const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                         int resultFormat),
                        (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                         resultFormat))
QUELVARIS_LAZY_FUNCTION(pq(), int, PQsetSingleRowMode, (PGconn * conn), (conn))
QUELVARIS_LAZY_FUNCTION(pq(), PGresult*, PQgetResult, (PGconn * conn), (conn))
// The tests' own connections beside the program's.
QUELVARIS_LAZY_FUNCTION(pq(), PGconn*, PQconnectdb, (const char* conninfo), (conninfo))
