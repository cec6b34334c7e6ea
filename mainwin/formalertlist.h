#pragma once

#include "gui/usermessage.h"

#include <QDialog>
#include <QString>

#include <vector>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class TAlertDesk;
class TMainInfo;
class TRecordLists;

// "警戒列表": every watched security with an alert level, its four levels
// editable in place (the stocks page's rules; a refused text goes back
// with the reason), when each fired today, a button that clears the
// levels that fired, and today's alerts below. An edit is written to the
// store at once and the record takes it, so the next refresh tests it.
class TFormAlertList final : public QDialog {
    Q_OBJECT

public:
    // `selectCode` adds that security's row when it has no level yet and
    // puts the cursor in its first level.
    TFormAlertList(QString settingsPath, TRecordLists& lists, TAlertDesk& desk,
                   TMessagePresenter showMessage, const QString& selectCode = QString(),
                   QWidget* parent = nullptr);

    QTableWidget* Levels() const { return levels_; }
    QTableWidget* History() const { return history_; }
    // Row of a security in Levels(), -1 when it has none.
    int RowOf(const QString& code) const;
    // Sets the levels that fired today to none.
    void ClearFired();

    // Columns of Levels().
    enum { kCode, kName, kPrice, kAlert1, kAlert2, kUpPct, kDownPct, kFiredAt, kColumns };

private:
    void Fill(const QString& selectCode);
    void FillHistory();
    void CellEdited(QTableWidgetItem* item);
    void Tell(const QString& text, const QString& caption);
    TMainInfo* Record(int row) const;
    void Store(TMainInfo& record, int column, const QString& text);

    QString settingsPath_;
    TRecordLists& lists_;
    TAlertDesk& desk_;
    TMessagePresenter showMessage_;
    QTableWidget* levels_ = nullptr;
    QTableWidget* history_ = nullptr;
    std::vector<QString> codes_;  // per row of levels_
    bool filling_ = false;
};
