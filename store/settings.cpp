#include "store/settings.h"

#include "quote/defines.h"
#include "store/inireader.h"
#include "store/sqliteinifile.h"

#include <QFileInfo>
#include <QUuid>

#include <cstdint>
#include <string>
#include <utility>

namespace {

const QString kInterface = QStringLiteral("Interface");
const QString kOther = QStringLiteral("Other");
const QString kPosition = QStringLiteral("Position");
const QString kNet = QStringLiteral("Net");
const QString kColorSet = QStringLiteral("ColorSet");
const QString kFeition = QStringLiteral("Feition");
const QString kHosts = QStringLiteral("Hosts");
const QString kProxyPass = QStringLiteral("ProxyPass");
const QString kPush = QStringLiteral("Push");

// Typed reads of one section; a value outside its range reads as the default.
class TSectionReader {
public:
    TSectionReader(TSQLiteIniFile& ini, const QString& section) : ini_(ini), section_(section) {}

    bool Flag(const char* key, bool def) { return ini_.ReadBool(section_, Key(key), def); }
    QString Text(const char* key, const QString& def = QString()) {
        return ini_.ReadString(section_, Key(key), def);
    }
    int Integer(const char* key, int def, int min, int max) {
        const int value = ini_.ReadInteger(section_, Key(key), def);
        return value >= min && value <= max ? value : def;
    }
    std::optional<int> OptionalInteger(const char* key) {
        int64_t value = 0;
        if (ParseInt64(Text(key).toStdString(), value) && value >= INT32_MIN && value <= INT32_MAX)
            return static_cast<int>(value);
        return std::nullopt;
    }
    uint32_t Color(const char* key, uint32_t def) {
        int64_t value = 0;
        if (ParseInt64(Text(key).toStdString(), value) && value >= 0 && value <= 0xffffff)
            return static_cast<uint32_t>(value);
        return def;
    }

private:
    static QString Key(const char* key) { return QString::fromLatin1(key); }

    TSQLiteIniFile& ini_;
    const QString& section_;
};

void ReadInterface(TSQLiteIniFile& ini, TInterfaceSettings& s) {
    const TInterfaceSettings def;
    TSectionReader r(ini, kInterface);
    s.AlphaBlendValue = r.Integer("AlphaBlendValue", def.AlphaBlendValue, 0, 255);
    s.HintFormAlphaBlend = r.Flag("HintFormAlphaBlend", def.HintFormAlphaBlend);
    s.FontName = r.Text("FontName", def.FontName);
    s.IconIndex = r.Integer("IconIndex", def.IconIndex, 0, 12);
    s.ShowDetail = r.Flag("ShowDetail", def.ShowDetail);
    // A stored empty hint is a choice (no hint, no title), not a missing key.
    QStringList keys;
    ini.ReadSection(kInterface, keys);
    s.TrayIconHint =
        keys.contains(QStringLiteral("TrayIconHint")) ? r.Text("TrayIconHint") : def.TrayIconHint;
    s.ShowTitle = r.Flag("ShowTitle", def.ShowTitle);
    s.ShowDP = r.Flag("ShowDP", def.ShowDP);
    s.ShowRealTimeChart = r.Flag("ShowRealTimeChart", def.ShowRealTimeChart);
    s.ShowEvenbreakArea = r.Flag("ShowEvenbreakArea", def.ShowEvenbreakArea);
    s.ShowBuySaleArea = r.Flag("ShowBuySaleArea", def.ShowBuySaleArea);
    s.Fields = r.Text("Fields", def.Fields);
    s.DivideHeight = r.Integer("DivideHeight", def.DivideHeight, 0, 1000);
    s.Transparent = r.Flag("Transparent", def.Transparent);
}

void ReadOther(TSQLiteIniFile& ini, TOtherSettings& s) {
    const TOtherSettings def;
    TSectionReader r(ini, kOther);
    // A zero interval would make a timer fire without pause.
    s.Interval = r.Integer("Interval", def.Interval, 1, 86400);
    s.DPInterval = r.Integer("DPInterval", def.DPInterval, 1, 86400);
    s.RememberPosition = r.Flag("RememberPosition", def.RememberPosition);
    s.AutoCheckUpdate = r.Flag("AutoCheckUpdate", def.AutoCheckUpdate);
    s.PollAlways = r.Flag("PollAlways", def.PollAlways);
    s.MiniStart = r.Flag("MiniStart", def.MiniStart);
    s.AllowMulti = r.Flag("AllowMulti", def.AllowMulti);
    s.AlertType = r.Integer("AlertType", def.AlertType, 0, 3);
    s.VolumeUnit = r.Integer("VolumeUnit", def.VolumeUnit, 0, 1);
    s.AutoRun = r.Flag("AutoRun", def.AutoRun);
    s.Exchange = r.Text("Exchange");
    s.HotKey = r.Integer("HotKey", def.HotKey, 0, 0xffff);
    s.ScrambleKey = r.Text("ScrambleKey", def.ScrambleKey);
    s.AuthorMail = r.Text("AuthorMail").trimmed();
    s.HomePage = r.Text("HomePage").trimmed();
    s.HelpHost = r.Text("HelpHost").trimmed();
    s.Privacy = r.Flag("Privacy", def.Privacy);
    s.PrivacyHotKey = r.Integer("PrivacyHotKey", def.PrivacyHotKey, 0, 0xffff);
    s.HideFrom = r.Text("HideFrom").trimmed();
    s.HideTo = r.Text("HideTo").trimmed();
    s.HideDays = r.Text("HideDays", def.HideDays).trimmed();
    s.QuoteSource = r.Integer("QuoteSource", def.QuoteSource, 0, 2);
    // A control character cannot go into a header line: the built-in one
    // stands in for such a value.
    s.UserAgent = r.Text("UserAgent").trimmed();
    for (const QChar c : std::as_const(s.UserAgent)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            s.UserAgent.clear();
            break;
        }
    }

    s.Ver = r.Text("Ver");
    if (!IsInstallationId(s.Ver)) {
        s.Ver = NewInstallationId();
        ini.WriteString(kOther, QStringLiteral("Ver"), s.Ver);
    }
}

void ReadNet(TSQLiteIniFile& ini, const TNetSettings& inForce, TNetSettings& s) {
    TSectionReader r(ini, kNet);
    s = inForce;
    const int index = r.Integer("ProxyIndex", 0, INT32_MIN, INT32_MAX);
    if (index >= 0 && index < kProxyChoiceCount) {
        s.ProxyIndex = index;
        s.ProxyAccess = kProxyChoices[index].Access;
        s.Proxy.Kind = kProxyChoices[index].Kind;
    }
    s.Proxy.IP = r.Text("ProxyIP");
    s.Proxy.Port = r.Text("ProxyPort");
    s.Proxy.User = r.Text("ProxyUser");
    s.Proxy.Domain = r.Text("ProxyDomain");

    s.Proxy.Pass = ReadScrambledKey(ini, kNet, kProxyPass);
}

void ReadPush(TSQLiteIniFile& ini, TPushSettings& s) {
    const TPushSettings def;
    TSectionReader r(ini, kPush);
    s.Desktop = r.Flag("Desktop", def.Desktop);
    s.Service = r.Integer("Service", def.Service, 0, kPushServiceCount - 1);
    s.Server = r.Text("Server").trimmed();
    s.Key = ReadScrambledKey(ini, kPush, QStringLiteral("Key"));
    s.Secret = ReadScrambledKey(ini, kPush, QStringLiteral("Secret"));
}

void ReadColors(TSQLiteIniFile& ini, const TColorSettings& inForce, TColorSettings& s) {
    TSectionReader r(ini, kColorSet);
    s.ColorSetIndex = r.Integer("ColorSetIndex", 0, 0, 2);
    s.NormalFont = r.Color("NormalFont", inForce.NormalFont);
    s.TitleFont = r.Color("TitleFont", inForce.TitleFont);
    s.Zhang = r.Color("Zhang", inForce.Zhang);
    s.Die = r.Color("Die", inForce.Die);
    s.Ping = r.Color("Ping", inForce.Ping);
    s.Volume = r.Color("Volume", inForce.Volume);
    s.Stale = r.Color("Stale", inForce.Stale);
}

void ReadHosts(TSQLiteIniFile& ini, THostSettings& s) {
    const THostSettings def;
    TSectionReader r(ini, kHosts);
    s.Quote = r.Text("Quote", def.Quote).trimmed();
    s.QuoteTencent = r.Text("QuoteTencent", def.QuoteTencent).trimmed();
    s.Chart = r.Text("Chart", def.Chart).trimmed();
    s.Minute = r.Text("Minute", def.Minute).trimmed();
    s.MinuteQuery = r.Text("MinuteQuery", def.MinuteQuery).trimmed();
    s.Rank = r.Text("Rank").trimmed();
    s.Lookup = r.Text("Lookup").trimmed();
    s.Search = r.Text("Search", def.Search).trimmed();
    s.Update = r.Text("Update").trimmed();
    s.UpdateKey = r.Text("UpdateKey").trimmed();
    s.SMS = r.Text("SMS").trimmed();
    s.Web = r.Text("Web").trimmed();
}

}  // namespace

TSettings LoadSettings(const QString& settingsPath, const TSettings& inForce) {
    TSQLiteIniFile ini(settingsPath);
    ini.SetOptionName(QString::fromLatin1(kOptionTable));

    TSettings s;
    ReadInterface(ini, s.Interface);
    ReadOther(ini, s.Other);
    s.Other.ScrambleKey = UseScrambleKey(s.Other.ScrambleKey);
    if (s.Other.RememberPosition) {
        TSectionReader r(ini, kPosition);
        s.Position.Left = r.OptionalInteger("Left");
        s.Position.Top = r.OptionalInteger("Top");
    }
    ReadNet(ini, inForce.Net, s.Net);
    s.ServiceFee = ReadFeeParams(ini);
    ReadColors(ini, inForce.ColorSet, s.ColorSet);
    TSectionReader feition(ini, kFeition);
    s.Feition.PhoneNum = feition.Text("PhoneNum");
    s.Feition.Password = UnscramblePassword(feition.Text("Password"));
    ReadPush(ini, s.Push);
    ReadHosts(ini, s.Hosts);
    return s;
}

bool ReadAllowMulti(const QString& settingsPath) {
    const bool def = TOtherSettings().AllowMulti;
    if (!QFileInfo::exists(settingsPath))
        return def;
    TSQLiteIniFile ini(settingsPath);
    ini.SetOptionName(QString::fromLatin1(kOptionTable));
    return ini.ReadBool(kOther, QStringLiteral("AllowMulti"), def);
}

QString UseScrambleKey(const QString& key) {
    // A malformed key falls back to the built-in one rather than leaving an
    // earlier store's key in force.
    if (SetScrambleKey(key.toStdString()))
        return key;
    SetScrambleKey(kDefaultScrambleKey);
    return QString::fromLatin1(kDefaultScrambleKey);
}

QPoint StartPosition(const TPositionSettings& position, const QSize& screen, const QSize& window) {
    return {position.Left.value_or((screen.width() - window.width()) / 2),
            position.Top.value_or((screen.height() - window.height()) / 2)};
}

namespace {

bool IsLowerHex(const QString& text) {
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

}  // namespace

bool IsScrambledText(const QString& text) {
    if (text.size() % 2 != 0 || !IsLowerHex(text))
        return false;
    // Plain passwords of hex digits ("123456", a date) are common. Only
    // what scrambling a typed text can give counts: it unscrambles to
    // UTF-8 without control characters and scrambles back to itself (no
    // zero byte cut it short).
    const std::string scrambled = text.toStdString();
    const std::string plain = UnscrambleText(scrambled);
    if (ScrambleText(plain) != scrambled || !IsValidUtf8(plain))
        return false;
    for (const QChar c : QString::fromStdString(plain)) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString ScramblePassword(const QString& password) {
    const std::string scrambled = ScrambleText(password.toStdString());
    return QString::fromLatin1(scrambled.data(), static_cast<qsizetype>(scrambled.size()));
}

QString UnscramblePassword(const QString& stored) {
    return DecodeUtf8OrGbk(UnscrambleText(stored.toStdString()));
}

QString ReadScrambledKey(TSQLiteIniFile& ini, const QString& section, const QString& key) {
    const QString stored = ini.ReadString(section, key, QString());
    if (IsScrambledText(stored))
        return UnscramblePassword(stored);
    // Left in plain text by an older version or by hand: take it as it
    // stands and keep it scrambled from now on.
    if (!stored.isEmpty())
        ini.WriteString(section, key, ScramblePassword(stored));
    return stored;
}

QString NewInstallationId() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

bool IsInstallationId(const QString& text) {
    return text.size() == 32 && IsLowerHex(text);
}

TColorSettings ColorScheme(int index) {
    TColorSettings scheme;  // the defaults are scheme 0
    if (index == 1) {
        scheme.ColorSetIndex = 1;
        scheme.NormalFont = scheme.TitleFont = scheme.Zhang = scheme.Die = scheme.Ping =
            scheme.Volume = 0;
    }
    return scheme;
}
