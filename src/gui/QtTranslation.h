#pragma once

class QCoreApplication;

// Qt's own texts (file dialogs, the edits' context menu, standard buttons) in Brazilian Portuguese:
// qtbase_pt_BR.qm from Qt's translations folder (qt6-translations-l10n). Answers false, leaving
// the English texts, when the file is not installed.
bool InstallQtTranslation(QCoreApplication* app);
