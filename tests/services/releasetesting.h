#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <sodium.h>

// A throw-away release key, and the manifests a release signs with it.
struct TReleaseKey {
    QByteArray publicKey;
    QByteArray secretKey;
    TReleaseKey() {
        EXPECT_GE(sodium_init(), 0);
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QByteArray Sign(const QByteArray& data) const {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return sig;
    }
    QString KeyHex() const { return QString::fromLatin1(publicKey.toHex()); }
};

// What the release script writes for `installer`.
inline QByteArray ManifestFor(int version, const QByteArray& installer,
                              const char* file = "Setup.exe") {
    QByteArray hash(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(hash.data()),
                       reinterpret_cast<const unsigned char*>(installer.constData()),
                       static_cast<unsigned long long>(installer.size()));
    return "version=" + QByteArray::number(version) + "\nfile=" + file +
           "\nsize=" + QByteArray::number(installer.size()) + "\nsha256=" + hash.toHex() + "\n";
}

inline bool WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
