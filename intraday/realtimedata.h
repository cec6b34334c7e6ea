#pragma once

#include "intraday/chartstate.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

// One minute of a security's trading day. Prices are thousandths of the
// currency unit, volumes are shares.
struct MinutePoint {
    int32_t Price = 0;
    int64_t Volume = 0;        // cumulative volume of the day at this point
    int64_t MinuteVolume = 0;  // traded within this minute
    int32_t Minute = 0;        // minute of the day

    friend bool operator==(const MinutePoint&, const MinutePoint&) = default;
};

enum class TMarket : uint8_t { AShare = 1, HongKong = 2 };

// The intraday minute series of one security, kept in a small binary file:
// "YT" + yyyymmdd, then one 32-byte little-endian record per point.
//
// The refresh worker adds points while the history download replaces them
// and the GUI thread draws or saves, so every operation holds the series'
// own lock; readers reach the points only through Lock(). The state of the
// series' chart sits behind the same lock, written only by the drawing.
class TRealTimeData final {
public:
    class LockedView;
    class DrawingView;

    // The file is read at the series' first use, not here: a long watched
    // list would open a thousand files before its window shows. From then
    // on the series holds the file's points when it belongs to today. The
    // operation that reads it throws std::runtime_error when an existing
    // file cannot be read; the series then goes on empty and never writes
    // over that file.
    explicit TRealTimeData(const QString& filePath);
    // Saves; a failure is logged and dropped (destructors must not throw).
    ~TRealTimeData();

    TRealTimeData(const TRealTimeData&) = delete;
    TRealTimeData& operator=(const TRealTimeData&) = delete;

    // Replaces the points with those of the file when its header carries
    // today's date; any other file is left alone. Throws std::runtime_error
    // when an existing file cannot be read.
    void Load();
    // Writes the file if there is at least one point (a series never used
    // has none). The file is replaced
    // whole or not at all; throws std::runtime_error (path and reason) on
    // failure.
    void Save();
    // Drops the points; the day and the largest minute volume stay.
    void Clear();
    // Adds or updates the point of the quote's minute. Cheap: it looks at
    // the last point only.
    void AddPoint(int64_t price, int64_t volume, const QTime& timeOfDay);
    // The same for a minute of the given day; a refresh asks the date once
    // for all its quotes.
    void AddPoint(int64_t price, int64_t volume, int32_t minute, const QDate& today);
    // Replaces every point with the records of a minute-history text:
    // "HHMM,price,lots;" repeated. Malformed records are skipped.
    void ReplaceWithHistory(std::string_view text);
    // The same for the minutes of a known trading day (a valid date). A
    // history of today is continued by the next live quote; one of another
    // day is started over by it and is never saved as today's.
    void ReplaceWithHistory(std::string_view text, const QDate& day);

    // Fixed at construction; readable without the lock.
    const QString& FilePath() const { return filePath_; }
    const QString& SeriesName() const { return seriesName_; }
    int32_t OpenMinute() const { return openMinute_; }
    TMarket Market() const { return market_; }

    // Holds the series' lock until the view is destroyed. Never keep one
    // across a call into another series.
    LockedView Lock() const;
    // The same, with write access to the chart state; for the drawing.
    DrawingView LockForDrawing();

private:
    // The file's points at the first use. Caller holds the lock.
    void LoadOnceLocked();
    void LoadLocked();
    void ClearLocked();
    void SaveLocked();
    void ReplaceLocked(std::string_view text);

    const QString filePath_;
    const QString seriesName_;
    const int32_t openMinute_;
    const TMarket market_;

    mutable std::mutex mutex_;
    bool loaded_ = false;      // the file has been read, or tried
    bool unreadable_ = false;  // it could not be: it is left as it is
    QDate day_;  // invalid until the series is known to hold a day's points
    std::vector<MinutePoint> points_;
    int64_t maxMinuteVolume_ = 0;
    TChartState chart_;
};

// Read access to a series while holding its lock.
class TRealTimeData::LockedView {
public:
    const std::vector<MinutePoint>& Points() const { return series_->points_; }
    int64_t MaxMinuteVolume() const { return series_->maxMinuteVolume_; }
    // "yyyymmdd", or empty before the series has a day.
    QString Day() const;
    const TChartState& Chart() const { return series_->chart_; }

protected:
    explicit LockedView(const TRealTimeData& series) : series_(&series), lock_(series.mutex_) {}

private:
    friend class TRealTimeData;

    const TRealTimeData* series_;
    std::unique_lock<std::mutex> lock_;
};

class TRealTimeData::DrawingView : public LockedView {
public:
    using LockedView::Chart;
    TChartState& Chart() { return drawn_->chart_; }

private:
    friend class TRealTimeData;
    explicit DrawingView(TRealTimeData& series) : LockedView(series), drawn_(&series) {}

    TRealTimeData* drawn_;
};
