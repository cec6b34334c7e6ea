#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QMenu;

// The delete command's question: it names the row by its name, by its code
// while no name is known yet, and a separator as such, never as "“”".
QString DeleteQuestion(const QString& code, const QString& name);

// The window's two menus: the tray menu (pmTrayIcon) and the grid menu
// (pmGrid, opened by the right button). Each entry is a QAction whose
// object name is the entry's name ("ItemStop", "H1", ...); the main window
// connects them to its commands.
class TMainMenus final : public QObject {
    Q_OBJECT

public:
    // `altClickHint`: the set-up entry names Alt+click as its shortcut
    // (not where the window manager takes Alt+click for itself).
    explicit TMainMenus(bool altClickHint, QObject* parent = nullptr);
    ~TMainMenus() override;

    QMenu* TrayMenu() const { return tray_.get(); }
    QMenu* GridMenu() const { return grid_.get(); }
    // The entry of either menu with this name; null when there is none.
    QAction* Item(const char* name) const;

    // "停止(&S)" while refreshing runs, "开始(&S)" while it is stopped.
    void SetStopped(bool stopped);
    // The per-row captions of the set-up and delete entries, enabled only
    // on a row of the watched list.
    void SetRow(const QString& name, bool watchedRow);

private:
    QAction* Add(QMenu* menu, const char* name, const QString& caption);
    QString SetupCaption(const QString& what) const;

    bool altClickHint_;

    std::unique_ptr<QMenu> tray_;
    std::unique_ptr<QMenu> grid_;
};
