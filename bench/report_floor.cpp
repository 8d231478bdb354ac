// The floor the bills report is measured against: a bare QPdfWriter program drawing what
// `quelvaris-cli relatorio titulos` draws for 10 000 bills — a page header, then rows of six texts
// (number, type, entry date, due date, drawee, amount) — with no store, no layout engine and no
// clipping. bench_reports runs it interleaved with the command line.
//
//   bench_report_floor OUT.pdf [ROWS]
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("uso: bench_report_floor SAIDA.pdf [LINHAS]\n", stderr);
        return 2;
    }
    const int rows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    QPdfWriter pdf(QString::fromLocal8Bit(argv[1]));
    pdf.setResolution(600);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(5, 3, 5, 3), QPageLayout::Millimeter);
    const double dots = 600 / 25.4;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8);
    QFont bold = font;
    bold.setBold(true);
    QPainter p(&pdf);
    const char* types[] = {"Duplicata", "Cheque", "Nota Promissória"};
    const double pageHeight = 297 - 6;
    double y = pageHeight;
    int page = 0;
    for (int i = 1; i <= rows; ++i) {
        if (y + 5 > pageHeight) {
            if (page++ > 0)
                pdf.newPage();
            p.setFont(bold);
            p.drawText(QPointF(30 * dots, 5 * dots), QStringLiteral("EMPRESA DE TESTE COMÉRCIO LTDA"));
            p.drawText(QPointF(90 * dots, 34 * dots), QStringLiteral("Títulos"));
            p.setFont(font);
            p.drawText(QPointF(170 * dots, 5 * dots), QStringLiteral("Pag: %1").arg(page));
            y = 40;
        }
        const double base = (y + 3.5) * dots;
        p.drawText(QPointF(2.1 * dots, base), QStringLiteral("NF%1").arg(i));
        p.drawText(QPointF(24.3 * dots, base), QString::fromUtf8(types[i % 3]));
        p.drawText(QPointF(52.9 * dots, base),
                   QStringLiteral("%1/03/2024").arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
        p.drawText(QPointF(80.4 * dots, base), QStringLiteral("15/05/2024"));
        p.drawText(QPointF(99.5 * dots, base),
                   QStringLiteral("SACADO NÚMERO %1 COMÉRCIO E REPRESENTAÇÕES LTDA").arg(i % 500 + 1));
        p.drawText(QPointF(180 * dots, base),
                   QStringLiteral("%1,%2").arg(i % 5000).arg(i % 100, 2, 10, QLatin1Char('0')));
        y += 5;
    }
    p.end();
    return 0;
}
