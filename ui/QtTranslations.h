// Qt's own texts in Chinese: the file dialog, its overwrite question and Qt's standard buttons
// speak the program's language whatever the system's locale, since every text of the program's
// own is Chinese.
#pragma once

class QCoreApplication;

namespace ds {

// Installs Qt's Chinese translations (qtbase_zh_CN.qm from Qt's translations folder, Debian
// package qt6-translations-l10n) into `application`. Returns false when they are not installed;
// Qt's texts then stay English. Call before the first window is made.
bool InstallQtChineseTranslations(QCoreApplication& application);

}  // namespace ds
