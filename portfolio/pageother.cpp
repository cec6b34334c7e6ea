#include "portfolio/pageother.h"

#include "platform/platform.h"
#include "portfolio/hotkeyvalue.h"
#include "quote/hidespan.h"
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
                           QStringLiteral("短信提醒"), QStringLiteral("推送")});
    form->addRow(QStringLiteral("警戒价提示方式："), cbAlertType);
    cbVolumeUnit = new QComboBox(this);
    cbVolumeUnit->addItems({QStringLiteral("手"), QStringLiteral("股")});
    form->addRow(QStringLiteral("买卖量单位："), cbVolumeUnit);
    auto hotKey = [this](const char* name) {
        auto* box = new QKeySequenceEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->installEventFilter(this);
        return box;
    };
    HotKey1 = hotKey("HotKey1");
    HotKeyPrivacy = hotKey("HotKeyPrivacy");
    hotKeys_[0] = {HotKey1, "HotKey", {}};
    hotKeys_[1] = {HotKeyPrivacy, "PrivacyHotKey", {}};
    form->addRow(QStringLiteral("热键："), HotKey1);
    form->addRow(QStringLiteral("隐私模式热键："), HotKeyPrivacy);

    // The span of the day the window hides itself.
    EditHideFrom = new QLineEdit(this);
    EditHideFrom->setObjectName(QStringLiteral("EditHideFrom"));
    EditHideFrom->setPlaceholderText(QStringLiteral("09:00"));
    EditHideTo = new QLineEdit(this);
    EditHideTo->setObjectName(QStringLiteral("EditHideTo"));
    EditHideTo->setPlaceholderText(QStringLiteral("17:30"));
    auto* span = new QHBoxLayout;
    span->addWidget(EditHideFrom);
    span->addWidget(new QLabel(QStringLiteral("至"), this));
    span->addWidget(EditHideTo);
    form->addRow(QStringLiteral("定时隐藏："), span);
    auto* days = new QHBoxLayout;
    const char* const dayNames[7] = {"一", "二", "三", "四", "五", "六", "日"};
    for (int d = 0; d < 7; ++d) {
        cbHideDays[d] = new QCheckBox(QString::fromUtf8(dayNames[d]), this);
        cbHideDays[d]->setObjectName(QStringLiteral("cbHideDay%1").arg(d + 1));
        days->addWidget(cbHideDays[d]);
    }
    form->addRow(QStringLiteral("隐藏日："), days);
    EditExchange = new QLineEdit(this);
    EditExchange->setObjectName(QStringLiteral("EditExchange"));
    auto* choose = new QPushButton(QStringLiteral("选择交易软件"), this);
    auto* exchange = new QHBoxLayout;
    exchange->addWidget(EditExchange);
    exchange->addWidget(choose);
    form->addRow(QStringLiteral("交易软件："), exchange);

    // The main window reads intervals from 1 s to a day.
    const TNumberRule secondsRule{1, 86400, 0, false};
    const TOtherSettings d;  // what a missing key reads as
    keys_.Number(EditInterval, kOther, "Interval", QString::number(d.Interval), secondsRule,
                 "行情刷新间隔");
    keys_.Number(EditDP, kOther, "DPInterval", QString::number(d.DPInterval), secondsRule,
                 "大盘滚动间隔");
    keys_.Flag(cbPosition, kOther, "RememberPosition", d.RememberPosition);
    keys_.Flag(cbAutoCheckUpdate, kOther, "AutoCheckUpdate", d.AutoCheckUpdate);
    keys_.Flag(cbAutoRun, kOther, "AutoRun", d.AutoRun);
    keys_.Flag(cbMiniStart, kOther, "MiniStart", d.MiniStart);
    keys_.Flag(cbAllowMulti, kOther, "AllowMulti", d.AllowMulti);
    keys_.Flag(cbPollAlways, kOther, "PollAlways", d.PollAlways);
    keys_.Index(cbAlertType, kOther, "AlertType", d.AlertType);
    keys_.Index(cbVolumeUnit, kOther, "VolumeUnit", d.VolumeUnit);
    keys_.Text(EditExchange, kOther, "Exchange");
    keys_.Text(EditHideFrom, kOther, "HideFrom");
    keys_.Text(EditHideTo, kOther, "HideTo");

    connect(cbAlertType, &QComboBox::currentIndexChanged, this, &TOtherPage::cbAlertTypeChange);
    connect(cbAutoRun, &QCheckBox::toggled, this, &TOtherPage::cbAutoRunClick);
    connect(choose, &QPushButton::clicked, this, &TOtherPage::sbSelectFileClick);
}

void TOtherPage::Load(TSQLiteIniFile& option) {
    loaded_ = false;  // loading shows no notice and asks nothing
    keys_.Load(option);
    for (THotKeyBinding& b : hotKeys_) {
        const QString stored =
            option.ReadString(QString::fromLatin1(kOther), QString::fromLatin1(b.Key), {});
        bool ok = false;
        const uint value = stored.toUInt(&ok);
        const QKeyCombination key = ok && value <= 0xffff
                                        ? HotKeyCombination(static_cast<uint16_t>(value))
                                        : QKeyCombination(Qt::Key_unknown);
        b.Box->setKeySequence(key.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(key));
        b.Loaded = b.Box->keySequence();
    }
    const QString days = option.ReadString(QString::fromLatin1(kOther), QStringLiteral("HideDays"),
                                           QStringLiteral("12345"));
    for (int d = 0; d < 7; ++d)
        cbHideDays[d]->setChecked(days.contains(QChar(u'1' + d)));
    loaded_ = true;
}

uint16_t TOtherPage::HotKeyValueShown(const QKeySequenceEdit* box) {
    const QKeySequence key = box->keySequence();
    return key.isEmpty() ? 0 : HotKeyValue(key[0]);
}

std::optional<TInputError> TOtherPage::Validate() {
    if (auto error = keys_.Validate())
        return error;
    for (const THotKeyBinding& b : hotKeys_) {
        if (b.Box->keySequence() != b.Loaded && !b.Box->keySequence().isEmpty() &&
            HotKeyValueShown(b.Box) == 0)
            return TInputError{b.Box, HotKeyRefusal(b.Box->keySequence()[0])};
    }
    if (!HotKey1->keySequence().isEmpty() && HotKey1->keySequence() == HotKeyPrivacy->keySequence())
        return TInputError{HotKeyPrivacy,
                           QStringLiteral("隐私模式热键不能与显示/隐藏热键相同，请重新输入！")};
    const QString from = EditHideFrom->text().trimmed();
    const QString to = EditHideTo->text().trimmed();
    for (QLineEdit* box : {EditHideFrom, EditHideTo}) {
        const QString t = box->text().trimmed();
        if (!t.isEmpty() && !ParseClockTime(t).isValid())
            return TInputError{box, QStringLiteral("“定时隐藏”的时间应为00:00到23:59之间的时刻，"
                                                   "例如09:30，或者不填，请重新输入！")};
    }
    if (from.isEmpty() != to.isEmpty())
        return TInputError{
            from.isEmpty() ? EditHideFrom : EditHideTo,
            QStringLiteral("“定时隐藏”需要开始和结束两个时刻，或者都不填，请重新输入！")};
    if (!from.isEmpty() && ParseClockTime(from) == ParseClockTime(to))
        return TInputError{EditHideTo,
                           QStringLiteral("“定时隐藏”的开始和结束不能是同一时刻，请重新输入！")};
    return std::nullopt;
}

void TOtherPage::Save(TSQLiteIniFile& option) {
    keys_.Save(option);
    // Untouched, the stored value stays as it is, also one the box cannot show.
    for (const THotKeyBinding& b : hotKeys_) {
        if (b.Box->keySequence() != b.Loaded)
            option.WriteString(QString::fromLatin1(kOther), QString::fromLatin1(b.Key),
                               QString::number(HotKeyValueShown(b.Box)));
    }
    QString days;
    for (int d = 0; d < 7; ++d)
        if (cbHideDays[d]->isChecked())
            days += QChar(u'1' + d);
    option.WriteString(QString::fromLatin1(kOther), QStringLiteral("HideDays"), days);
}

bool TOtherPage::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QKeySequenceEdit*>(watched);
    if ((box != HotKey1 && box != HotKeyPrivacy) || event->type() != QEvent::KeyPress)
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
        box->clear();  // no hot key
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
        box->setKeySequence(QKeySequence(HotKeyCombination(value)));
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

void TOtherPage::SetPushHooks(std::function<void()> showPushPage,
                              std::function<bool()> pushChosen) {
    showPushPage_ = std::move(showPushPage);
    pushChosen_ = std::move(pushChosen);
}

void TOtherPage::cbAlertTypeChange(int index) {
    if (!loaded_)
        return;
    QString text;
    std::function<void()> show;
    if (index == 2 && phoneNumber_().isEmpty()) {
        text = QStringLiteral("您还没有设置手机号码和飞信密码，是否现在就设置？");
        show = showFetionPage_;
    } else if (index == 3 && pushChosen_ && !pushChosen_()) {
        text = QStringLiteral("您还没有选择推送服务，是否现在就设置？");
        show = showPushPage_;
    } else {
        return;
    }
    const QString caption = QStringLiteral("提示信息");
    const bool yes =
        context_.AskYesNo
            ? context_.AskYesNo(text, caption)
            : QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No) ==
                  QMessageBox::Yes;
    if (yes && show)
        show();
}

void TOtherPage::sbSelectFileClick() {
    const QString path = context_.ChooseProgram
                             ? context_.ChooseProgram()
                             : QFileDialog::getOpenFileName(this, QStringLiteral("请选择交易软件"),
                                                            QString(), ProgramFileFilter());
    if (!path.isEmpty())
        EditExchange->setText(path);
}
