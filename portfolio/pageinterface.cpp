#include "portfolio/pageinterface.h"

#include "store/sqliteinifile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

const char* const kTrayIconNames[13] = {"Tickwell",
                                        "Outlook Express",
                                        "Windows正在更新……",
                                        "打印机",
                                        "网络连接",
                                        "WinRAR 3.0",
                                        "Internet Explorer Browser",
                                        "微软拼音",
                                        "NOD32防毒系统",
                                        "音频控制器",
                                        "SQL Server",
                                        "Google Earth",
                                        "不显示图标"};

const char* const kFieldNames[20] = {"股票代码", "股票简称", "当前价格", "涨跌金额", "涨跌幅",
                                     "成交量",   "成交金额", "委买",     "委卖",     "买量",
                                     "卖量",     "委比",     "换手率",   "昨收盘",   "今开盘",
                                     "最高价",   "最低价",   "涨停价",   "跌停价",   "收益"};

namespace {

const char* const kInterface = "Interface";

// Icon entries: the icon at the left, black text on white, the chosen one
// on blue (0, 128, 192).
class TIconDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(r, selected ? QColor(0, 128, 192) : QColor(Qt::white));
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull())
            icon.paint(p, QRect(r.left() + 2, r.top() + 1, 16, 16));
        p->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
        p->drawText(r.adjusted(20, 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        return QSize(QStyledItemDelegate::sizeHint(o, i).width() + 20, 18);
    }
};

}  // namespace

TInterfacePage::TInterfacePage(const TOptionsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto check = [this](const char* name, const char* text) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    TrackBar = new QSlider(Qt::Horizontal, this);
    TrackBar->setObjectName(QStringLiteral("TrackBar"));
    TrackBar->setRange(0, 255);
    cbHintFormAlphaBlend = check("cbHintFormAlphaBlend", "详细信息窗口同样透明");
    cbIcon = new QComboBox(this);
    cbIcon->setObjectName(QStringLiteral("cbIcon"));
    cbIcon->setItemDelegate(new TIconDelegate(cbIcon));
    for (int i = 0; i < 13; ++i) {
        const QIcon icon = i < 12 && context.TrayIcon ? context.TrayIcon(i) : QIcon();
        cbIcon->addItem(icon, QString::fromUtf8(kTrayIconNames[i]));
    }
    EditTrayIconHint = new QLineEdit(this);
    cbShowTitle = check("cbShowTitle", "显示标题栏");
    cbShowDP = check("cbShowDP", "滚动显示大盘指数");
    cbShowRealTimeChart = check("cbShowRealTimeChart", "详细窗口显示分时图");
    cbShowEvenbreakArea = check("cbShowEvenbreakArea", "详细窗口显示收益区");
    cbShowBuySaleArea = check("cbShowBuySaleArea", "详细窗口显示买五卖五区");
    cbFont = new QComboBox(this);
    cbFont->addItems({QStringLiteral("Tahoma"), QStringLiteral("宋体")});
    cbTransparent = check("cbTransparent", "主窗体背景全透明");
    EditDivideHeight = new QLineEdit(this);
    cbShowDetail = check("cbShowDetail", "鼠标移到主窗体上时自动显示详细窗口");
    lvFields = new QListWidget(this);
    lvFields->setObjectName(QStringLiteral("lvFields"));
    for (const char* name : kFieldNames) {
        auto* item = new QListWidgetItem(QString::fromUtf8(name), lvFields);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("窗体透明度："), TrackBar);
    form->addRow(cbHintFormAlphaBlend);
    form->addRow(QStringLiteral("图标："), cbIcon);
    form->addRow(QStringLiteral("提示："), EditTrayIconHint);
    form->addRow(QStringLiteral("主窗口字体："), cbFont);
    form->addRow(QStringLiteral("分隔栏高度："), EditDivideHeight);
    auto* checks = new QGridLayout;
    QCheckBox* boxes[] = {cbShowTitle,         cbShowDP,          cbShowRealTimeChart,
                          cbShowEvenbreakArea, cbShowBuySaleArea, cbTransparent};
    for (int i = 0; i < 6; ++i)
        checks->addWidget(boxes[i], i / 2, i % 2);
    checks->addWidget(cbShowDetail, 3, 0, 1, 2);
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addLayout(checks);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("显示栏目"), this));
    right->addWidget(lvFields);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left, 2);
    layout->addLayout(right, 1);

    const TInterfaceSettings d;  // what a missing key reads as
    keys_.Text(EditTrayIconHint, kInterface, "TrayIconHint");
    keys_.Flag(cbShowTitle, kInterface, "ShowTitle", d.ShowTitle);
    keys_.Flag(cbShowDP, kInterface, "ShowDP", d.ShowDP);
    keys_.Flag(cbShowRealTimeChart, kInterface, "ShowRealTimeChart", d.ShowRealTimeChart);
    keys_.Flag(cbShowEvenbreakArea, kInterface, "ShowEvenbreakArea", d.ShowEvenbreakArea);
    keys_.Flag(cbShowBuySaleArea, kInterface, "ShowBuySaleArea", d.ShowBuySaleArea);
    keys_.Flag(cbTransparent, kInterface, "Transparent", d.Transparent);
    keys_.Number(EditDivideHeight, kInterface, "DivideHeight", QString::number(d.DivideHeight),
                 TNumberRule{0, 1000, 0, false}, "分隔栏高度");
    keys_.Flag(cbShowDetail, kInterface, "ShowDetail", d.ShowDetail);
    keys_.Index(cbIcon, kInterface, "IconIndex", d.IconIndex);

    connect(TrackBar, &QSlider::valueChanged, this, [this](int value) {
        if (context_.SetOpacity)
            context_.SetOpacity(value);
    });
    connect(cbIcon, &QComboBox::currentIndexChanged, this, [this](int index) {
        EditTrayIconHint->setText(index == 12 || index < 0 ? QString() : cbIcon->itemText(index));
    });
    // Edits by the user only: setText() and setChecked() do not count.
    connect(EditDivideHeight, &QLineEdit::textEdited, this, [this] { layoutChanged_ = true; });
    connect(cbShowTitle, &QCheckBox::clicked, this, [this] { layoutChanged_ = true; });
}

void TInterfacePage::Load(TSQLiteIniFile& option) {
    // Loading is not a choice: no opacity change, no hint overwritten.
    const QSignalBlocker quietTrackBar(TrackBar);
    const QSignalBlocker quietIcon(cbIcon);
    const TInterfaceSettings& inForce = context_.InForce.Interface;
    TrackBar->setValue(inForce.AlphaBlendValue);
    cbHintFormAlphaBlend->setChecked(inForce.HintFormAlphaBlend);
    cbFont->setCurrentIndex(std::max(0, cbFont->findText(inForce.FontName)));
    keys_.Load(option);
    ShowFields(option.ReadString(QString::fromLatin1(kInterface), QStringLiteral("Fields"),
                                 QString::fromLatin1(kDefaultColumns)));
}

void TInterfacePage::Save(TSQLiteIniFile& option) {
    const QString section = QString::fromLatin1(kInterface);
    option.WriteInteger(section, QStringLiteral("AlphaBlendValue"), TrackBar->value());
    option.WriteBool(section, QStringLiteral("HintFormAlphaBlend"),
                     cbHintFormAlphaBlend->isChecked());
    option.WriteString(section, QStringLiteral("FontName"), cbFont->currentText());
    keys_.Save(option);
    option.WriteString(section, QStringLiteral("Fields"), FieldsText());
}

QString TInterfacePage::FieldsText() const {
    QString text = QStringLiteral(",");
    for (int i = 0; i < lvFields->count(); ++i)
        if (lvFields->item(i)->checkState() == Qt::Checked)
            text += QString::number(i) + u',';
    return text;
}

void TInterfacePage::ShowFields(const QString& fields) {
    for (int i = 0; i < lvFields->count(); ++i)
        lvFields->item(i)->setCheckState(
            fields.contains(u',' + QString::number(i) + u',') ? Qt::Checked : Qt::Unchecked);
}
