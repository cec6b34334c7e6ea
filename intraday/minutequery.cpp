#include "intraday/minutequery.h"

#include "quote/marketrules.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <string>
#include <vector>

namespace {

bool AllDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Digits with at most one decimal point between them.
bool IsDecimal(std::string_view text) {
    const size_t point = text.find('.');
    if (point == std::string_view::npos)
        return AllDigits(text);
    return AllDigits(text.substr(0, point)) && AllDigits(text.substr(point + 1));
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        line.remove_prefix(start);
        const size_t end = line.find(' ');
        fields.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return fields;
}

// Longest figures taken: beyond these they are no market's figures, and
// the volume's lots must still fit the series' 64 bits as shares.
constexpr size_t kLongestPrice = 12;
constexpr size_t kLongestVolume = 16;
constexpr size_t kLongestAmount = 24;

}  // namespace

std::optional<TMinuteHistory> ParseMinuteQueryReply(std::string_view reply, std::string_view code) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(reply.data(), static_cast<qsizetype>(reply.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue status = root.value(QLatin1String("code"));
    if (!status.isDouble() || status.toDouble() != 0)
        return std::nullopt;
    const QJsonObject day = root.value(QLatin1String("data"))
                                .toObject()
                                .value(QString::fromLatin1(code.data(), code.size()))
                                .toObject()
                                .value(QLatin1String("data"))
                                .toObject();
    const QString date = day.value(QLatin1String("date")).toString();
    const std::string dateText = date.toStdString();
    if (dateText.size() != 8 || !AllDigits(dateText))
        return std::nullopt;
    const int value = std::stoi(dateText);
    TMinuteHistory history;
    history.Day = QDate(value / 10000, value / 100 % 100, value % 100);
    if (!history.Day.isValid())
        return std::nullopt;

    const QJsonArray lines = day.value(QLatin1String("data")).toArray();
    if (lines.isEmpty())
        return std::nullopt;
    const bool shares = code.size() == 8 && BoardOf(code.substr(2)) == TBoard::Star;
    int lastMinute = -1;
    for (const QJsonValue& entry : lines) {
        if (!entry.isString())
            return std::nullopt;
        const std::string line = entry.toString().toStdString();
        const std::vector<std::string_view> f = SplitFields(line);
        if (f.size() != 4 || f[0].size() != 4 || !AllDigits(f[0]) || !IsDecimal(f[1]) ||
            f[1].size() > kLongestPrice || !AllDigits(f[2]) || f[2].size() > kLongestVolume ||
            !IsDecimal(f[3]) || f[3].size() > kLongestAmount)
            return std::nullopt;
        const int hour = (f[0][0] - '0') * 10 + (f[0][1] - '0');
        const int minute = (f[0][2] - '0') * 10 + (f[0][3] - '0');
        if (hour > 23 || minute > 59 || hour * 60 + minute <= lastMinute)
            return std::nullopt;
        lastMinute = hour * 60 + minute;
        std::string volume(f[2]);
        if (shares)
            volume = std::to_string(std::stoll(volume) / 100);
        history.Text.append(f[0]).append(",").append(f[1]).append(",").append(volume).append(";");
    }
    return history;
}
