// libxlsxwriter, loaded with the first export to .xlsx.
#include "core/LazyLibrary.h"

#include <xlsxwriter.h>

namespace {
// The object is a function-local static, so it is built on the first call to xlsxwriter(), not at
// program start. The language makes that first construction happen once, even when threads call it
// together.
LazyLibrary& xlsxwriter()
{
    // Every function below names this same object through xlsxwriter(), so they all depend on one
    // library object.
    static LazyLibrary library("xlsxwriter", 4, "exportar planilhas .xlsx");
    return library;
}
} // namespace

// Each line gives the accessor, then the return type, then a function name declared in
// xlsxwriter.h. After those come that function's parameter list and the argument list that passes
// those parameters on in the same order. Every libxlsxwriter function that TableExport.cpp calls
// has a line here, with the same signature as its declaration in the header included above.
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), lxw_workbook*, workbook_new_opt,
                        (const char* filename, lxw_workbook_options* options), (filename, options))
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), lxw_worksheet*, workbook_add_worksheet,
                        (lxw_workbook * workbook, const char* sheetname), (workbook, sheetname))
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), lxw_format*, workbook_add_format, (lxw_workbook * workbook), (workbook))
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), lxw_error, workbook_close, (lxw_workbook * workbook), (workbook))
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), void, format_set_bold, (lxw_format * format), (format))
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), void, format_set_num_format,
                        (lxw_format * format, const char* num_format), (format, num_format))
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), lxw_error, worksheet_write_number,
                        (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, double number,
                         lxw_format* format),
                        (worksheet, row, col, number, format))
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), lxw_error, worksheet_write_string,
                        (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, const char* string,
                         lxw_format* format),
                        (worksheet, row, col, string, format))
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), lxw_error, worksheet_write_formula_num,
                        (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, const char* formula,
                         lxw_format* format, double result),
                        (worksheet, row, col, formula, format, result))
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), lxw_error, worksheet_set_column,
                        (lxw_worksheet * worksheet, lxw_col_t first_col, lxw_col_t last_col, double width,
                         lxw_format* format),
                        (worksheet, first_col, last_col, width, format))
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), void, worksheet_freeze_panes,
                        (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col), (worksheet, row, col))
QUELVARIS_LAZY_FUNCTION(xlsxwriter(), char*, lxw_strerror, (lxw_error error_num), (error_num))
