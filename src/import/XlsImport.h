#pragma once

#include <QString>

// What an import brought in: rows per table, and the workbook's file name for the message.
struct XlsImportResult
{
    QString workbook;
    int parametros = 0;
    int sacados = 0;
    int titulos = 0;
    int remessas = 0;
};

// Brings a workbook kept by earlier versions of the program (Quelvaris.xls, Excel 97-2003, one sheet
// per table with the column names in the first row) into a new store. The workbook is only read.
namespace XlsImport {

// True when the working folder holds Quelvaris.xls and no Quelvaris.db, and the store is that file
// (not a server named in [Banco]).
bool needed();

// Builds the store at dbPath from the workbook in one transaction, in a temporary file beside
// dbPath that is renamed into place only when complete. On any failure nothing is left at dbPath
// and AppError tells the workbook, or the sheet and row ("Planilha TITULO, linha 12: ...").
XlsImportResult importWorkbook(const QString& xlsPath, const QString& dbPath);

// "Planilha Quelvaris.xls importada. Importados: 12 sacados, 340 títulos, 3 remessas.": what came in,
// so a workbook read short would show.
QString summary(const XlsImportResult& result);

} // namespace XlsImport
