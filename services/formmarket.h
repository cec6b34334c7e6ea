#pragma once

#include "quote/servicesetup.h"
#include "quote/workerthread.h"
#include "services/getmarketthread.h"
#include "store/settings.h"

#include <QColor>
#include <QDialog>
#include <QList>

#include <array>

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

// The market overview: fourteen top-ten rankings, picked in a tree and
// shown ten rows at a time. A worker fetches them and each list is shown
// as it arrives; a list that could not be had says "获取失败" in its grid
// while the others stand. A dialog closed before the worker ends aborts
// and joins it, and its late lists go nowhere.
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
    enum class TListStatus { None, Arrived, Failed };
    TListStatus Status(int list) const { return lists_[list].Status; }

    // Shown in the grid of a list that could not be had.
    static constexpr const char* kFailedText = "获取失败";

signals:
    // The worker ended; every list it brought is in.
    void DownloadDone();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TListState {
        TListStatus Status = TListStatus::None;
        QList<TMarketRow> Rows;
    };
    void ListReady(int list, bool ok, const QList<TMarketRow>& rows);
    void SetBusy(bool busy);

    const TServiceSetup setup_;
    std::array<TListState, kMarketListCount> lists_;
    int shown_ = 0;  // the list in the grid
    QLabel* lbCaption_ = nullptr;
    QTreeWidget* tvMarket_ = nullptr;
    QTableWidget* SG_ = nullptr;
    QPushButton* btnRefresh_ = nullptr;
    int busy_ = 0;  // busy pointers this dialog set
    TWorkerSet workers_;
};
