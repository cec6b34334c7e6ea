// The update server's version reply (a number, maybe followed by "<!…"),
// the release manifest and its signature, and the update key setting.
#include "services/updatethread.h"

#include <QByteArray>
#include <QString>

#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

QByteArray g_publicKey;
QByteArray g_secretKey;

// The number a reply must read as: its text before any "<!" when that is
// an optional sign and decimal digits only, in the range of an int;
// otherwise 0.
int64_t Expected(std::string_view reply) {
    reply = reply.substr(0, reply.find("<!"));
    const bool negative = !reply.empty() && reply[0] == '-';
    if (!reply.empty() && (reply[0] == '-' || reply[0] == '+'))
        reply.remove_prefix(1);
    if (reply.empty() || reply.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    reply.remove_prefix(std::min(reply.find_first_not_of('0'), reply.size()));
    if (reply.size() > 10)
        return 0;
    int64_t v = 0;
    for (const char c : reply)
        v = v * 10 + (c - '0');
    v = negative ? -v : v;
    return v < INT32_MIN || v > INT32_MAX ? 0 : v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (sodium_init() < 0)
        std::abort();
    g_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    g_secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(g_publicKey.data()),
                        reinterpret_cast<unsigned char*>(g_secretKey.data()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    if (ParseVersionReply(reply) != Expected(reply))
        std::abort();

    // A key setting is 64 hexadecimal digits, blanks around them allowed.
    const QString text = QString::fromUtf8(reply.data(), static_cast<qsizetype>(size));
    const QByteArray key = UpdatePublicKey(text);
    if (!key.isEmpty() && (key.size() != crypto_sign_PUBLICKEYBYTES ||
                           key.toHex() != text.trimmed().toLower().toLatin1()))
        std::abort();

    // A manifest that reads has all four keys in their forms; served bytes
    // never pass as a manifest without their signature.
    TUpdateManifest manifest;
    if (ParseUpdateManifest(reply, manifest) &&
        (manifest.Version < 0 || manifest.File.isEmpty() || manifest.Size < 0 ||
         manifest.Sha256.size() != crypto_hash_sha256_BYTES))
        std::abort();
    const QByteArray served(reply.data(), static_cast<qsizetype>(size));
    if (CheckManifest(served, QByteArray(crypto_sign_BYTES, '\0'), g_publicKey, 0) !=
        TInstallerCheck::BadSignature)
        std::abort();

    // Served bytes never pass for a signature of data they were not made
    // for; the real signature of the same bytes does.
    const QByteArray bytes(reply.data(), static_cast<qsizetype>(size));
    if (VerifySignature(QByteArrayLiteral("installer"), bytes, g_publicKey))
        std::abort();
    QByteArray genuine(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(genuine.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.constData()),
                         static_cast<unsigned long long>(bytes.size()),
                         reinterpret_cast<const unsigned char*>(g_secretKey.constData()));
    if (!VerifySignature(bytes, genuine, g_publicKey))
        std::abort();
    return 0;
}
