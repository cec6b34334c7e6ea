#include "gui/fonts.h"

#include <QFontDatabase>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

bool Installed(const QString& family) {
    return QFontDatabase::hasFamily(family);
}

// The Windows names the program uses end up on an installed font that can
// show what they are used for.
TEST(Fonts, WindowsNamesMapToInstalledFontsOfTheirKind) {
    struct Case {
        const char* name;
        QFontDatabase::WritingSystem needs;
    };
    const Case cases[] = {
        {"宋体", QFontDatabase::SimplifiedChinese},
        {"SimSun", QFontDatabase::SimplifiedChinese},
        {"Tahoma", QFontDatabase::Latin},
        {"Courier New", QFontDatabase::Latin},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        const QString resolved = ResolveFontFamily(name);
        EXPECT_TRUE(Installed(resolved)) << resolved.toStdString();
        EXPECT_TRUE(QFontDatabase::writingSystems(resolved).contains(c.needs))
            << resolved.toStdString();
        if (Installed(name)) {
            EXPECT_EQ(resolved, name);
        }
    }
}

TEST(Fonts, KindIsKept) {
    const QString sans = ResolveFontFamily(QStringLiteral("Tahoma"));
    const QString mono = ResolveFontFamily(QStringLiteral("Courier New"));
    EXPECT_FALSE(QFontDatabase::isFixedPitch(sans)) << sans.toStdString();
    EXPECT_TRUE(QFontDatabase::isFixedPitch(mono)) << mono.toStdString();
}

TEST(Fonts, InstalledAndUnknownFamiliesPassThrough) {
    const QStringList installed = QFontDatabase::families();
    ASSERT_FALSE(installed.isEmpty());
    EXPECT_EQ(ResolveFontFamily(installed.first()), installed.first());
    const QString unknown = QStringLiteral("No Such Family 4711");
    EXPECT_EQ(ResolveFontFamily(unknown), unknown);
}

}  // namespace
