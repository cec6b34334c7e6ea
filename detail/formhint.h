#pragma once

#include "detail/hover.h"
#include "intraday/chartcolors.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>

class QPainter;
class TCellGrid;
class TMainInfo;
struct TQuoteData;
struct TSettings;
struct TTotleEarn;

// The popup's three grids: the quote table, the holding and gains, the five
// bid and ask levels.
enum class THintGrid { Quote, Gains, Levels };

// The stacked areas of the popup, top to bottom.
enum class THintArea { Quote, Chart, Line, Levels, Gains };

// The detail popup beside the main window's grid: a quote table, the
// intraday chart, the five best bid and ask levels and the holding's gains
// of the row under the pointer. It shows a snapshot: it is refilled only
// when the pointer reaches another row, so quotes arriving meanwhile do not
// change it.
//
// How the main window drives it (GUI thread only):
//  - ApplySettings() after the settings are read and whenever they change;
//    SetAreas() when one of the area switches of the menu flips; that is
//    enough for every switch, the popup need not be re-created.
//  - Grid mouse move, while "ShowDetail" is on and click-through is off
//    (or from the click-through poll): ShowDetailFor() with the row under
//    the pointer (-1 for none) and the pointer's global position. Then set
//    the window's "pointer on the rolling line" flag when the outcome
//    carries one, and take the focus back when the outcome is Closed.
//  - Grid mouse enter: ResetHoverRow(), so the next move fills again.
//  - Pointer leaves the grid: CloseDetail().
// The record lists must not change membership during a call; they change
// only on the GUI thread, so no list lock is taken. Quotes are read through
// each record's own lock, the chart under its series' lock.
class TFormHint final : public QWidget {
public:
    explicit TFormHint(QWidget* parent = nullptr);
    ~TFormHint() override;

    void ApplySettings(const TSettings& settings);
    // Privacy mode: the gains area shows "***" for every holding figure.
    // The next hover fills the popup anew.
    void SetPrivacy(bool on);
    // Which of the lower areas are shown; re-stacks them.
    void SetAreas(bool chart, bool levels, bool gains);
    // Sizes and stacks the areas after the three switches.
    void ArrangeAreas();

    THoverOutcome ShowDetailFor(int row, const THoverGrid& grid, QPoint cursorGlobal);
    // Hides the popup; the remembered row stays.
    void CloseDetail();
    void ResetHoverRow() { lastHoverRow_ = -1; }
    int LastHoverRow() const { return lastHoverRow_; }

    // The fills ShowDetailFor uses. An index without a record (the rolling
    // line before its first step) shows empty values and a blank chart.
    void FillStock(const TMainInfo& record);
    void FillIndex(const TMainInfo* record, const TTotleEarn* totals);

    // Top-left corner of a popup of `size` for a pointer at `cursor` on the
    // screen's available area: below right of it, kept 10 pixels off the
    // right edge, and above the pointer where it would pass the bottom
    // edge. Where neither fits, beside the pointer and whole on the screen
    // (its top edge first when it is taller than the screen).
    static QPoint PlaceNear(QPoint cursor, QSize size, const QRect& screen);

    // Inside the 1-pixel window border.
    QSize ClientSize() const;
    QRect AreaRect(THintArea area) const;  // client coordinates; height 0 when off
    bool ChartShown() const { return showChart_; }

    QString CellText(THintGrid grid, int col, int row) const;
    // The colour the cell's text is drawn in.
    QColor TextColor(THintGrid grid, int col, int row) const;
    QFont GridFont(THintGrid grid) const;
    const QImage& ChartImage() const { return chart_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TCellGrid* Grid(THintGrid grid) const;
    void MaskHolding();
    void SetCaptions();
    void SetQuoteCaptionsForStock(bool stock);
    void FillQuoteRows(const TQuoteData& q);
    void DrawRecordChart(const TMainInfo& record, const TQuoteData& q);
    void ApplyOpacity();

    void SGDrawCell(QPainter& p, int col, int row, const QRect& rect);
    void SG1DrawCell(QPainter& p, int col, int row, const QRect& rect);
    void SG2DrawCell(QPainter& p, int col, int row, const QRect& rect);
    void DrawCaption(QPainter& p, const QRect& rect, const QString& text, const QColor& back);
    void DrawValue(QPainter& p, const QRect& rect, const QString& text, const QColor& back,
                   const QColor& color);

    QColor QuoteValueColor(int col, int row) const;
    QColor GainsValueColor(int col, int row) const;
    QColor LevelsValueColor(int col, int row) const;
    // Up, down or unchanged after the previous close in the quote table.
    QColor ColorAgainstPrevClose(const QString& price) const;

    QWidget* panel_ = nullptr;
    TCellGrid* sg_ = nullptr;
    QWidget* panelBK_ = nullptr;
    QWidget* imageRealTime_ = nullptr;
    QWidget* panelLine_ = nullptr;
    TCellGrid* sg2_ = nullptr;
    TCellGrid* sg1_ = nullptr;
    QImage chart_;
    std::array<QRect, 5> areas_;

    bool showChart_ = true;
    bool showLevels_ = true;
    bool showGains_ = true;
    bool alphaBlend_ = true;
    int alphaValue_ = 200;
    int volumeUnit_ = 0;
    bool privacy_ = false;
    int intervalMs_ = 3000;  // the refresh interval, for how old figures may be
    QString fontName_;
    QColor textColor_;
    QColor captionColor_;
    QColor upColor_;
    QColor downColor_;
    QColor flatColor_;
    TChartColors chartColors_;

    int lastHoverRow_ = -1;
};
