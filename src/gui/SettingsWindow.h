#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class DataModule;
class DataBinder;
class QLineEdit;

namespace Ui {
class SettingsWindow;
}

// The configuration window: edits the one PARAMETROS row in place, through the data module's shared
// parameters, and chooses the company logo, whose path lives in the settings file. Modal; it
// deletes itself however it closes.
class SettingsWindow : public QDialog
{
    Q_OBJECT
    DataModule& m_data; // the store and the PARAMETROS row the window works on

public:
    explicit SettingsWindow(DataModule& data, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // What the picture dialog offers: the formats the logo loader reads.
    static QString pictureFilter();

public Q_SLOTS:
    void readSettings();
    void checkCompanyCnpj();
    void checkFactoringCnpj();
    void chooseLogo();
    void clearLogo();
    void save();
    void cancel();
    // "Restaurar Cópia de Segurança…": the copies of the store, one restored after a question.
    void restoreBackup();
    // "Copiar dados para o servidor…": the Quelvaris.db file onto the empty store of the server
    // saved in [Banco], as copiar-banco does, after a question; the copy runs on a worker thread.
    void copyToServer();
    // The title-bar close ends here too: it drops the pending changes as "Cancelar" does, so they
    // never linger in the shared query for another window to post.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showDataFolder();
    void setupBinding();
    void setupCommands();
    // The PARAMETROS row in edit, or a first row begun when the table has none.
    void beginRow();
    // Opens the store that could not be opened before and puts what was typed into its row; false
    // after a number warning.
    bool reopenStore();
    void checkDocument(QLineEdit* edit);
    void showLogo();
    void discardChanges();

    std::unique_ptr<Ui::SettingsWindow> ui;
    DataBinder* m_binder;
};
