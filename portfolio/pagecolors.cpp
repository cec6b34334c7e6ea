#include "portfolio/pagecolors.h"

#include "gui/colors.h"
#include "store/settings.h"
#include "store/sqliteinifile.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

const uint32_t kColorChoices[22] = {0,        128,      32768,    32896,    8388608, 8388736,
                                    8421376,  8421504,  12632256, 255,      65280,   65535,
                                    16711680, 16711935, 16776960, 12632256, 8421504, 16777215,
                                    12639424, 15780518, 15793151, 10789024};

namespace {

const char* const kColorKeys[6] = {"NormalFont", "TitleFont", "Zhang", "Die", "Ping", "Volume"};
const char* const kColorCaptions[6] = {"普通字体颜色：", "标题字体颜色：", "上涨字体颜色：",
                                       "下跌字体颜色：", "平盘字体颜色：", "成交量线颜色："};

// A swatch on white inside a grey frame; the chosen entry framed as well.
class TSwatchDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->fillRect(option.rect, Qt::white);
        const QRect swatch = option.rect.adjusted(3, 2, -3, -2);
        p->fillRect(swatch, ToQColor(index.data(Qt::UserRole).toUInt()));
        p->setPen(Qt::gray);
        p->drawRect(swatch.adjusted(0, 0, -1, -1));
        if (option.state & QStyle::State_Selected) {
            p->setPen(Qt::black);
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(80, 16);
    }
};

uint32_t Field(const TColorSettings& c, int i) {
    const uint32_t values[6] = {c.NormalFont, c.TitleFont, c.Zhang, c.Die, c.Ping, c.Volume};
    return values[i];
}

int EntryOf(uint32_t color) {
    for (int i = 0; i < 22; ++i)
        if (kColorChoices[i] == color)
            return i;
    return -1;
}

}  // namespace

TColorsPage::TColorsPage(const TOptionsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* form = new QFormLayout(this);
    cbColorStyle = new QComboBox(this);
    cbColorStyle->setObjectName(QStringLiteral("cbColorStyle"));
    cbColorStyle->addItems(
        {QStringLiteral("缺省模式"), QStringLiteral("黑白模式"), QStringLiteral("自定义模式")});
    form->addRow(QStringLiteral("配色方案："), cbColorStyle);
    for (int b = 0; b < 6; ++b) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1("cb") + QString::fromLatin1(kColorKeys[b]));
        box->setItemDelegate(new TSwatchDelegate(box));
        for (uint32_t color : kColorChoices)
            box->addItem(QString::number(color), color);
        ColorBoxes[b] = box;
        form->addRow(QString::fromUtf8(kColorCaptions[b]), box);
        // A colour chosen by hand makes the scheme the user's own.
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            const QSignalBlocker quiet(cbColorStyle);
            cbColorStyle->setCurrentIndex(2);
        });
    }
    connect(cbColorStyle, &QComboBox::currentIndexChanged, this, &TColorsPage::cbColorStyleChange);
}

void TColorsPage::ShowColors(const TColorSettings& colors) {
    for (int b = 0; b < 6; ++b) {
        const QSignalBlocker quiet(ColorBoxes[b]);
        ColorBoxes[b]->setCurrentIndex(EntryOf(Field(colors, b)));
    }
}

void TColorsPage::cbColorStyleChange(int index) {
    if (index == 0 || index == 1)
        ShowColors(ColorScheme(index));
}

void TColorsPage::Load(TSQLiteIniFile& option) {
    const QSignalBlocker quiet(cbColorStyle);
    const int scheme =
        option.ReadInteger(QStringLiteral("ColorSet"), QStringLiteral("ColorSetIndex"), 0);
    cbColorStyle->setCurrentIndex(scheme >= 0 && scheme <= 2 ? scheme : -1);
    for (int b = 0; b < 6; ++b)
        loaded_[b] = Field(context_.InForce.ColorSet, b);
    ShowColors(context_.InForce.ColorSet);
}

uint32_t TColorsPage::ColorOf(int box) const {
    const int index = ColorBoxes[box]->currentIndex();
    return index >= 0 ? kColorChoices[index] : loaded_[box];
}

void TColorsPage::Save(TSQLiteIniFile& option) {
    const QString section = QStringLiteral("ColorSet");
    if (cbColorStyle->currentIndex() >= 0)
        option.WriteInteger(section, QStringLiteral("ColorSetIndex"), cbColorStyle->currentIndex());
    for (int b = 0; b < 6; ++b)
        option.WriteString(section, QString::fromLatin1(kColorKeys[b]),
                           QString::number(ColorOf(b)));
}
