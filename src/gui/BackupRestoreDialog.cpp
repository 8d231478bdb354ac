/*
 * Lists the backup copies of the store file and restores the one the user picks. fill() reads the
 * copies into m_copies and rebuilds the table with one row per copy, in the same order, so the
 * table's current row indexes m_copies directly. restoreSelected() asks first, then closes the
 * parameters dataset, restores the copy and opens the store again if its connection was closed. It
 * sets the restored flag the owner reads afterwards and then calls fill() again, because the
 * folder's contents may have changed.
 */
#include "gui/BackupRestoreDialog.h"

#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "store/DataModule.h"
#include "ui_BackupRestoreDialog.h"

#include <QDir>
#include <QHeaderView>
#include <QPushButton>

namespace {

// One decimal with 1024-based units and pt-BR separators, so 1536 bytes reads as 1,5 in kilobytes.
QString sizeText(qint64 bytes)
{
    return Locale::ptBR().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// A negative count marks a copy whose count could not be read; others get pt-BR grouping, so 1234
// shows as 1.234.
QString countText(int n)
{
    return n < 0 ? QStringLiteral("ilegível") : Locale::ptBR().toString(n);
}

} // namespace

BackupRestoreDialog::BackupRestoreDialog(DataModule& data, QWidget* parent)
    : QDialog(parent), m_data(data), ui(std::make_unique<Ui::BackupRestoreDialog>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("BackupRestoreDialog"));
    connect(ui->btnRestore, &QPushButton::clicked, this, ErrorReport::guard([this] { restoreSelected(); }));
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    fill();
}

BackupRestoreDialog::~BackupRestoreDialog() = default;

void BackupRestoreDialog::fill()
{
    m_copies = Backup::list(Paths::storeFile());
    const QString folder = QDir::toNativeSeparators(Backup::folder(Paths::storeFile()));
    ui->lblFolder->setText(m_copies.isEmpty()
                               ? QStringLiteral("Não há cópias de segurança em %1.").arg(folder)
                               : QStringLiteral("Cópias de segurança em %1:").arg(folder));
    // Sizing the table first gives setItem a cell for every row and drops rows left over from an
    // earlier, longer list.
    ui->gridCopies->setRowCount(int(m_copies.size()));
    for (int r = 0; r < m_copies.size(); ++r) {
        const Backup::Copy& c = m_copies.at(r);
        const QStringList cells{Locale::formatDate(c.date), sizeText(c.bytes), countText(c.drawees),
                                countText(c.bills)};
        for (int col = 0; col < cells.size(); ++col) {
            auto* item = new QTableWidgetItem(cells.at(col));
            // The date column reads left-aligned and the size and count columns right-aligned.
            item->setTextAlignment(col == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                            : Qt::AlignRight | Qt::AlignVCenter);
            ui->gridCopies->setItem(r, col, item);
        }
    }
    ui->gridCopies->resizeColumnsToContents();
    // The first row is preselected so Restore acts at once; with no copies the button stays
    // disabled.
    if (!m_copies.isEmpty())
        ui->gridCopies->selectRow(0);
    ui->btnRestore->setEnabled(!m_copies.isEmpty());
}

void BackupRestoreDialog::restoreSelected()
{
    const int row = ui->gridCopies->currentRow();
    // currentRow() is -1 when nothing is selected; the upper bound guards against a row m_copies
    // no longer has.
    if (row < 0 || row >= m_copies.size()) {
        Dialogs::showMessage(QStringLiteral("Selecione a cópia a restaurar."), this);
        return;
    }
    const Backup::Copy& c = m_copies.at(row);
    const QString question =
        QStringLiteral(
            "Restaurar a cópia de segurança de %1 (%2 sacados, %3 títulos)?\nO banco de dados atual "
            "será guardado na pasta %4 como Quelvaris-antes-da-restauracao-….db.")
            .arg(Locale::formatDate(c.date), countText(c.drawees), countText(c.bills),
                 QDir::toNativeSeparators(Backup::folder(Paths::storeFile())));
    // No is the default button, so pressing Enter does not overwrite the store.
    if (!Dialogs::question(QStringLiteral("Restaurar Cópia de Segurança"), question, this, Dialogs::No))
        return;
    // The copy goes into the store through the engine, so the program's own connection reads it
    // on its next query; the shared rows are read again.
    m_data.parameters->close();
    // Taken before the restore: a connection that was closed beforehand is opened on the store
    // afterwards, and an open one is left as it is.
    const bool wasOpen = m_data.connection.isOpen();
    const QString kept = Backup::restore(Paths::storeFile(), c.path);
    // Set only after Backup::restore returns; a throwing restore leaves restored() false.
    m_restored = true;
    if (!wasOpen)
        m_data.openStore(Paths::storeFile());
    // An empty kept path means no previous store was kept, and the sentence naming it is left out.
    Dialogs::showMessage(QStringLiteral("A cópia de segurança de %1 foi restaurada.%2")
                             .arg(Locale::formatDate(c.date),
                                  kept.isEmpty()
                                      ? QString()
                                      : QStringLiteral(" O banco de dados anterior foi guardado em %1.")
                                            .arg(QDir::toNativeSeparators(kept))),
                         this);
    // Re-read so any copy written while restoring shows up in the table.
    fill();
}
