#pragma once

#include "mainwin/alertlogic.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;
class TFormAlert;

// The places of the alert windows: one slot per open or held-back window,
// in the order they stand upwards from the panel. A closed window frees
// its slot and the next alert takes the lowest free one.
class TAlertWindows {
public:
    struct TSlot {
        QString Code;  // empty: free
        TFormAlert* Window = nullptr;
    };

    TAlertWindows() = default;
    TAlertWindows(const TAlertWindows&) = delete;
    TAlertWindows& operator=(const TAlertWindows&) = delete;
    ~TAlertWindows();  // the windows still open go with it

    int Take(const QString& code, TFormAlert* window);
    // Only while `window` still holds the slot.
    void Free(int slot, const TFormAlert* window);
    TFormAlert* Find(const QString& code) const;
    const std::vector<TSlot>& Slots() const { return slots_; }

private:
    std::vector<TSlot> slots_;
};

// The screen an alert window slides on, and the panel's height at its bottom.
struct TAlertScreen {
    QRect Geometry;
    int TaskbarHeight = 0;
};
TAlertScreen PrimaryAlertScreen();

// One alert: a small borderless window that slides in above the panel at
// the right edge, stays about five seconds and slides out again, then
// closes and frees its slot. Created held back; showing it starts the
// slide. The time is counted with the program's tick counter, so a coarse
// timer moves it in bigger steps rather than more slowly.
class TFormAlert final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 281;
    static constexpr int kHeight = 70;

    TFormAlert(const QString& message, const QString& code, TAlertWindows& windows,
               const TAlertScreen& screen, int alphaBlendValue);
    ~TFormAlert() override;

    const QString& Message() const { return message_; }
    void SetMessage(const QString& message);
    const QString& Code() const { return code_; }
    int Slot() const { return slot_; }
    int TaskbarHeight() const { return screen_.TaskbarHeight; }
    const TAlertMotion& Motion() const { return motion_; }

    void TimerShowTimer();
    void TimerHideTimer();
    void ImageHideClick();
    void ImageSetupClick();

signals:
    void SetupRequested(const QString& code);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TAlertWindows;
    void Advance();
    void FreeSlot();

    QString message_;
    QString code_;
    TAlertWindows* windows_;  // null once the list itself goes
    int slot_ = -1;
    TAlertScreen screen_;
    TAlertMotion motion_;
    uint32_t lastTick_ = 0;
    QTimer timerShow_;
    QTimer timerHide_;
    QLabel* lbMsg_ = nullptr;
    QToolButton* imageSetup_ = nullptr;
    QToolButton* imageHide_ = nullptr;
    bool dragging_ = false;
    QPoint dragOffset_;
};
