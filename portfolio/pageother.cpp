#include "portfolio/pageother.h"

#include "platform/platform.h"
#include "portfolio/hotkeyvalue.h"
#include "store/sqliteinifile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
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
    cbPollAlways = check("cbPollAlways", "休市时也刷新行情");
    for (QCheckBox* c :
         {cbPosition, cbAutoCheckUpdate, cbAutoRun, cbMiniStart, cbAllowMulti, cbPollAlways})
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
    HotKey1->installEventFilter(this);
    form->addRow(QStringLiteral("热键："), HotKey1);
    EditExchange = new QLineEdit(this);
    EditExchange->setObjectName(QStringLiteral("EditExchange"));
    auto* choose = new QPushButton(QStringLiteral("选择交易软件"), this);
    auto* exchange = new QHBoxLayout;
    exchange->addWidget(EditExchange);
    exchange->addWidget(choose);
    form->addRow(QStringLiteral("交易软件："), exchange);

    // The main window reads intervals from 1 s to a day.
    const TNumberRule secondsRule{1, 86400, 0, false};
    keys_.Number(EditInterval, kOther, "Interval", QStringLiteral("3"), secondsRule,
                 "行情刷新间隔");
    keys_.Number(EditDP, kOther, "DPInterval", QStringLiteral("3"), secondsRule, "大盘滚动间隔");
    keys_.Flag(cbPosition, kOther, "RememberPosition", true);
    keys_.Flag(cbAutoCheckUpdate, kOther, "AutoCheckUpdate", true);
    keys_.Flag(cbAutoRun, kOther, "AutoRun", false);
    keys_.Flag(cbMiniStart, kOther, "MiniStart", false);
    keys_.Flag(cbAllowMulti, kOther, "AllowMulti", true);
    keys_.Flag(cbPollAlways, kOther, "PollAlways", false);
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
    storedHotKey_ = option.ReadString(QString::fromLatin1(kOther), QStringLiteral("HotKey"), {});
    bool ok = false;
    const uint stored = storedHotKey_.toUInt(&ok);
    const QKeyCombination key = ok && stored <= 0xffff
                                    ? HotKeyCombination(static_cast<uint16_t>(stored))
                                    : QKeyCombination(Qt::Key_unknown);
    HotKey1->setKeySequence(key.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(key));
    loadedHotKey_ = HotKey1->keySequence();
    loaded_ = true;
}

uint16_t TOtherPage::HotKeyValueShown() const {
    const QKeySequence key = HotKey1->keySequence();
    return key.isEmpty() ? 0 : HotKeyValue(key[0]);
}

std::optional<TInputError> TOtherPage::Validate() {
    if (auto error = keys_.Validate())
        return error;
    if (HotKey1->keySequence() != loadedHotKey_ && !HotKey1->keySequence().isEmpty() &&
        HotKeyValueShown() == 0)
        return TInputError{HotKey1, HotKeyRefusal(HotKey1->keySequence()[0])};
    return std::nullopt;
}

void TOtherPage::Save(TSQLiteIniFile& option) {
    keys_.Save(option);
    // Untouched, the stored value stays as it is, also one the box cannot show.
    if (HotKey1->keySequence() != loadedHotKey_)
        option.WriteString(QString::fromLatin1(kOther), QStringLiteral("HotKey"),
                           QString::number(HotKeyValueShown()));
}

bool TOtherPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != HotKey1 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    const Qt::KeyboardModifiers held = press->modifiers();
    // Modifiers alone start a combination; Tab leaves the box.
    if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
        key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_unknown ||
        key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return QWidget::eventFilter(watched, event);
    const bool plain = !(held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (plain && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        HotKey1->clear();  // no hot key
        return true;
    }
    if (plain && key == Qt::Key_Escape) {
        // Esc is the dialog's Cancel here too, never a desktop-wide hot key.
        QCoreApplication::sendEvent(this, event);
        return true;
    }
    // The box takes one combination, held as it will be stored.
    const QKeyCombination typed(held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                        Qt::MetaModifier | Qt::KeypadModifier),
                                static_cast<Qt::Key>(key));
    if (const uint16_t value = HotKeyValue(typed))
        HotKey1->setKeySequence(QKeySequence(HotKeyCombination(value)));
    else
        ShowInputError(context_, HotKeyRefusal(typed));
    return true;
}

QString TOtherPage::HotKeyRefusal(QKeyCombination key) {
    return QStringLiteral("“") + QKeySequence(key).toString(QKeySequence::NativeText) +
           QStringLiteral("”不能用作热键，请换一个组合键！");
}

void TOtherPage::cbAutoRunClick(bool checked) {
    if (!loaded_ || !checked)
        return;
    ShowNotice(context_, QStringLiteral("这是本软件唯一需要往") + AutoStartPlaceText() +
                             QStringLiteral("中写信息的地方，如果您打算删除本软件，"
                                            "请先取消此选项，再点击“确定”按钮，这样才不会在您的"
                                            "系统中留下任何垃圾信息！！"));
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
    const QString path = context_.ChooseProgram
                             ? context_.ChooseProgram()
                             : QFileDialog::getOpenFileName(this, QStringLiteral("请选择交易软件"),
                                                            QString(), ProgramFileFilter());
    if (!path.isEmpty())
        EditExchange->setText(path);
}
