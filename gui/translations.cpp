#include "gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

std::unique_ptr<QTranslator> InstallQtChinese(const QString& folder) {
    const QString from =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto translator = std::make_unique<QTranslator>();
    // "qt_zh_CN" gathers the catalogues of every Qt module installed.
    if (!translator->load(QStringLiteral("qt_zh_CN"), from) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}
