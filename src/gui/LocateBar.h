#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class SearchSortModel;

// The bar above a searchable grid: "Localizar" and its field (Ctrl+F in the window puts the focus
// there, Escape clears it), the count of rows found ("37 de 5.000") and "Exportar…", which writes
// the rows as shown.
class LocateBar : public QWidget
{
    Q_OBJECT
public:
    LocateBar(SearchSortModel* model, QWidget* parent = nullptr);

    // Puts a bar right above view, in the view's place in its layout. exportName: the file name the
    // export suggests, without a suffix.
    static LocateBar* install(QTableView* view, SearchSortModel* model, const QString& exportName);

    QLineEdit* edit() const { return m_edit; }
    QLabel* count() const { return m_count; }
    QPushButton* exportButton() const { return m_export; }
    // "37 de 5.000": rows shown of rows listed, with thousands separators.
    static QString countText(int shown, int total);

    void setExportName(const QString& name) { m_exportName = name; }
    // "Exportar…" exports the shown rows unless told what to do instead.
    std::function<void()> onExport;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCount();
    void exportShown();

    SearchSortModel* m_model;
    QLineEdit* m_edit;
    QLabel* m_count;
    QPushButton* m_export;
    QString m_exportName;
    QTableView* m_view = nullptr;
};
