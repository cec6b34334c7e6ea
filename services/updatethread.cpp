#include "services/updatethread.h"

#include "quote/defines.h"
#include "quote/gbk.h"
#include "quote/maininfo.h"
#include "quote/recordlists.h"
#include "quote/serviceurl.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <sodium.h>

#include <mutex>

namespace {

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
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

bool VerifyInstaller(const QString& path, const QByteArray& signature,
                     const QByteArray& publicKey) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return VerifySignature(file.readAll(), signature, publicKey);
}

bool StartInstaller(const QString& path, const QByteArray& signature, const QByteArray& publicKey) {
    if (!VerifyInstaller(path, signature, publicKey)) {
        QFile::remove(path);
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QProcess::startDetached(path, {}, QFileInfo(path).absolutePath());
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
    THttpOptions options;
    options.Abort = &abort;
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
    THttpOptions options;
    options.Abort = &abort;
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

    const QString installerUrl =
        ServiceUrl(setup_.Hosts.Update, QString::fromLatin1(kInstallerPath));
    const QString path = setup_.TempDir + QStringLiteral("Setup.exe");
    HttpGetFile(installerUrl, path, setup_.ProxyAccess, error, setup_.Proxy, options);
    std::string signature;
    if (error.isEmpty() && !abort) {
        HttpGetText(installerUrl + QStringLiteral(".sig"), signature, setup_.ProxyAccess, error,
                    setup_.Proxy, options);
    }
    const QByteArray sig = QByteArray::fromStdString(signature);
    if (!error.isEmpty() || abort || !VerifyInstaller(path, sig, key)) {
        // Nothing unverified stays behind to be run by anyone.
        QFile::remove(path);
        return;
    }
    if (ready_)
        ready_(path, sig);
}
