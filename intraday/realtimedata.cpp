#include "intraday/realtimedata.h"

#include "quote/clock.h"
#include "quote/defines.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr qsizetype kHeaderSize = 10;
constexpr qsizetype kRecordSize = 32;
constexpr qsizetype kPriceAt = 0;
constexpr qsizetype kVolumeAt = 8;
constexpr qsizetype kMinuteVolumeAt = 16;
constexpr qsizetype kMinuteAt = 24;

using Header = std::array<char, kHeaderSize>;

// Points are appended in the order minutes come, never sorted, so a service
// that keeps going back and forth in time would grow a series without end.
// No day has more minutes than this; beyond it nothing more is taken.
constexpr size_t kMostPoints = 24 * 60;

Header HeaderFor(const QDate& day) {
    Header h{'Y', 'T'};
    int parts[] = {day.year(), day.month(), day.day()};
    int widths[] = {4, 2, 2};
    char* out = h.data() + 2;
    for (int i = 0; i < 3; ++i) {
        int value = parts[i];
        for (int d = widths[i] - 1; d >= 0; --d) {
            out[d] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        out += widths[i];
    }
    return h;
}

std::runtime_error FileError(const char* what, const QString& path, const QString& reason) {
    return std::runtime_error(std::string(what) + " " + path.toStdString() + ": " +
                              reason.toStdString());
}

// What a minute traded: the rise of the day's cumulative volume. A volume
// that fell (a faulty quote or file) means nothing is known to have
// traded, never a negative bar.
int64_t MinuteVolumeBetween(int64_t previous, int64_t volume) {
    return std::max<int64_t>(0, SaturatingSub(volume, previous));
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// The whole field as an integer, 0 when it is not one.
template <class T>
T IntegerOrZero(std::string_view field) {
    field = Trim(field);
    T value{};
    const char* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value);
    return ec == std::errc() && ptr == end && !field.empty() ? value : T{};
}

// A rename survives a power cut only once the folder's entry is on disk
// too. Best effort: the file itself is already whole and in place.
void SyncFolderOf(const QString& filePath) {
#ifndef _WIN32
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        qWarning("Cannot sync the folder of %s", qPrintable(filePath));
    if (fd >= 0)
        ::close(fd);
#else
    Q_UNUSED(filePath);  // NTFS commits the rename's metadata itself
#endif
}

QString SeriesNameOf(const QString& filePath) {
    return QFileInfo(filePath).completeBaseName();
}

}  // namespace

TRealTimeData::TRealTimeData(const QString& filePath)
    : filePath_(filePath),
      seriesName_(SeriesNameOf(filePath)),
      openMinute_(kOpenMinute),
      // Stored codes tell the market by their length: "gg" + 5 digits is Hong Kong.
      market_(seriesName_.size() == 7 ? TMarket::HongKong : TMarket::AShare) {}

TRealTimeData::~TRealTimeData() {
    try {
        Save();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
}

TRealTimeData::LockedView TRealTimeData::Lock() const {
    LockedView view(*this);
    // Reading the file changes nothing a reader can tell: the points were
    // the file's all along. Series are never made const.
    const_cast<TRealTimeData*>(this)->LoadOnceLocked();
    return view;
}

TRealTimeData::DrawingView TRealTimeData::LockForDrawing() {
    DrawingView view(*this);
    LoadOnceLocked();
    return view;
}

QString TRealTimeData::LockedView::Day() const {
    if (!series_->day_.isValid())
        return {};
    const auto h = HeaderFor(series_->day_);
    return QString::fromLatin1(h.data() + 2, kHeaderSize - 2);
}

void TRealTimeData::Load() {
    std::lock_guard lock(mutex_);
    loaded_ = true;
    LoadLocked();
}

void TRealTimeData::LoadOnceLocked() {
    if (loaded_)
        return;
    loaded_ = true;
    // The first use may be a paint or a worker's quote: neither can do more
    // about a file it cannot read than go on without it, and leave it alone.
    try {
        LoadLocked();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
}

void TRealTimeData::LoadLocked() {
    QFile file(filePath_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        throw FileError("Cannot read", filePath_, file.errorString());
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        unreadable_ = true;
        throw FileError("Cannot read", filePath_, file.errorString());
    }
    unreadable_ = false;

    const QDate today = Clock::Today();
    const Header expected = HeaderFor(today);
    if (data.size() < kHeaderSize || std::memcmp(data.constData(), expected.data(), kHeaderSize))
        return;

    points_.clear();
    maxMinuteVolume_ = 0;
    // The header proves these are today's points: a live quote of today
    // continues them instead of starting over.
    day_ = today;
    const char* p = data.constData() + kHeaderSize;
    for (qsizetype left = data.size() - kHeaderSize;
         left >= kRecordSize && points_.size() < kMostPoints;
         left -= kRecordSize, p += kRecordSize) {
        MinutePoint point;
        point.Price = qFromLittleEndian<int32_t>(p + kPriceAt);
        if (point.Price < 1)
            continue;
        point.Volume = qFromLittleEndian<int64_t>(p + kVolumeAt);
        // A negative minute volume in a file is as wrong as one from a quote.
        point.MinuteVolume = std::max<int64_t>(0, qFromLittleEndian<int64_t>(p + kMinuteVolumeAt));
        point.Minute = qFromLittleEndian<int32_t>(p + kMinuteAt);
        points_.push_back(point);
        if (point.MinuteVolume > maxMinuteVolume_)
            maxMinuteVolume_ = point.MinuteVolume;
    }
}

void TRealTimeData::Save() {
    std::lock_guard lock(mutex_);
    SaveLocked();
}

void TRealTimeData::SaveLocked() {
    if (points_.empty() || unreadable_)
        return;

    // Points without a live quote since creation (loaded or downloaded) are
    // taken as today's, so the next start of the day loads them again.
    const Header header = HeaderFor(day_.isValid() ? day_ : Clock::Today());
    QByteArray data(kHeaderSize + kRecordSize * static_cast<qsizetype>(points_.size()), '\0');
    std::memcpy(data.data(), header.data(), kHeaderSize);
    char* p = data.data() + kHeaderSize;
    for (const MinutePoint& point : points_) {
        qToLittleEndian(point.Price, p + kPriceAt);
        qToLittleEndian(point.Volume, p + kVolumeAt);
        qToLittleEndian(point.MinuteVolume, p + kMinuteVolumeAt);
        qToLittleEndian(point.Minute, p + kMinuteAt);
        p += kRecordSize;
    }

    // Written aside and renamed over the old file once complete, so a crash
    // or a full disk keeps the previous file whole.
    // Unbuffered: a buffered flush that writes only part (a full disk)
    // reports no error and the cut file would be committed. Writing the rest
    // again brings the system's error out.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError("Cannot write", filePath_, file.errorString());
    for (qsizetype done = 0; done < data.size();) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throw FileError("Cannot write", filePath_, reason);
        }
        done += n;
    }
    if (!file.commit())
        throw FileError("Cannot write", filePath_, file.errorString());
    SyncFolderOf(filePath_);
}

void TRealTimeData::Clear() {
    std::lock_guard lock(mutex_);
    LoadOnceLocked();
    ClearLocked();
}

void TRealTimeData::ClearLocked() {
    points_.clear();
}

void TRealTimeData::AddPoint(int64_t price, int64_t volume, const QTime& timeOfDay) {
    if (timeOfDay.isValid())
        AddPoint(price, volume, MinuteOfDay(timeOfDay), Clock::Today());
}

void TRealTimeData::AddPoint(int64_t price, int64_t volume, int32_t minute, const QDate& today) {
    if (price <= 0 || price > std::numeric_limits<int32_t>::max() || minute < 0 ||
        minute >= 24 * 60)
        return;

    std::lock_guard lock(mutex_);
    LoadOnceLocked();
    if (today != day_) {
        ClearLocked();
        day_ = today;
    }

    MinutePoint point{static_cast<int32_t>(price), volume, 0, minute};
    if (points_.empty() || (minute == openMinute_ && points_.back().Minute != openMinute_)) {
        // Everything traded up to the opening minute, the auction included,
        // belongs to it; a later first minute cannot claim what came before.
        // An opening minute after other minutes means those were an older
        // day's (a stale history download): start over.
        ClearLocked();
        if (minute == openMinute_) {
            point.MinuteVolume = MinuteVolumeBetween(0, volume);
            maxMinuteVolume_ = point.MinuteVolume;
        } else {
            maxMinuteVolume_ = 0;
        }
        points_.push_back(point);
        return;
    }

    MinutePoint& last = points_.back();
    if (last.Minute == minute) {
        last.Price = point.Price;
        if (volume > last.Volume) {
            last.MinuteVolume =
                SaturatingAdd(last.MinuteVolume, MinuteVolumeBetween(last.Volume, volume));
            last.Volume = volume;
        }
        if (last.MinuteVolume > maxMinuteVolume_)
            maxMinuteVolume_ = last.MinuteVolume;
        return;
    }

    if (points_.size() >= kMostPoints)
        return;
    point.MinuteVolume = MinuteVolumeBetween(last.Volume, volume);
    points_.push_back(point);
    if (point.MinuteVolume > maxMinuteVolume_)
        maxMinuteVolume_ = point.MinuteVolume;
}

void TRealTimeData::ReplaceWithHistory(std::string_view text, const QDate& day) {
    std::lock_guard lock(mutex_);
    LoadOnceLocked();
    ReplaceLocked(text);
    day_ = day;
}

void TRealTimeData::ReplaceWithHistory(std::string_view text) {
    std::lock_guard lock(mutex_);
    LoadOnceLocked();
    ReplaceLocked(text);
}

void TRealTimeData::ReplaceLocked(std::string_view text) {
    ClearLocked();
    maxMinuteVolume_ = 0;
    int64_t previousVolume = 0;

    while (!text.empty() && points_.size() < kMostPoints) {
        const size_t end = text.find_first_of(";\r\n");
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty())
            continue;

        std::string_view fields[3];
        size_t count = 0;
        for (;;) {
            const size_t comma = line.find(',');
            if (count < 3)
                fields[count] = line.substr(0, comma);
            ++count;
            if (comma == std::string_view::npos)
                break;
            line.remove_prefix(comma + 1);
        }
        if (count != 3)
            continue;

        MinutePoint point;
        const int32_t hhmm = IntegerOrZero<int32_t>(fields[0]);
        point.Minute = hhmm % 100 + hhmm / 100 * 60;
        const int64_t price = PriceToMilli(Trim(fields[1]));
        // A price beyond the record's 32 bits is as unreadable as any other.
        if (price >= std::numeric_limits<int32_t>::min() &&
            price <= std::numeric_limits<int32_t>::max())
            point.Price = static_cast<int32_t>(price);
        const int64_t lots = IntegerOrZero<int64_t>(fields[2]);
        if (lots <= std::numeric_limits<int64_t>::max() / 100 &&
            lots >= std::numeric_limits<int64_t>::min() / 100)
            point.Volume = lots * 100;
        point.MinuteVolume = MinuteVolumeBetween(previousVolume, point.Volume);
        previousVolume = point.Volume;
        points_.push_back(point);
        if (point.MinuteVolume > maxMinuteVolume_)
            maxMinuteVolume_ = point.MinuteVolume;
    }
}
