#include "portfolio/pagecolors.h"

#include "gui/colors.h"
#include "store/settings.h"
#include "store/sqliteinifile.h"

#include <QComboBox>
#include <QFormLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>

const uint32_t kColorChoices[22] = {0,        128,      32768,    32896,    8388608, 8388736,
                                    8421376,  8421504,  12632256, 255,      65280,   65535,
                                    16711680, 16711935, 16776960, 12632256, 8421504, 16777215,
                                    12639424, 15780518, 15793151, 10789024};

namespace {

// The names of kColorChoices, in the same order.
const char* const kColorNames[22] = {
    "黑色", "褐红色", "绿色",   "橄榄色", "藏青色", "紫色",   "蓝绿色", "灰色",
    "银色", "红色",   "亮绿色", "黄色",   "蓝色",   "洋红色", "青色",   "银色",
    "灰色", "白色",   "淡绿色", "天蓝色", "米色",   "中灰色",
};

constexpr QSize kSwatchSize(32, 12);

const char* const kColorKeys[kColorBoxCount] = {"NormalFont", "TitleFont", "Zhang", "Die",
                                                "Ping",       "Volume",    "Stale"};
const char* const kColorCaptions[kColorBoxCount] = {
    "普通字体颜色：", "标题字体颜色：", "上涨字体颜色：",    "下跌字体颜色：",
    "平盘字体颜色：", "成交量线颜色：", "延迟行情字体颜色："};

// A colour in a grey frame: the entries' icon, so the closed box shows the
// colour beside its name as the open list does.
QIcon Swatch(uint32_t color) {
    QPixmap pixmap(kSwatchSize);
    pixmap.fill(ToQColor(color));
    QPainter p(&pixmap);
    p.setPen(Qt::gray);
    p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

// The open list: swatch and name on white, the chosen entry framed.
class TSwatchDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->fillRect(option.rect, Qt::white);
        const QRect swatch(option.rect.left() + 3, option.rect.top() + 2, kSwatchSize.width(),
                           option.rect.height() - 4);
        p->fillRect(swatch, ToQColor(index.data(Qt::UserRole).toUInt()));
        p->setPen(Qt::gray);
        p->drawRect(swatch.adjusted(0, 0, -1, -1));
        p->setPen(Qt::black);
        p->drawText(option.rect.adjusted(swatch.width() + 9, 0, 0, 0),
                    Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_Selected)
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(kSwatchSize.width() + 12 +
                         option.fontMetrics.horizontalAdvance(index.data().toString()),
                     std::max(16, option.fontMetrics.height() + 2));
    }
};

uint32_t Field(const TColorSettings& c, int i) {
    const uint32_t values[kColorBoxCount] = {c.NormalFont, c.TitleFont, c.Zhang, c.Die,
                                             c.Ping,       c.Volume,    c.Stale};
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
    for (int b = 0; b < kColorBoxCount; ++b) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1("cb") + QString::fromLatin1(kColorKeys[b]));
        box->setItemDelegate(new TSwatchDelegate(box));
        box->setIconSize(kSwatchSize);
        for (int i = 0; i < 22; ++i)
            box->addItem(Swatch(kColorChoices[i]), QString::fromUtf8(kColorNames[i]),
                         kColorChoices[i]);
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
    for (int b = 0; b < kColorBoxCount; ++b) {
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
    for (int b = 0; b < kColorBoxCount; ++b)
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
    for (int b = 0; b < kColorBoxCount; ++b)
        option.WriteString(section, QString::fromLatin1(kColorKeys[b]),
                           QString::number(ColorOf(b)));
}
