#pragma once

#include "quote/servicesetup.h"
#include "quote/workerthread.h"
#include "store/settings.h"

#include <QColor>
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;

// How one cell of the ranking grid is drawn.
struct TMarketCellStyle {
    QColor Background;
    QColor Text;
    Qt::Alignment Align;
    int RightPad = 0;  // pixels kept free on the right
};
TMarketCellStyle MarketCellStyle(int row, int column, const QString& text,
                                 const TColorSettings& colors);

// The market overview: fourteen top-ten rankings fetched in one request,
// picked in a tree and shown ten rows at a time. The download runs on a
// worker; a dialog closed before it ends aborts and joins it, and its late
// result goes nowhere.
class TFormMarket final : public QDialog {
    Q_OBJECT

public:
    TFormMarket(TServiceSetup setup, const TColorSettings& colors, QWidget* parent = nullptr);
    ~TFormMarket() override;

    // Caption, column-3 header and rows of list i (0..13).
    void ShowList(int i);
    // Starts a new download (the refresh button).
    void Refresh();

    QTreeWidget* Tree() const { return tvMarket_; }
    QTableWidget* Grid() const { return SG_; }
    QLabel* Caption() const { return lbCaption_; }
    QString Cell(int row, int column) const;
    bool Busy() const { return busy_ > 0; }
    const QStringList& Groups() const { return groups_; }

signals:
    // A download ended and its result (if any) is shown.
    void DownloadDone();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MarketReady(bool ok, const QStringList& groups);
    void SetBusy(bool busy);

    const TServiceSetup setup_;
    QStringList groups_;  // of the last reply, in request order
    QStringList rows_;    // of the list being shown
    QLabel* lbCaption_ = nullptr;
    QTreeWidget* tvMarket_ = nullptr;
    QTableWidget* SG_ = nullptr;
    QPushButton* btnRefresh_ = nullptr;
    int busy_ = 0;  // busy pointers this dialog set
    TWorkerSet workers_;
};
