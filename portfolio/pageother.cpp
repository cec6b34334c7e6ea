#include "portfolio/pageother.h"

#include "portfolio/hotkeyvalue.h"
#include "store/sqliteinifile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char* const kOther = "Other";
}

TOtherPage::TOtherPage(const TOptionsContext& context, std::function<void()> showFetionPage,
                       std::function<QString()> phoneNumber, QWidget* parent)
    : QWidget(parent),
      context_(context),
      showFetionPage_(std::move(showFetionPage)),
      phoneNumber_(std::move(phoneNumber)) {
    auto check = [this](const char* name, const char* text) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    auto seconds = [this](QLineEdit*& box, const char* name) {
        box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        auto* row = new QHBoxLayout;
        row->addWidget(box);
        row->addWidget(new QLabel(QStringLiteral("秒"), this));
        return row;
    };
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("行情刷新间隔："), seconds(EditInterval, "EditInterval"));
    form->addRow(QStringLiteral("大盘滚动间隔："), seconds(EditDP, "EditDP"));
    cbPosition = check("cbPosition", "记住窗体位置");
    cbAutoCheckUpdate = check("cbAutoCheckUpdate", "启动时自动检测更新");
    cbAutoRun = check("cbAutoRun", "随系统自动运行");
    cbMiniStart = check("cbMiniStart", "启动时最小化");
    cbAllowMulti = check("cbAllowMulti", "允许同时运行多个实例(需要重启)");
    for (QCheckBox* c : {cbPosition, cbAutoCheckUpdate, cbAutoRun, cbMiniStart, cbAllowMulti})
        form->addRow(c);
    cbAlertType = new QComboBox(this);
    cbAlertType->setObjectName(QStringLiteral("cbAlertType"));
    cbAlertType->addItems({QStringLiteral("立刻弹出窗口"),
                           QStringLiteral("先闪动图标，点击图标后再弹出窗口"),
                           QStringLiteral("短信提醒")});
    form->addRow(QStringLiteral("警戒价提示方式："), cbAlertType);
    cbVolumeUnit = new QComboBox(this);
    cbVolumeUnit->addItems({QStringLiteral("手"), QStringLiteral("股")});
    form->addRow(QStringLiteral("买卖量单位："), cbVolumeUnit);
    HotKey1 = new QKeySequenceEdit(this);
    HotKey1->setObjectName(QStringLiteral("HotKey1"));
    form->addRow(QStringLiteral("热键："), HotKey1);
    EditExchange = new QLineEdit(this);
    EditExchange->setObjectName(QStringLiteral("EditExchange"));
    auto* choose = new QPushButton(QStringLiteral("选择交易软件"), this);
    auto* exchange = new QHBoxLayout;
    exchange->addWidget(EditExchange);
    exchange->addWidget(choose);
    form->addRow(QStringLiteral("交易软件："), exchange);

    keys_.Text(EditInterval, kOther, "Interval", QStringLiteral("3"));
    keys_.Text(EditDP, kOther, "DPInterval", QStringLiteral("3"));
    keys_.Flag(cbPosition, kOther, "RememberPosition", true);
    keys_.Flag(cbAutoCheckUpdate, kOther, "AutoCheckUpdate", true);
    keys_.Flag(cbAutoRun, kOther, "AutoRun", false);
    keys_.Flag(cbMiniStart, kOther, "MiniStart", false);
    keys_.Flag(cbAllowMulti, kOther, "AllowMulti", true);
    keys_.Index(cbAlertType, kOther, "AlertType", 0);
    keys_.Index(cbVolumeUnit, kOther, "VolumeUnit", 0);
    keys_.Text(EditExchange, kOther, "Exchange");

    connect(cbAlertType, &QComboBox::currentIndexChanged, this, &TOtherPage::cbAlertTypeChange);
    connect(cbAutoRun, &QCheckBox::toggled, this, &TOtherPage::cbAutoRunClick);
    connect(choose, &QPushButton::clicked, this, &TOtherPage::sbSelectFileClick);
}

void TOtherPage::Load(TSQLiteIniFile& option) {
    loaded_ = false;  // loading shows no notice and asks nothing
    keys_.Load(option);
    const int stored = option.ReadInteger(QString::fromLatin1(kOther), QStringLiteral("HotKey"), 0);
    HotKey1->setKeySequence(stored > 0 && stored <= 0xffff
                                ? QKeySequence(HotKeyCombination(static_cast<uint16_t>(stored)))
                                : QKeySequence());
    loaded_ = true;
}

uint16_t TOtherPage::HotKeyValueShown() const {
    const QKeySequence key = HotKey1->keySequence();
    return key.isEmpty() ? 0 : HotKeyValue(key[0]);
}

void TOtherPage::Save(TSQLiteIniFile& option) {
    keys_.Save(option);
    option.WriteString(QString::fromLatin1(kOther), QStringLiteral("HotKey"),
                       QString::number(HotKeyValueShown()));
}

void TOtherPage::cbAutoRunClick(bool checked) {
    if (!loaded_ || !checked)
        return;
    ShowNotice(context_,
               QStringLiteral("这是本软件唯一需要往注册表中写信息的地方，如果您打算删除本软件，"
                              "请先取消此选项，再点击“确定”按钮，这样才不会在您的系统中留下任何"
                              "垃圾信息！！"));
}

void TOtherPage::cbAlertTypeChange(int index) {
    if (!loaded_ || index != 2 || !phoneNumber_().isEmpty())
        return;
    const QString text = QStringLiteral("您还没有设置手机号码和飞信密码，是否现在就设置？");
    const QString caption = QStringLiteral("提示信息");
    const bool yes =
        context_.AskYesNo
            ? context_.AskYesNo(text, caption)
            : QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No) ==
                  QMessageBox::Yes;
    if (yes && showFetionPage_)
        showFetionPage_();
}

void TOtherPage::sbSelectFileClick() {
    const QString path =
        context_.ChooseProgram
            ? context_.ChooseProgram()
            : QFileDialog::getOpenFileName(this, QStringLiteral("请选择交易软件"), QString(),
                                           QStringLiteral("可执行程序(*.exe);;所有文件(*)"));
    if (!path.isEmpty())
        EditExchange->setText(path);
}
