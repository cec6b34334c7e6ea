#pragma once

#include <QString>

#include <memory>

class QTranslator;

// Qt's own Chinese texts: the standard buttons of message boxes (OK, Yes,
// No, Cancel), the file dialog and the names of keys in shortcuts. Read
// from `folder`, or Qt's translations folder when it is empty, and
// installed in the application. Null, and Qt's English texts, when the
// catalogue is not there (on Debian the package qt6-translations-l10n
// brings it); the program works either way. The translator stays
// installed while the returned object lives.
std::unique_ptr<QTranslator> InstallQtChinese(const QString& folder = {});
