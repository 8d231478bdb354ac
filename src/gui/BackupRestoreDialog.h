#pragma once

#include "store/Backup.h"

#include <QDialog>
#include <memory>

class DataModule;

namespace Ui {
class BackupRestoreDialog;
}

// "Restaurar Cópia de Segurança…": the copies of the store's Backup folder, newest first, with
// their date, size and counts of drawees and bills; the chosen one is restored after a question,
// the current store kept in the folder first.
class BackupRestoreDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BackupRestoreDialog(DataModule& data, QWidget* parent = nullptr);
    ~BackupRestoreDialog() override;

    // True once a copy was put in place of the store.
    bool restored() const { return m_restored; }

public Q_SLOTS:
    void restoreSelected();

private:
    void fill();

    DataModule& m_data;
    std::unique_ptr<Ui::BackupRestoreDialog> ui;
    QVector<Backup::Copy> m_copies;
    bool m_restored = false;
};
