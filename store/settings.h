#pragma once

#include "portfolio/feeparams.h"
#include "quote/defines.h"
#include "quote/moxhttp.h"
#include "quote/serviceurl.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

class TSQLiteIniFile;

// The settings catalogue: every key of table "Option" with its type and
// default, read into plain values. Widgets apply them; nothing here shows
// anything.

inline constexpr const char* kOptionTable = "Option";
inline constexpr const char* kStocksTable = "Stocks";
inline constexpr const char* kIndexTable = "zs";  // the indices the options dialog offers

// Colours are kept as stored: Windows colour numbers, red + 256 x green +
// 65536 x blue.
struct TColorSettings {
    int ColorSetIndex = 0;  // 0 default scheme, 1 black and white, 2 the user's
    uint32_t NormalFont = 0;
    uint32_t TitleFont = 0;
    uint32_t Zhang = 255;       // rises
    uint32_t Die = 32768;       // falls
    uint32_t Ping = 0;          // unchanged
    uint32_t Volume = 8421376;  // volume bars
    uint32_t Stale = 8421504;   // rows whose figures are old: grey
};

// A stored colour as 0xAARRGGBB with full alpha (what QColor::fromRgb and
// QRgb take), and back.
constexpr uint32_t WindowsColorToRgb(uint32_t bgr) {
    return 0xff000000u | (bgr & 0xffu) << 16 | (bgr & 0xff00u) | (bgr >> 16 & 0xffu);
}
constexpr uint32_t RgbToWindowsColor(uint32_t rgb) {
    return (rgb >> 16 & 0xffu) | (rgb & 0xff00u) | (rgb & 0xffu) << 16;
}

struct TInterfaceSettings {
    int AlphaBlendValue = 200;  // 0..255, 255 opaque
    bool HintFormAlphaBlend = true;
    QString FontName = QStringLiteral("Tahoma");
    int IconIndex = 0;  // 0..12
    QString TrayIconHint = QStringLiteral("Tickwell");
    bool ShowDetail = true;
    bool ShowTitle = true;
    bool ShowDP = true;
    bool ShowRealTimeChart = true;
    bool ShowEvenbreakArea = true;
    bool ShowBuySaleArea = true;
    QString Fields = QString::fromLatin1(kDefaultColumns);
    int DivideHeight = 3;
    bool Transparent = false;
};

struct TOtherSettings {
    int Interval = 3;    // seconds, at least 1
    int DPInterval = 3;  // seconds, at least 1
    bool RememberPosition = true;
    bool AutoCheckUpdate = true;
    bool MiniStart = false;
    bool AllowMulti = true;
    int AlertType = 0;   // 0 window, 1 flash the tray icon first, 2 SMS, 3 push
    int VolumeUnit = 0;  // 0 lots, 1 shares
    bool AutoRun = false;
    // "PollAlways": refresh round the clock, not only while a watched
    // market is in session.
    bool PollAlways = false;
    QString Exchange;
    int HotKey = 0;  // 16-bit shortcut value, 0 none
    QString Ver;     // installation identifier, 32 lowercase hex digits
    // Key of the password scrambling; 16 lowercase letters.
    QString ScrambleKey = QString::fromLatin1(kDefaultScrambleKey);
    // The maker's contacts for the help menu; empty leaves the entry off.
    QString AuthorMail;     // "AuthorMail": a mail address
    QString HomePage;       // "HomePage": the web site, host or base URL
    QString HelpHost;       // "HelpHost": host of the help and FAQ pages
    bool Privacy = false;   // "Privacy": holding figures show "***"
    int PrivacyHotKey = 0;  // "PrivacyHotKey": shortcut value like HotKey, 0 none
    // "HideFrom", "HideTo" ("HH:mm"; both set or none) and "HideDays" (the
    // weekdays, Monday 1 … Sunday 7, as digits): the window hides itself.
    QString HideFrom;
    QString HideTo;
    QString HideDays = QStringLiteral("12345");
    // Which quote service a refresh asks: 0 the automatic choice (the
    // first, the second while the first keeps failing, Hong Kong codes from
    // the second), 1 the first only, 2 the second (Tencent) only.
    int QuoteSource = 0;
    // "UserAgent": what every request names as its client; empty: a
    // current desktop browser's, built in.
    QString UserAgent;
};

// The stored window position; read only when RememberPosition is on.
struct TPositionSettings {
    std::optional<int> Left;
    std::optional<int> Top;
};

// The network page's proxy choices, "ProxyIndex" 0..3: none, the system's,
// an HTTP proxy, a SOCKS 4 proxy. Each is the HTTP client's access index
// and the proxy's kind.
struct TProxyChoice {
    uint8_t Access;
    uint8_t Kind;
};
inline constexpr int kProxyChoiceCount = 4;
inline constexpr TProxyChoice kProxyChoices[kProxyChoiceCount] = {{0, 0}, {1, 0}, {3, 1}, {3, 2}};

struct TNetSettings {
    int ProxyIndex = 0;       // 0..3, as chosen in the options dialog
    uint8_t ProxyAccess = 0;  // the HTTP client's access index
    TmoxProxy Proxy;          // Pass unscrambled
};

struct TFeitionSettings {
    QString PhoneNum;
    QString Password;  // unscrambled
};

// Section "Push": alerts to the desktop and to the phone.
struct TPushSettings {
    bool Desktop = false;  // a desktop notification with every alert
    // 0 none, 1 ntfy, 2 Bark, 3 ServerChan, 4 PushPlus, 5 WeCom bot,
    // 6 DingTalk bot, 7 Feishu bot.
    int Service = 0;
    QString Server;  // base or webhook address; empty: the service's public one
    QString Key;     // topic, device key, SendKey, token or bot key; unscrambled
    QString Secret;  // a bot's signing secret; unscrambled
};
inline constexpr int kPushServiceCount = 8;

// Hosts of the remote services. A value is a host, host:port or a base URL
// with scheme; an empty one keeps its feature quiet.
struct THostSettings {
    QString Quote = QStringLiteral("hq.sinajs.cn");        // quote and ranking lists
    QString QuoteTencent = QStringLiteral("qt.gtimg.cn");  // the second quote service
    QString Chart = QStringLiteral("image.sinajs.cn");
    QString Minute = QStringLiteral("data.gtimg.cn");
    QString MinuteQuery =
        QStringLiteral("web.ifzq.gtimg.cn");  // the JSON minute query, asked first
    // The market overview's list service; empty: not set, and the overview
    // chooses by "Quote" (RankingRoute, services/getmarketthread.h).
    QString Rank;
    QString Lookup;
    QString Search = QStringLiteral("smartbox.gtimg.cn");  // the live lookup
    QString Update;
    // Public Ed25519 key (64 hex digits) the update server's installers are
    // signed with; empty: no installer is ever run.
    QString UpdateKey;
    QString SMS;
    QString Web;
};

struct TSettings {
    TInterfaceSettings Interface;
    TOtherSettings Other;
    TPositionSettings Position;
    TNetSettings Net;
    TFeeParams ServiceFee;
    TColorSettings ColorSet;
    TFeitionSettings Feition;
    TPushSettings Push;
    THostSettings Hosts;

    int TimerIntervalMs() const { return Other.Interval * 1000; }
    int TimerDPIntervalMs() const { return Other.DPInterval * 1000; }
};

// The built-in colour schemes: 0 "缺省模式", 1 "黑白模式". Scheme 2 is the
// user's own choice and lives in the settings only; any other index gives
// scheme 0.
TColorSettings ColorScheme(int index);

// Reads table "Option" of the store. `inForce` supplies what the catalogue
// leaves to the running program: the colours in force and the proxy state
// a "ProxyIndex" outside 0..3 leaves unchanged. Values missing or not of
// their type (range included) read as their defaults.
//
// Writes back what it has to: a new "Ver" when there is none, and a
// plain-text "ProxyPass" of an old store in scrambled form. Applies the
// scramble key to the program-wide scrambling. Store errors propagate.
TSettings LoadSettings(const QString& settingsPath, const TSettings& inForce = TSettings());

// "AllowMulti" of an existing store, read without preparing or changing
// anything, so that a copy the rule refuses writes nothing; the default
// when there is no store yet.
bool ReadAllowMulti(const QString& settingsPath);

// The window's position at start: the stored one, or centred on the screen.
QPoint StartPosition(const TPositionSettings& position, const QSize& screen, const QSize& window);

// Makes `key` the key of the program-wide password scrambling; a key that
// is not 16 lowercase letters gives the built-in one. The key in force.
QString UseScrambleKey(const QString& key);

// Whether a stored password is in scrambled form (with the key in force):
// lowercase hexadecimal digits that unscramble to printable UTF-8 and
// scramble back to the same text. Anything else is a plain text left by an
// older version.
bool IsScrambledText(const QString& text);
// Password texts as stored, and back; the bytes are UTF-8, while an old
// store's non-UTF-8 bytes are read as GBK.
QString ScramblePassword(const QString& password);
QString UnscramblePassword(const QString& stored);

// Reads a password-like key: a scrambled value unscrambled, a plain one
// (left by hand or by an older version) taken as it stands and written
// back scrambled.
QString ReadScrambledKey(TSQLiteIniFile& ini, const QString& section, const QString& key);

// A new installation identifier: 32 lowercase hexadecimal digits.
QString NewInstallationId();
bool IsInstallationId(const QString& text);
