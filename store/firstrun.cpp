#include "store/firstrun.h"

#include "store/inireader.h"

#include "portfolio/feeparams.h"
#include "quote/clock.h"
#include "store/settings.h"
#include "store/settingspaths.h"
#include "store/sqliteinifile.h"

#include <QFile>
#include <QSaveFile>

#include <exception>
#include <stdexcept>
#include <string>

namespace {

const QString kNet = QStringLiteral("Net");
const QString kProxyPass = QStringLiteral("ProxyPass");

bool IsProxyPass(const QString& section, const QString& key) {
    return section.compare(kNet, Qt::CaseInsensitive) == 0 &&
           key.compare(kProxyPass, Qt::CaseInsensitive) == 0;
}

std::runtime_error FileError(const char* what, const QString& path) {
    return std::runtime_error(std::string(what) + path.toStdString());
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError("Cannot read ", path);
    return file.readAll();
}

// Leaves `bytes` as path + ".bak" (replacing an older copy) and deletes the
// original. The copy is complete before the original goes.
void MoveToBackup(const QString& path, const QByteArray& bytes) {
    const QString backup = path + QStringLiteral(".bak");
    QSaveFile file(backup);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError("Cannot write ", backup);
    if (!QFile::remove(path))
        throw FileError("Cannot delete ", path);
}

// The old options file with every "ProxyPass" line of section "Net"
// carrying `scrambled` instead of the plain password, so the backup keeps
// no password in the clear. Section names, keys and "=" are ASCII in both
// UTF-8 and GBK, so the lines are edited as bytes.
QByteArray WithScrambledProxyPass(const QByteArray& bytes, const QString& scrambled) {
    QByteArray out;
    out.reserve(bytes.size() + 64);
    QString section;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = bytes.mid(start, end - start);
        start = end;
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            section = QString::fromLatin1(trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed());
        } else if (!trimmed.startsWith(';')) {
            const qsizetype eq = trimmed.indexOf('=');
            const QString key = QString::fromLatin1(trimmed.left(eq).trimmed());
            if (eq > 0 && IsProxyPass(section, key)) {
                const char* ending = line.endsWith("\r\n") ? "\r\n"
                                     : line.endsWith('\n') ? "\n"
                                                           : "";
                out += "ProxyPass=" + scrambled.toLatin1() + ending;
                continue;
            }
        }
        out += line;
    }
    return out;
}

// Like ImportIniFile, but the proxy password is scrambled before it is
// written, so the plain text never reaches the store.
void ImportLegacyOptions(const TSettingsPaths& paths) {
    const QByteArray original = ReadBytes(paths.OptionsIniPath);
    const QList<TIniSection> sections = ParseIniText(DecodeUtf8OrGbk(original.toStdString()));

    TSQLiteIniFile ini(paths.SettingsPath);
    ini.SetOptionName(QString::fromLatin1(kOptionTable));

    // The file may bring its own scramble key; otherwise the store's is used.
    QString key = ini.ReadString(QStringLiteral("Other"), QStringLiteral("ScrambleKey"),
                                 QString::fromLatin1(kDefaultScrambleKey));
    for (const TIniSection& section : sections) {
        for (const TIniEntry& entry : section.Entries) {
            if (section.Name == u"Other" && entry.Key == u"ScrambleKey")
                key = entry.Value;
        }
    }
    UseScrambleKey(key);

    QString scrambledPass;
    bool hasProxyPass = false;
    {
        TStoreTransaction transaction(ini, TStoreTransaction::TOnError::KeepWrittenOnError);
        for (const TIniSection& section : sections) {
            for (const TIniEntry& entry : section.Entries) {
                QString value = entry.Value;
                if (IsProxyPass(section.Name, entry.Key)) {
                    value = ScramblePassword(entry.Value);
                    scrambledPass = value;
                    hasProxyPass = true;
                }
                ini.WriteString(section.Name, entry.Key, value);
            }
        }
        transaction.Commit();
    }
    MoveToBackup(paths.OptionsIniPath,
                 hasProxyPass ? WithScrambledProxyPass(original, scrambledPass) : original);
}

}  // namespace

void WriteFirstRunContents(const QString& settingsPath) {
    struct Row {
        const char* Section;
        const char* Key;
        const char* Value;
    };
    static constexpr Row kRows[] = {
        {"000001", "CodeEX", "sz000001"},  {"000001", "Name", "深发展Ａ"},
        {"600000", "CodeEX", "sh600000"},  {"600000", "Name", "浦发银行"},
        {"000002", "CodeEX", "sz000002"},  {"000002", "Name", "万  科Ａ"},
        {"300001", "CodeEX", "sz300001"},  {"300001", "Name", "特锐德"},
        {"ZSFix", "sh000001", "上证指数"}, {"ZSFix", "sz399001", "深证成指"},
        {"Stocks", "000001000", ""},       {"Stocks", "000002001", ""},
        {"Stocks", "600000002", ""},       {"Stocks", "300001003", ""},
    };
    try {
        TSQLiteIniFile ini(settingsPath);
        ini.SetOptionName(QString::fromLatin1(kStocksTable));
        TStoreTransaction transaction(ini);
        for (const Row& row : kRows) {
            ini.WriteString(QString::fromUtf8(row.Section), QString::fromUtf8(row.Key),
                            QString::fromUtf8(row.Value));
        }
        // A new store starts with the fees in force today; a store without
        // these keys keeps the older rates it always charged.
        const TFeeParams fees = FeesInForce(Clock::Today());
        const QString section = QString::fromLatin1(kFeeSection);
        auto number = [](float v) { return QString::number(static_cast<double>(v), 'g', 6); };
        ini.SetOptionName(QString::fromLatin1(kOptionTable));
        ini.WriteString(section, QStringLiteral("DanXiang"), QString::number(fees.OneWay ? 1 : 0));
        ini.WriteString(section, QStringLiteral("YHS"), number(fees.StampPerMille));
        ini.WriteString(section, QStringLiteral("YJ"), number(fees.CommissionPerMille));
        ini.WriteString(section, QStringLiteral("YJMini"), number(fees.CommissionMin));
        ini.WriteString(section, QStringLiteral("GHF"), number(fees.TransferPerThousand));
        ini.WriteString(section, QStringLiteral("GHFMini"), number(fees.TransferMin));
        ini.WriteString(section, QStringLiteral("GHFMode"),
                        QString::number(fees.TransferByAmount ? 1 : 0));
        ini.WriteString(section, QStringLiteral("Other"), number(fees.OtherFee));
        transaction.Commit();
    } catch (...) {
        // Without its contents the file would pass for a store at the next
        // start and the watched list would stay empty.
        QFile::remove(settingsPath);
        throw;
    }
}

bool WriteShippedIndices(const QString& settingsPath) {
    struct Row {
        const char* Market;
        const char* Code;
        const char* Name;
    };
    // The download from the update host replaces these when one is set.
    static constexpr Row kIndices[] = {
        {"sh", "000001", "上证指数"}, {"sh", "000016", "上证50"},
        {"sh", "000300", "沪深300"},  {"sh", "000688", "科创50"},
        {"sh", "000905", "中证500"},  {"sh", "000852", "中证1000"},
        {"sz", "399001", "深证成指"}, {"sz", "399006", "创业板指"},
        {"sz", "399330", "深证100"},  {"hk", "HSI", "恒生指数"},
        {"hk", "HSCEI", "国企指数"},  {"hk", "HSTECH", "恒生科技指数"},
    };
    TSQLiteIniFile ini(settingsPath);
    ini.SetOptionName(QString::fromLatin1(kIndexTable));
    // Checked under the write lock: a download importing meanwhile wins.
    TStoreTransaction transaction(ini);
    bool empty = true;
    ini.ReadTable(
        [&empty](std::string_view, std::string_view, std::string_view) { empty = false; });
    if (!empty)
        return false;
    for (const Row& row : kIndices)
        ini.WriteString(QString::fromLatin1(row.Market), QString::fromLatin1(row.Code),
                        QString::fromUtf8(row.Name));
    transaction.Commit();
    return true;
}

TStartupContents PrepareSettingsStore(const TSettingsPaths& paths) {
    TStartupContents done;
    if (QFile::exists(paths.StocksIniPath)) {
        const QByteArray original = ReadBytes(paths.StocksIniPath);
        ImportIniFile(paths.StocksIniPath, paths.SettingsPath, QString::fromLatin1(kStocksTable),
                      false);
        MoveToBackup(paths.StocksIniPath, original);
        done.ImportedStocks = true;
    }
    if (QFile::exists(paths.OptionsIniPath)) {
        ImportLegacyOptions(paths);
        done.ImportedOptions = true;
    }
    if (!QFile::exists(paths.SettingsPath)) {
        WriteFirstRunContents(paths.SettingsPath);
        done.CreatedFirstRun = true;
    }
    try {
        done.ShippedIndices = WriteShippedIndices(paths.SettingsPath);
    } catch (const std::exception&) {
        // Only the index choice stays empty; the program runs all the same.
    }
    return done;
}
