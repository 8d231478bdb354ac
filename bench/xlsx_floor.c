/* The floor for the spreadsheet export: libxlsxwriter alone, in constant-memory mode, writing the
 * cells bench_gridsearch's "sheet" mode writes (14 columns of a bill, two dates and an amount
 * as numbers), with no reading, folding or checking. Usage: xlsx_floor ROWS FILE */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

/* Exactly two arguments are taken, the row count and the output file; anything else ends with
   status 2 before any file is made. */
int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    /* atol gives 0 for text that is no number, so the loop below writes no row and only the empty
       sheet is saved. */
    const long rows = atol(argv[1]);
    /* In constant-memory mode libxlsxwriter flushes each row once a later one starts, so cells
       must go in row order, as the loop writes them. */
    lxw_workbook_options o = {.constant_memory = LXW_TRUE, .tmpdir = NULL, .use_zip64 = LXW_FALSE};
    lxw_workbook* wb = workbook_new_opt(argv[2], &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Planilha1");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* amount = workbook_add_format(wb);
    format_set_num_format(amount, "#,##0.00");
    char text[64];
    /* Rows start at 1, so row 0 stays empty. */
    for (long r = 1; r <= rows; ++r) {
        snprintf(text, sizeof text, "%ld", 100000 + r);
        worksheet_write_string(ws, r, 0, text, NULL);
        worksheet_write_string(ws, r, 1, "Duplicata", NULL);
        /* The dates are numbers shown through the date format; r % 28 cycles each date through 28
           consecutive values. */
        worksheet_write_number(ws, r, 2, 45352 + r % 28, date);
        worksheet_write_number(ws, r, 3, 45413 + r % 28, date);
        /* For r = 123 the amount is (123 + 10) + 23 / 100.0 = 133.23. */
        worksheet_write_number(ws, r, 4, (r % 50000 + 10) + (r % 100) / 100.0, amount);
        /* At r % 5000 = 4999 this UTF-8 text is 50 bytes, so it fits in text[64]; snprintf would
           cut anything longer. */
        snprintf(text, sizeof text, "JOSÉ CONCEIÇÃO %ld COMÉRCIO DE MÁQUINAS LTDA", r % 5000);
        worksheet_write_string(ws, r, 5, text, NULL);
        snprintf(text, sizeof text, "%ld", 5000 + r);
        worksheet_write_string(ws, r, 6, text, NULL);
        worksheet_write_string(ws, r, 7, "018", NULL);
        worksheet_write_string(ws, r, 8, "341", NULL);
        worksheet_write_string(ws, r, 9, "1234", NULL);
        snprintf(text, sizeof text, "%ld", 700000 + r);
        worksheet_write_string(ws, r, 10, text, NULL);
        snprintf(text, sizeof text, "%ld", r % 10);
        worksheet_write_string(ws, r, 11, text, NULL);
        worksheet_write_string(ws, r, 12, "12345-6", NULL);
        worksheet_write_string(ws, r, 13, "A", NULL);
    }
    /* The close writes the file, so the memory peak read next includes it; its result alone
       decides the exit status. */
    const lxw_error e = workbook_close(wb);
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    /* On Linux ru_maxrss is in kilobytes, hence the label. */
    printf("floor rows=%ld peak_kib=%ld\n", rows, u.ru_maxrss);
    return e == LXW_NO_ERROR ? 0 : 1;
}
