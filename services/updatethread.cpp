#include "services/updatethread.h"

#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "quote/serviceurl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <sodium.h>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <mutex>

namespace {

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

constexpr const char* kInstallerFileName = "Setup.exe";

bool ParseCount(std::string_view text, int64_t& value) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return true;
}

QByteArray Sha256(const QByteArray& bytes) {
    QByteArray hash(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(hash.data()),
                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    return hash;
}

}  // namespace

std::string FloatShareCodes(const TRecordLists& lists) {
    std::lock_guard lock(lists.ListLock());
    std::string codes;
    for (const auto& record : lists.StockRecords()) {
        if (record->Code == kSeparatorCode)
            continue;
        if (!codes.empty())
            codes += ',';
        codes += record->Code;
    }
    return codes;
}

int ApplyFloatShares(const TRecordLists& lists, std::string_view reply) {
    const std::string text = DecodeGbk(reply);
    std::lock_guard lock(lists.ListLock());
    int set = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("|\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ')
            line.remove_prefix(1);
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
            line.remove_suffix(1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        const int pos = lists.FindStockByCode(line.substr(0, eq));
        if (pos < 0)
            continue;
        const int64_t count = ToInt64(line.substr(eq + 1));
        lists.Stock(pos)->Update([count](TQuoteData& q) { q.FloatShares = count; });
        ++set;
    }
    return set;
}

int ParseVersionReply(std::string_view reply) {
    if (const size_t cut = reply.find("<!"); cut != std::string_view::npos)
        reply = reply.substr(0, cut);
    int64_t v = 0;
    if (!ParseInt64(reply, v) || v < INT32_MIN || v > INT32_MAX)
        return 0;
    return static_cast<int>(v);
}

QByteArray UpdatePublicKey(const QString& hex) {
    const QString text = hex.trimmed();
    if (text.size() != 2 * crypto_sign_PUBLICKEYBYTES)
        return {};
    // ASCII only: other scripts' digits would pass a Unicode digit test and
    // be dropped by the conversion, leaving a key of the wrong length.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!(u >= u'0' && u <= u'9') && !(u >= u'a' && u <= u'f') && !(u >= u'A' && u <= u'F'))
            return {};
    }
    return QByteArray::fromHex(text.toLatin1());
}

bool VerifySignature(const QByteArray& data, const QByteArray& signature,
                     const QByteArray& publicKey) {
    if (!SodiumReady() || signature.size() != crypto_sign_BYTES ||
        publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long long>(data.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

bool ParseUpdateManifest(std::string_view text, TUpdateManifest& manifest) {
    manifest = TUpdateManifest();
    bool seen[4] = {};
    constexpr std::string_view kKeys[4] = {"version", "file", "size", "sha256"};
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return false;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        const auto known = std::find(std::begin(kKeys), std::end(kKeys), key);
        if (known == std::end(kKeys))
            continue;
        bool& once = seen[known - std::begin(kKeys)];
        if (once)
            return false;
        once = true;
        int64_t number = 0;
        if (key == "version") {
            if (!ParseCount(value, number) || number > INT32_MAX)
                return false;
            manifest.Version = static_cast<int>(number);
        } else if (key == "file") {
            if (value.empty())
                return false;
            manifest.File = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        } else if (key == "size") {
            if (!ParseCount(value, number))
                return false;
            manifest.Size = number;
        } else {
            if (value.size() != 2 * crypto_hash_sha256_BYTES ||
                value.find_first_not_of("0123456789abcdef") != std::string_view::npos)
                return false;
            manifest.Sha256 =
                QByteArray::fromHex(QByteArray(value.data(), static_cast<qsizetype>(value.size())));
        }
    }
    return std::all_of(std::begin(seen), std::end(seen), [](bool b) { return b; });
}

TInstallerCheck CheckManifest(const QByteArray& manifest, const QByteArray& signature,
                              const QByteArray& publicKey, int runningVersion,
                              TUpdateManifest* parsed) {
    if (!VerifySignature(manifest, signature, publicKey))
        return TInstallerCheck::BadSignature;
    TUpdateManifest m;
    if (!ParseUpdateManifest(std::string_view(manifest.constData(), manifest.size()), m) ||
        m.File != QLatin1String(kInstallerFileName))
        return TInstallerCheck::BadManifest;
    if (m.Version <= runningVersion)
        return TInstallerCheck::NotNewer;
    if (parsed)
        *parsed = m;
    return TInstallerCheck::Accepted;
}

TInstallerCheck CheckInstaller(const QByteArray& bytes, const QByteArray& manifest,
                               const QByteArray& signature, const QByteArray& publicKey,
                               int runningVersion) {
    TUpdateManifest m;
    const TInstallerCheck check = CheckManifest(manifest, signature, publicKey, runningVersion, &m);
    if (check != TInstallerCheck::Accepted)
        return check;
    if (m.Size != bytes.size() || Sha256(bytes) != m.Sha256)
        return TInstallerCheck::WrongBytes;
    return TInstallerCheck::Accepted;
}

bool ReadPlainFile(const QString& path, size_t maxBytes, QByteArray& bytes) {
    bytes.clear();
#if defined(Q_OS_UNIX)
    // O_NOFOLLOW refuses a link in the file's place; fstat then looks at
    // what was opened, not at whatever the name means by now.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<unsigned long long>(st.st_size) <= maxBytes;
    if (ok) {
        bytes.resize(static_cast<qsizetype>(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n =
                ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        // A file that grew or shrank while it was read is not one file.
        char more = 0;
        ok = got == bytes.size() && ::read(fd, &more, 1) == 0;
    }
    ::close(fd);
#else
    QFile file(path);
    bool ok = !QFileInfo(path).isSymLink() && file.open(QIODevice::ReadOnly) &&
              static_cast<unsigned long long>(file.size()) <= maxBytes;
    if (ok)
        bytes = file.readAll();
    ok = ok && bytes.size() == file.size();
#endif
    if (!ok)
        bytes.clear();
    return ok;
}

bool StartInstaller(const TUpdateOffer& offer, const QByteArray& publicKey) {
    QByteArray bytes;
    const bool read = ReadPlainFile(offer.Path, kInstallerCap, bytes);
    QFile::remove(offer.Path);  // the copy below is what runs; nothing else stays
    if (!read || CheckInstaller(bytes, offer.Manifest, offer.Signature, publicKey,
                                kVersionNumber) != TInstallerCheck::Accepted)
        return false;
    // QTemporaryDir makes its folder for the owner only (0700): no one else
    // can enter it to swap the copy between its writing and its start.
    QTemporaryDir folder(QFileInfo(offer.Path).absolutePath() + QStringLiteral("/Setup-XXXXXX"));
    if (!folder.isValid())
        return false;
    const QString copy = folder.filePath(QLatin1String(kInstallerFileName));
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(bytes) != bytes.size() ||
        !out.flush() ||
        !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return false;  // the folder goes with `folder`
    }
    out.close();
    if (!QProcess::startDetached(copy, {}, folder.path()))
        return false;
    folder.setAutoRemove(false);  // the installer runs from there
    return true;
}

TUpdateThread::TUpdateThread(bool checkFlag, bool floatOnly, QString installId,
                             const TRecordLists& lists, TServiceSetup setup, TInstallerReady ready)
    : CheckFlag(checkFlag),
      FloatOnly(floatOnly),
      InstallId(std::move(installId)),
      lists_(lists),
      setup_(std::move(setup)),
      ready_(std::move(ready)),
      thread_([this](const std::atomic<bool>& abort) { Execute(abort); }) {}

void TUpdateThread::Execute(const std::atomic<bool>& abort) {
    UpdateFloatShares(abort);
    if (!FloatOnly && CheckFlag && !abort)
        CheckVersion(abort);
}

void TUpdateThread::UpdateFloatShares(const std::atomic<bool>& abort) {
    const QString url = ServiceUrl(setup_.Hosts.Update, QString::fromLatin1(kFloatSharePath));
    if (url.isEmpty())
        return;
    THttpOptions options = setup_.RequestOptions(&abort);
    std::string reply;
    QString error;
    HttpGetText(url + QString::fromStdString(FloatShareCodes(lists_)), reply, setup_.ProxyAccess,
                error, setup_.Proxy, options);
    if (error.isEmpty() && !abort)
        ApplyFloatShares(lists_, reply);
}

void TUpdateThread::CheckVersion(const std::atomic<bool>& abort) {
    const QString check = ServiceUrl(setup_.Hosts.Update, QString::fromLatin1(kVersionCheckPath));
    if (check.isEmpty())
        return;
    THttpOptions options = setup_.RequestOptions(&abort);
    std::string reply;
    QString error;
    HttpGetText(check + QString::fromLatin1(QUrl::toPercentEncoding(InstallId)), reply,
                setup_.ProxyAccess, error, setup_.Proxy, options);
    if (!error.isEmpty() || ParseVersionReply(reply) <= kVersionNumber)
        return;
    // Without a key nothing downloaded could ever be run.
    const QByteArray key = UpdatePublicKey(setup_.Hosts.UpdateKey);
    if (key.isEmpty() || setup_.TempDir.isEmpty())
        return;

    // The signed manifest first: an old or forged one costs no download.
    const QString installerUrl =
        ServiceUrl(setup_.Hosts.Update, QString::fromLatin1(kInstallerPath));
    std::string manifest, signature;
    HttpGetText(installerUrl + QStringLiteral(".manifest"), manifest, setup_.ProxyAccess, error,
                setup_.Proxy, options);
    if (error.isEmpty() && !abort)
        HttpGetText(installerUrl + QStringLiteral(".manifest.sig"), signature, setup_.ProxyAccess,
                    error, setup_.Proxy, options);
    TUpdateOffer offer;
    offer.Path = setup_.TempDir + QLatin1String(kInstallerFileName);
    offer.Manifest = QByteArray::fromStdString(manifest);
    offer.Signature = QByteArray::fromStdString(signature);
    TUpdateManifest m;
    if (!error.isEmpty() || abort ||
        CheckManifest(offer.Manifest, offer.Signature, key, kVersionNumber, &m) !=
            TInstallerCheck::Accepted ||
        m.Size <= 0 || static_cast<unsigned long long>(m.Size) > kInstallerCap)
        return;

    options.MaxBodyBytes = static_cast<size_t>(m.Size);
    options.DeadlineMs = kInstallerDeadlineMs;
    HttpGetFile(installerUrl, offer.Path, setup_.ProxyAccess, error, setup_.Proxy, options);
    QByteArray bytes;
    if (!error.isEmpty() || abort || !ReadPlainFile(offer.Path, kInstallerCap, bytes) ||
        CheckInstaller(bytes, offer.Manifest, offer.Signature, key, kVersionNumber) !=
            TInstallerCheck::Accepted) {
        // Nothing unverified stays behind to be run by anyone.
        if (!QFileInfo(offer.Path).isDir())
            QFile::remove(offer.Path);
        return;
    }
    if (ready_)
        ready_(offer);
}
