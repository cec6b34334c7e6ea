#include "detail/formhint.h"

#include "detail/cellgrid.h"
#include "gui/figuretext.h"
#include "gui/fonts.h"
#include "intraday/chart.h"
#include "intraday/realtimedata.h"
#include "portfolio/totleearn.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/maininfo.h"
#include "quote/privacymask.h"
#include "quote/recordlists.h"
#include "quote/staleness.h"
#include "store/settings.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace {

constexpr int kRowHeight = 16;
constexpr int kQuoteColumns = 6;
constexpr int kQuoteRows = 7;
constexpr int kLevelColumns = 7;
constexpr int kLevelRows = 5;
constexpr int kGainColumns = 6;
constexpr int kGainRows = 4;
// Both grids come out 324 pixels wide with their lines; one pixel of panel
// is left on the right.
constexpr int kClientWidth = kQuoteColumns + 319;
constexpr int kSpacerWidth = kQuoteColumns - kLevelColumns + 22;
constexpr int kChartHeight = 150;
constexpr int kChartOffHeight = 4;
constexpr int kBorder = 1;

const QColor kPanelColor(221, 221, 221);
const QColor kCaptionBack(255, 251, 240);
const QColor kHeaderBand(255, 255, 225);
const QColor kLineColor(192, 192, 192);
const QColor kBorderColor(128, 128, 128);

QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

int32_t ClampMilli(int64_t milli) {
    return static_cast<int32_t>(std::clamp<int64_t>(milli, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

QColor FromStored(uint32_t windowsColor) {
    return QColor::fromRgb(WindowsColorToRgb(windowsColor));
}

// A level's volume arrives in shares; in lots it loses its last two digits.
QString LevelVolume(const TFigure& shares, int volumeUnit) {
    QString text = Text(shares.View());
    if (volumeUnit != 0)
        return text;
    if (text.size() <= 2)
        return QStringLiteral("0");
    text.chop(2);
    return text;
}

void FillPanel(QWidget* widget, const QColor& color) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

// Shows the popup's chart image at its top-left corner.
class TChartView final : public QWidget {
public:
    TChartView(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, image_);
    }

private:
    const QImage& image_;
};

bool IsValueColumn(THintGrid grid, int col) {
    if (grid == THintGrid::Levels)
        return col == 1 || col == 2 || col == 5 || col == 6;
    return col % 2 == 1;
}

}  // namespace

TFormHint::TFormHint(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      chart_(kClientWidth, kChartHeight, QImage::Format_RGB32) {
    // The popup follows the pointer; it must never take the focus from the grid.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("详细信息"));
    QFont font(ResolveFontFamily(QStringLiteral("宋体")));
    font.setPixelSize(12);
    setFont(font);
    FillPanel(this, kBorderColor);
    chart_.fill(Qt::white);

    panel_ = new QWidget(this);
    FillPanel(panel_, kPanelColor);

    sg_ = new TCellGrid(kQuoteColumns, kQuoteRows, panel_);
    sg_->SetColumnWidths({42, 64, 42, 64, 42, 64});
    panelBK_ = new QWidget(panel_);
    FillPanel(panelBK_, Qt::white);
    imageRealTime_ = new TChartView(chart_, panelBK_);
    panelLine_ = new QWidget(panel_);
    FillPanel(panelLine_, kLineColor);
    sg2_ = new TCellGrid(kLevelColumns, kLevelRows, panel_);
    sg2_->SetColumnWidths({42, 53, 53, kSpacerWidth, 42, 53, 53});
    sg1_ = new TCellGrid(kGainColumns, kGainRows, panel_);
    sg1_->SetColumnWidths({42, 64, 42, 64, 42, 64});

    for (TCellGrid* g : {sg_, sg1_, sg2_}) {
        g->SetRowHeight(kRowHeight);
        g->SetBackground(kPanelColor);
    }
    sg_->SetDrawCell(
        [this](QPainter& p, int c, int r, const QRect& rc) { SGDrawCell(p, c, r, rc); });
    sg1_->SetDrawCell(
        [this](QPainter& p, int c, int r, const QRect& rc) { SG1DrawCell(p, c, r, rc); });
    sg2_->SetDrawCell(
        [this](QPainter& p, int c, int r, const QRect& rc) { SG2DrawCell(p, c, r, rc); });

    SetCaptions();
    ApplySettings(TSettings());
}

TFormHint::~TFormHint() = default;

void TFormHint::SetPrivacy(bool on) {
    if (privacy_ == on)
        return;
    privacy_ = on;
    lastHoverRow_ = -1;
    if (on)
        MaskHolding();  // an open popup keeps nothing visible
}

void TFormHint::MaskHolding() {
    // Rows 0 to 2 of the gains area: trade, cost and break-even price,
    // count, amount and market value, the day's and the total gain and
    // its rate. The remark is the user's own words, not a figure.
    for (int row = 0; row < 3; ++row) {
        for (int col : {1, 3, 5}) {
            if (!sg1_->Cell(col, row).isEmpty())
                sg1_->SetCell(col, row, QString::fromLatin1(kPrivacyMask));
        }
    }
}

void TFormHint::ApplySettings(const TSettings& settings) {
    const TColorSettings& c = settings.ColorSet;
    textColor_ = FromStored(c.NormalFont);
    captionColor_ = FromStored(c.TitleFont);
    upColor_ = FromStored(c.Zhang);
    downColor_ = FromStored(c.Die);
    flatColor_ = FromStored(c.Ping);
    chartColors_.Text = WindowsColorToRgb(c.NormalFont);
    chartColors_.Up = WindowsColorToRgb(c.Zhang);
    chartColors_.Down = WindowsColorToRgb(c.Die);
    chartColors_.Flat = WindowsColorToRgb(c.Ping);
    chartColors_.Volume = WindowsColorToRgb(c.Volume);

    fontName_ = settings.Interface.FontName;
    sg_->setFont(GridFont(THintGrid::Quote));
    sg1_->setFont(GridFont(THintGrid::Gains));
    sg2_->setFont(GridFont(THintGrid::Levels));

    volumeUnit_ = settings.Other.VolumeUnit;
    SetPrivacy(settings.Other.Privacy);
    intervalMs_ = settings.TimerIntervalMs();
    alphaBlend_ = settings.Interface.HintFormAlphaBlend;
    alphaValue_ = std::clamp(settings.Interface.AlphaBlendValue, 0, 255);
    if (isVisible())
        ApplyOpacity();

    SetAreas(settings.Interface.ShowRealTimeChart, settings.Interface.ShowBuySaleArea,
             settings.Interface.ShowEvenbreakArea);
    sg_->update();
    sg1_->update();
    sg2_->update();
}

void TFormHint::SetAreas(bool chart, bool levels, bool gains) {
    showChart_ = chart;
    showLevels_ = levels;
    showGains_ = gains;
    ArrangeAreas();
}

void TFormHint::ArrangeAreas() {
    const bool any = showChart_ || showLevels_ || showGains_;
    const int quoteHeight = (kRowHeight + 1) * kQuoteRows;
    const int chartHeight = !any ? 0 : showChart_ ? kChartHeight : kChartOffHeight;
    const int lineHeight = any ? 1 : 0;
    const int levelsHeight = any && showLevels_ ? (kRowHeight + 1) * kLevelRows : 0;
    const int gainsHeight = any && showGains_ ? (kRowHeight + 1) * kGainRows - 1 : 0;

    int y = 0;
    const auto stack = [&](THintArea area, QWidget* widget, int height) {
        const QRect r(0, y, kClientWidth, height);
        areas_[static_cast<size_t>(area)] = r;
        widget->setGeometry(r);
        widget->setVisible(height > 0);
        y += height;
    };
    stack(THintArea::Quote, sg_, quoteHeight);
    stack(THintArea::Chart, panelBK_, chartHeight);
    stack(THintArea::Line, panelLine_, lineHeight);
    stack(THintArea::Levels, sg2_, levelsHeight);
    stack(THintArea::Gains, sg1_, gainsHeight);
    const int clientHeight = y + (any ? 0 : 1);

    imageRealTime_->setGeometry(0, 0, kClientWidth, chartHeight);
    imageRealTime_->setVisible(showChart_);
    panel_->setGeometry(kBorder, kBorder, kClientWidth, clientHeight);
    setFixedSize(kClientWidth + 2 * kBorder, clientHeight + 2 * kBorder);
}

QSize TFormHint::ClientSize() const {
    return panel_->size();
}

QRect TFormHint::AreaRect(THintArea area) const {
    return areas_[static_cast<size_t>(area)];
}

QFont TFormHint::GridFont(THintGrid grid) const {
    QFont font(ResolveFontFamily(fontName_));
    int size = grid == THintGrid::Gains ? 9 : 8;
    if (fontName_ == QStringLiteral("宋体"))
        size = 9;
    else if (fontName_ == QStringLiteral("Tahoma"))
        size = 8;
    font.setPointSize(size);
    return font;
}

void TFormHint::showEvent(QShowEvent* event) {
    ApplyOpacity();
    QWidget::showEvent(event);
}

void TFormHint::ApplyOpacity() {
    setWindowOpacity(alphaBlend_ ? alphaValue_ / 255.0 : 1.0);
}

QPoint TFormHint::PlaceNear(QPoint cursor, QSize size, const QRect& screen) {
    int left = cursor.x() + 10;
    int top = cursor.y() + 20;
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    if (left + size.width() > screenRight)
        left = screenRight - size.width() - 10;
    if (top + size.height() > screenBottom)
        top -= size.height() + 40;
    if (top < screen.y()) {
        // Neither below nor above fits: beside the pointer, right of it or
        // else left, whole on the screen. The popup must not come under the
        // pointer, or the grid would lose it and close the popup.
        left = cursor.x() + 10;
        if (left + size.width() > screenRight)
            left = cursor.x() - 10 - size.width();
        top = std::max(screen.y(),
                       std::min(cursor.y() - size.height() / 2, screenBottom - size.height()));
    }
    return QPoint(std::max(left, screen.x()), top);
}

THoverOutcome TFormHint::ShowDetailFor(int row, const THoverGrid& grid, QPoint cursorGlobal) {
    THoverOutcome outcome;
    if (row == lastHoverRow_)
        return outcome;
    const THoverTarget target = ResolveHoverRow(row, grid);
    outcome.PointerOnIndexLine = target.OnIndexLine;
    switch (target.Kind) {
        case THoverKind::Outside:
            CloseDetail();
            lastHoverRow_ = row;
            outcome.Action = THoverOutcome::TAction::Closed;
            return outcome;
        case THoverKind::Beyond:
            outcome.Action = THoverOutcome::TAction::Skipped;
            return outcome;
        case THoverKind::Stock:
            FillStock(*grid.Lists->Stock(target.Record));
            break;
        case THoverKind::Index:
            FillIndex(grid.Lists->IndexRecord(target.Record), grid.Totals);
            break;
        case THoverKind::MissingIndex:
            FillIndex(nullptr, grid.Totals);
            break;
    }

    const QScreen* screen = QGuiApplication::screenAt(cursorGlobal);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen != nullptr ? screen->availableGeometry() : QRect();
    move(PlaceNear(cursorGlobal, size(), screenRect));
    show();
    raise();
    lastHoverRow_ = row;
    outcome.Action = THoverOutcome::TAction::Shown;
    return outcome;
}

void TFormHint::CloseDetail() {
    hide();
}

TCellGrid* TFormHint::Grid(THintGrid grid) const {
    switch (grid) {
        case THintGrid::Quote:
            return sg_;
        case THintGrid::Gains:
            return sg1_;
        case THintGrid::Levels:
            return sg2_;
    }
    return sg_;
}

QString TFormHint::CellText(THintGrid grid, int col, int row) const {
    return Grid(grid)->Cell(col, row);
}

// ---- Captions and fills ----

void TFormHint::SetCaptions() {
    SetQuoteCaptionsForStock(true);
    const char* const quoteTop[4][3] = {
        {"代码", "名称", "时间"},
        {"当前价", "涨跌额", "涨跌幅"},
        {"昨收", "今开", "成交量"},
        {"最高", "最低", "成交额"},
    };
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; i < 3; ++i)
            sg_->SetCell(i * 2, row, QString::fromUtf8(quoteTop[row][i]));
    }

    const char* const gains[3][3] = {
        {"成交价", "成本价", "盈利价"},
        {"持股数", "总金额", "现市值"},
        {"日涨跌", "总收益", "收益率"},
    };
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 3; ++i)
            sg1_->SetCell(i * 2, row, QString::fromUtf8(gains[row][i]));
    }
    sg1_->SetCell(0, 3, QStringLiteral("备注"));

    for (int row = 0; row < kLevelRows; ++row) {
        const QString level = QString::number(row + 1);
        sg2_->SetCell(0, row, QStringLiteral("买") + level);
        sg2_->SetCell(4, row, QStringLiteral("卖") + level);
    }
}

void TFormHint::SetQuoteCaptionsForStock(bool stock) {
    const char* const forStock[3][3] = {
        {"涨停价", "跌停价", "委比"},
        {"委买", "买量", "换手率"},
        {"委卖", "卖量", ""},
    };
    const char* const forIndex[3][3] = {
        {"上涨", "平盘", "下跌"},
        {"", "", ""},
        {"", "", ""},
    };
    const auto& captions = stock ? forStock : forIndex;
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 3; ++i)
            sg_->SetCell(i * 2, row + 4, QString::fromUtf8(captions[row][i]));
    }
}

// Rows 1 to 3 read the same for a security and an index.
void TFormHint::FillQuoteRows(const TQuoteData& q) {
    const TFigure* const values[3][3] = {
        {&q.Price, &q.Change, &q.ChangePct},
        {&q.PrevClose, &q.Open, &q.VolumeText},
        {&q.High, &q.Low, &q.AmountText},
    };
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 3; ++i)
            sg_->SetCell(i * 2 + 1, row + 1, Text(values[row][i]->View()));
    }
}

void TFormHint::FillStock(const TMainInfo& record) {
    const TQuoteData q = record.Quote();
    SetQuoteCaptionsForStock(true);

    QString quoteValues[7][3] = {
        {Text(record.Code), Text(q.Name), Text(q.QuoteTime.View())},
        {},
        {},
        {},
        {Text(record.LimitUpText), Text(record.LimitDownText), Text(q.OrderRatio.View())},
        {Text(q.BidPrice.View()), Text(q.BidVol.View()), Text(q.TurnoverRate.View())},
        {Text(q.AskPrice.View()), Text(q.AskVol.View()), QString()},
    };
    // Old figures say how old they are.
    const TQuoteAge age = QuoteAge(q, q.CodeEx.rfind("hk", 0) == 0, Clock::Now(), intervalMs_);
    if (age.Stale)
        quoteValues[6][2] = DelayText(age.Seconds);
    for (int row : {0, 4, 5, 6}) {
        for (int i = 0; i < 3; ++i)
            sg_->SetCell(i * 2 + 1, row, quoteValues[row][i]);
    }
    FillQuoteRows(q);

    for (int k = 0; k < kLevelRows; ++k) {
        const size_t level = static_cast<size_t>(k);
        sg2_->SetCell(1, k, Text(q.Bids[level].Price.View()));
        sg2_->SetCell(2, k, LevelVolume(q.Bids[level].Vol, volumeUnit_));
        sg2_->SetCell(5, k, Text(q.Asks[level].Price.View()));
        sg2_->SetCell(6, k, LevelVolume(q.Asks[level].Vol, volumeUnit_));
    }

    const double marketValue =
        static_cast<double>(record.Count) * static_cast<double>(q.PriceMilli) / 1000.0;
    const QString gains[3][3] = {
        {Text(record.BuyText), Text(record.CostPriceText), Text(record.BreakevenText)},
        {Text(record.CountText), Text(record.CostAmountText),
         Text(FormatThousands(marketValue, 0))},
        {Text(record.TodayGainText), Text(record.GainText), Text(record.GainPctText)},
    };
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 3; ++i)
            sg1_->SetCell(i * 2 + 1, row, gains[row][i]);
    }
    sg1_->SetCell(1, 3, Text(record.Remark));
    for (int col = 2; col < kGainColumns; ++col)
        sg1_->SetCell(col, 3, QString());
    if (privacy_)
        MaskHolding();

    DrawRecordChart(record, q);
}

void TFormHint::FillIndex(const TMainInfo* record, const TTotleEarn* totals) {
    SetQuoteCaptionsForStock(false);
    if (record != nullptr) {
        const TQuoteData q = record->Quote();
        const std::string_view code = record->Code;
        sg_->SetCell(1, 0, Text(code.size() > 2 ? code.substr(2, 6) : std::string_view()));
        sg_->SetCell(3, 0, Text(GbkPrefix(q.Name, 8)));
        sg_->SetCell(5, 0, Text(q.QuoteTime.View()));
        FillQuoteRows(q);
        // The parser keeps the up/unchanged/down counts in the bid and ask slots.
        sg_->SetCell(1, 4, Text(q.BidPrice.View()));
        sg_->SetCell(3, 4, Text(q.BidVol.View()));
        sg_->SetCell(5, 4, Text(q.AskPrice.View()));
        for (int row : {5, 6}) {
            for (int col : {1, 3, 5})
                sg_->SetCell(col, row, QString());
        }
        DrawRecordChart(*record, q);
    } else {
        for (int row = 0; row < kQuoteRows; ++row) {
            for (int col : {1, 3, 5})
                sg_->SetCell(col, row, QString());
        }
        chart_.fill(Qt::white);
        imageRealTime_->update();
    }

    const TTotleEarn none;
    const TTotleEarn& t = totals != nullptr ? *totals : none;
    const QString gains[4][3] = {
        {},
        {QString(), Text(t.TotalAmount), Text(t.MarketValue)},
        {Text(t.DayChange), Text(t.TotalGain), Text(t.GainRate)},
        {},
    };
    for (int row = 0; row < kGainRows; ++row) {
        for (int i = 0; i < 3; ++i)
            sg1_->SetCell(i * 2 + 1, row, gains[row][i]);
    }
    for (int col : {2, 4})
        sg1_->SetCell(col, 3, QString());
    if (privacy_)
        MaskHolding();

    for (int row = 0; row < kLevelRows; ++row) {
        for (int col : {1, 2, 5, 6})
            sg2_->SetCell(col, row, QString());
    }
}

void TFormHint::DrawRecordChart(const TMainInfo& record, const TQuoteData& q) {
    if (record.Series) {
        DrawChart(*record.Series, ClampMilli(PriceToMilli(q.PrevClose)),
                  ClampMilli(PriceToMilli(q.High)), ClampMilli(PriceToMilli(q.Low)),
                  ClampMilli(q.PriceMilli), chart_, chartColors_);
    } else {
        chart_.fill(Qt::white);
    }
    imageRealTime_->update();
}

// ---- Cell drawing ----

QColor TFormHint::TextColor(THintGrid grid, int col, int row) const {
    if (grid == THintGrid::Gains && row == 3)
        return col == 0 ? captionColor_ : textColor_;
    if (!IsValueColumn(grid, col))
        return captionColor_;
    switch (grid) {
        case THintGrid::Quote:
            return QuoteValueColor(col, row);
        case THintGrid::Gains:
            return GainsValueColor(col, row);
        case THintGrid::Levels:
            return LevelsValueColor(col, row);
    }
    return textColor_;
}

QColor TFormHint::ColorAgainstPrevClose(const QString& price) const {
    const int64_t value = PriceToMilli(price.toStdString());
    const int64_t prevClose = PriceToMilli(sg_->Cell(1, 2).toStdString());
    if (value == prevClose)
        return flatColor_;
    return value > prevClose ? upColor_ : downColor_;
}

QColor TFormHint::QuoteValueColor(int col, int row) const {
    if (row == 0)
        return textColor_;
    const QString& text = sg_->Cell(col, row);
    if (row == 1)
        return sg_->Cell(3, 1).startsWith(QLatin1Char('-')) ? downColor_ : upColor_;
    const bool index = sg_->Cell(0, 4) == QStringLiteral("上涨");
    if (index && row == 4)
        return col == 1 ? upColor_ : col == 3 ? flatColor_ : downColor_;
    const bool againstPrevClose = (col == 3 && row == 2) || (col == 1 && row == 3) ||
                                  (col == 3 && row == 3) ||
                                  (!index && col == 1 && (row == 4 || row == 5));
    if (againstPrevClose)
        return ColorAgainstPrevClose(text);
    if (col == 5 && row == 4) {
        if (text.isEmpty() || text == QStringLiteral("0.00%"))
            return flatColor_;
        return text.startsWith(QLatin1Char('-')) ? downColor_ : upColor_;
    }
    return textColor_;
}

QColor TFormHint::GainsValueColor(int col, int row) const {
    if (row != 2)
        return textColor_;
    const QString& text = sg1_->Cell(col, row);
    if (text == QStringLiteral("0.00") || text == QStringLiteral("0"))
        return flatColor_;
    return text.startsWith(QLatin1Char('-')) ? downColor_ : upColor_;
}

QColor TFormHint::LevelsValueColor(int col, int row) const {
    if (col == 1 || col == 5)
        return ColorAgainstPrevClose(sg2_->Cell(col, row));
    return textColor_;
}

void TFormHint::DrawCaption(QPainter& p, const QRect& rect, const QString& text,
                            const QColor& back) {
    p.fillRect(rect, back);
    if (text.isEmpty())
        return;
    p.setClipRect(rect);
    p.setPen(captionColor_);
    p.drawText(rect.x() + 3, rect.y() + 2 + QFontMetrics(p.font()).ascent(), text);
}

void TFormHint::DrawValue(QPainter& p, const QRect& rect, const QString& text, const QColor& back,
                          const QColor& color) {
    p.fillRect(rect, back);
    if (text.isEmpty())
        return;
    const QFontMetrics fm(p.font());
    // A figure wider than its cell (an index's amount, a large holding)
    // is shown by its unit rather than cut at the left.
    const QString shown = FitFigure(text, rect.width() - 6, fm);
    p.setClipRect(rect);
    p.setPen(color);
    p.drawText(rect.x() + rect.width() - fm.horizontalAdvance(shown) - 3,
               rect.y() + 2 + fm.ascent(), shown);
}

void TFormHint::SGDrawCell(QPainter& p, int col, int row, const QRect& rect) {
    const bool value = IsValueColumn(THintGrid::Quote, col);
    // Row 0 is a header band across both kinds of cell.
    const QColor back = row == 0 ? kHeaderBand : value ? QColor(Qt::white) : kCaptionBack;
    if (value)
        DrawValue(p, rect, sg_->Cell(col, row), back, QuoteValueColor(col, row));
    else
        DrawCaption(p, rect, sg_->Cell(col, row), back);
}

void TFormHint::SG1DrawCell(QPainter& p, int col, int row, const QRect& rect) {
    if (row == 3) {
        if (col == 0) {
            DrawCaption(p, rect, sg1_->Cell(col, row), kCaptionBack);
        } else if (col == 1) {
            // The remark gets one band over the rest of the row.
            const QRect band = rect.united(sg1_->CellRect(kGainColumns - 1, row));
            p.fillRect(band, Qt::white);
            const QString& remark = sg1_->Cell(1, 3);
            if (!remark.isEmpty()) {
                p.setClipRect(band.adjusted(0, 0, -2, 0));
                p.setPen(textColor_);
                p.drawText(band.x() + 2, band.y() + 2 + QFontMetrics(p.font()).ascent(), remark);
            }
        }
        return;
    }
    if (IsValueColumn(THintGrid::Gains, col))
        DrawValue(p, rect, sg1_->Cell(col, row), Qt::white, GainsValueColor(col, row));
    else
        DrawCaption(p, rect, sg1_->Cell(col, row), kCaptionBack);
}

void TFormHint::SG2DrawCell(QPainter& p, int col, int row, const QRect& rect) {
    if (col == 3) {
        // One white band down the whole spacer, grid lines included.
        if (row == 0)
            p.fillRect(QRect(rect.x(), 0, rect.width(), sg2_->height()), Qt::white);
        return;
    }
    if (IsValueColumn(THintGrid::Levels, col))
        DrawValue(p, rect, sg2_->Cell(col, row), Qt::white, LevelsValueColor(col, row));
    else
        DrawCaption(p, rect, sg2_->Cell(col, row), kCaptionBack);
}
