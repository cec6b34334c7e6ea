// Qt's own texts in Chinese: standard buttons and the hot-key box.

#include "gui/translations.h"

#include <QAbstractButton>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

QString ButtonText(QMessageBox::StandardButton which) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"), which);
    return box.button(which)->text();
}

QString ShortcutPlaceholder() {
    QKeySequenceEdit edit;
    return edit.findChild<QLineEdit*>()->placeholderText();
}

}  // namespace

TEST(QtChinese, StandardButtonsAndTheShortcutBoxSpeakChinese) {
    const auto chinese = InstallQtChinese();
    ASSERT_NE(chinese, nullptr) << "Qt's Chinese catalogue is missing (qt6-translations-l10n)";
    const struct {
        QMessageBox::StandardButton Button;
        const char* English;
    } cases[] = {{QMessageBox::Ok, "OK"},
                 {QMessageBox::Yes, "&Yes"},
                 {QMessageBox::No, "&No"},
                 {QMessageBox::Cancel, "Cancel"}};
    for (const auto& c : cases)
        EXPECT_NE(ButtonText(c.Button), QString::fromLatin1(c.English)) << c.English;
    EXPECT_EQ(ButtonText(QMessageBox::Cancel), QStringLiteral("取消"));
    EXPECT_NE(ShortcutPlaceholder(), QStringLiteral("Press shortcut"));
}

TEST(QtChinese, WithoutTheCatalogueQtStaysEnglishQuietly) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_EQ(InstallQtChinese(empty.path()), nullptr);
    EXPECT_EQ(ButtonText(QMessageBox::Cancel), QStringLiteral("Cancel"));
}
