#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>

// Writes "tickwell: first paint" to stderr once the widget's first frame
// has been painted and handed to the window system, so a benchmark can
// time a start from outside the process. Header-only: the bare window the
// benchmark compares against uses it too, without linking Tickwell.
class TFirstPaintReporter final : public QObject {
public:
    explicit TFirstPaintReporter(QWidget* widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The backing store is flushed after the paint events of this pass.
            QTimer::singleShot(0, [] {
                std::fputs("tickwell: first paint\n", stderr);
                std::fflush(stderr);
            });
        }
        return false;
    }
};
