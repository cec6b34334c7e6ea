#pragma once

#include "portfolio/optionpage.h"

#include <QKeySequence>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLineEdit;

// Page 7, "其它设置": intervals, start-up, alerts, the hot keys (show or
// hide, privacy), the span of the day the window hides itself and the
// trading program.
class TOtherPage final : public QWidget, public TOptionPage {
    Q_OBJECT

public:
    // `showFetionPage` opens the SMS page (asked for when SMS alerts are
    // chosen without a phone number).
    TOtherPage(const TOptionsContext& context, std::function<void()> showFetionPage,
               std::function<QString()> phoneNumber, QWidget* parent = nullptr);

    // `showPushPage` opens the push page, asked for when push alerts are
    // chosen while `pushChosen` says no service is.
    void SetPushHooks(std::function<void()> showPushPage, std::function<bool()> pushChosen);

    QWidget* Widget() override { return this; }
    void Load(TSQLiteIniFile& option) override;
    void Save(TSQLiteIniFile& option) override;
    std::optional<TInputError> Validate() override;

    // The key typed into the hot-key box as stored, 0 for none.
    uint16_t HotKeyValueShown() const { return HotKeyValueShown(HotKey1); }
    static uint16_t HotKeyValueShown(const QKeySequenceEdit* box);
    void sbSelectFileClick();

    QLineEdit* EditInterval = nullptr;
    QLineEdit* EditDP = nullptr;
    QCheckBox* cbPosition = nullptr;
    QCheckBox* cbAutoCheckUpdate = nullptr;
    QCheckBox* cbAutoRun = nullptr;
    QCheckBox* cbMiniStart = nullptr;
    QCheckBox* cbAllowMulti = nullptr;
    QCheckBox* cbPollAlways = nullptr;  // "PollAlways"
    QComboBox* cbAlertType = nullptr;
    QComboBox* cbVolumeUnit = nullptr;
    QKeySequenceEdit* HotKey1 = nullptr;
    QKeySequenceEdit* HotKeyPrivacy = nullptr;  // "PrivacyHotKey"
    QLineEdit* EditHideFrom = nullptr;          // "HH:mm"
    QLineEdit* EditHideTo = nullptr;
    QCheckBox* cbHideDays[7] = {};  // Monday first
    QLineEdit* EditExchange = nullptr;

protected:
    // The hot-key box: a key press becomes the combination as it will be
    // stored, or is refused with the reason.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QString HotKeyRefusal(QKeyCombination key);
    void cbAlertTypeChange(int index);
    void cbAutoRunClick(bool checked);

    struct THotKeyBinding {
        QKeySequenceEdit* Box = nullptr;
        const char* Key = "";
        QKeySequence Loaded;  // what the box showed after loading
    };

    const TOptionsContext& context_;
    std::function<void()> showFetionPage_;
    std::function<QString()> phoneNumber_;
    std::function<void()> showPushPage_;
    std::function<bool()> pushChosen_;
    TKeyBindings keys_;
    bool loaded_ = false;
    THotKeyBinding hotKeys_[2];
};
