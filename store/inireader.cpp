#include "store/inireader.h"

#include "quote/gbk.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringView>

#include <stdexcept>

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (n - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            const unsigned char min = k == 1 ? lo : 0x80;
            const unsigned char max = k == 1 ? hi : 0xBF;
            if (t < min || t > max)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

namespace {

QString Unquoted(QStringView value) {
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        value = value.mid(1, value.size() - 2);
    return value.toString();
}

}  // namespace

QString DecodeUtf8OrGbk(std::string_view bytes) {
    if (IsValidUtf8(bytes)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return QString::fromStdString(DecodeGbk(bytes));
}

QList<TIniSection> ParseIniText(const QString& text) {
    QList<TIniSection> sections;
    // Where each name was first seen: a file of many sections must not
    // search all earlier ones for every header.
    QHash<QString, qsizetype> positions;
    qsizetype current = -1;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();  // also drops the '\r' of CRLF files
        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
            const auto at = positions.constFind(name);
            if (at != positions.constEnd()) {
                current = *at;
            } else {
                current = sections.size();
                positions.insert(name, current);
                sections.append(TIniSection{name, {}});
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (current < 0 || eq < 0)
            continue;
        const QStringView key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        sections[current].Entries.append(
            TIniEntry{key.toString(), Unquoted(line.mid(eq + 1).trimmed())});
    }
    return sections;
}

QList<TIniSection> ReadIniFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("无法读取配置文件“" +
                                 QDir::toNativeSeparators(path).toStdString() + "”：" +
                                 file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    return ParseIniText(
        DecodeUtf8OrGbk(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}
