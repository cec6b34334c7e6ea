#include "gui/figuretext.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FigureText, LargeFiguresShortenByTheirUnit) {
    const struct {
        const char* Text;
        std::vector<const char*> Forms;
    } cases[] = {
        {"2,052,993,724", {"205299.37万", "20.53亿", "21亿"}},
        {"-16,473,910", {"-1647.39万", "-0.16亿"}},
        {"263,842", {"26.38万"}},
        {"9999", {}},
        {"0.25%", {}},
        {"-", {}},
        {"招商银行", {}},
    };
    for (const auto& c : cases) {
        QStringList forms;
        for (const char* form : c.Forms)
            forms << QString::fromUtf8(form);
        EXPECT_EQ(ShortFigureForms(QString::fromUtf8(c.Text)), forms) << c.Text;
    }
}

// What does not fit its cell is shortened by a unit, or cut with a sign;
// what fits stays as it is.
TEST(FigureText, AFigureIsNeverCutWithoutASign) {
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const QString amount = QStringLiteral("2,052,993,724");
    EXPECT_EQ(FitFigure(amount, metrics.horizontalAdvance(amount), metrics), amount);

    const int cell = metrics.horizontalAdvance(QStringLiteral("20.53亿"));
    ASSERT_LT(cell, metrics.horizontalAdvance(QStringLiteral("205299.37万")));
    EXPECT_EQ(FitFigure(amount, cell, metrics), QStringLiteral("20.53亿"));

    const QString name = QStringLiteral("一个很长很长的名称");
    const QString cut = FitFigure(name, metrics.horizontalAdvance(name) / 2, metrics);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut), metrics.horizontalAdvance(name) / 2);
}

}  // namespace
