#pragma once

#include "nfe/NfeImport.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class DataModule;
class QTreeWidgetItem;

namespace Ui {
class NfeImportWindow;
}

// "Importar NF-e": lists every file given with its result (to import, or left out and why), the
// drawee and the bills of each NF-e to import, a tick per NF-e and the totals; "Importar"
// registers the ticked ones, all or none.
class NfeImportWindow : public QDialog
{
    Q_OBJECT
    DataModule& m_data;

public:
    explicit NfeImportWindow(DataModule& data, QWidget* parent = nullptr);
    ~NfeImportWindow() override;

    // Adds files, folders or .zip files and lists everything given so far again.
    void addPaths(const QStringList& paths);
    // "Importar": registers the ticked NF-e and lists the files again.
    void importTicked();
    const NfeImport::Plan& plan() const { return m_plan; }
    // NF-e registered since the window opened.
    int importedCount() const { return m_imported; }

private:
    void chooseFile();
    void chooseFolder();
    void list();
    void showPlan();
    void onItemChanged(QTreeWidgetItem* item, int column);

    std::unique_ptr<Ui::NfeImportWindow> ui;
    QStringList m_paths;
    NfeImport::Plan m_plan;
    int m_imported = 0;
    bool m_filling = false;
};
