#pragma once

#include "quote/servicesetup.h"
#include "quote/workerthread.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class TRecordLists;

// The Code of every watched stock joined by "," (no comma after the last);
// separator rows are left out. Takes the list lock.
std::string FloatShareCodes(const TRecordLists& lists);
// Applies a reply of "code=count" entries separated by "|": each known
// stock gets the count (0 when it is not a whole number). Takes the list
// lock; returns how many records were set.
int ApplyFloatShares(const TRecordLists& lists, std::string_view reply);
// The version number of a version-check reply; anything from "<!" on is
// dropped, and a rest that is not a plain decimal number reads as 0.
int ParseVersionReply(std::string_view reply);

// The public key of a settings value: 64 hexadecimal digits; empty when the
// value is not such a key.
QByteArray UpdatePublicKey(const QString& hex);
// True only when `signature` is a valid Ed25519 signature of `data` made
// with the key's secret half.
bool VerifySignature(const QByteArray& data, const QByteArray& signature,
                     const QByteArray& publicKey);

// What a release says of its installer, in a small signed text served beside
// it ("….manifest", signature "….manifest.sig"): one "key=value" line each
// for version, file, size and sha256 (64 hexadecimal digits). The version
// reply only tells that there may be something new; the signed manifest is
// what an installer is held against, so an old signed installer cannot be
// passed off as a newer version.
struct TUpdateManifest {
    int Version = 0;
    QString File;
    qint64 Size = -1;
    QByteArray Sha256;  // 32 bytes
};
// False when a line is not key=value, a key is repeated, or one of the four
// is missing or malformed; other keys are allowed and ignored.
bool ParseUpdateManifest(std::string_view text, TUpdateManifest& manifest);

// A downloaded installer with the manifest and signature it came with.
struct TUpdateOffer {
    QString Path;
    QByteArray Manifest;
    QByteArray Signature;
};

// Why an installer is refused; Accepted when it may run.
enum class TInstallerCheck {
    Accepted,
    BadSignature,  // the manifest's signature does not verify against the key
    BadManifest,   // not a manifest, or it names another file
    NotNewer,      // the manifest's version is not newer than the running one
    WrongBytes,    // size or SHA-256 differ from the installer's bytes
};
// The manifest first (signature, form, file name, version), then the bytes.
TInstallerCheck CheckManifest(const QByteArray& manifest, const QByteArray& signature,
                              const QByteArray& publicKey, int runningVersion,
                              TUpdateManifest* parsed = nullptr);
TInstallerCheck CheckInstaller(const QByteArray& bytes, const QByteArray& manifest,
                               const QByteArray& signature, const QByteArray& publicKey,
                               int runningVersion);

// Reads a regular file of at most maxBytes once, without following a link
// in its place. False for a link, anything else that is no regular file,
// or a longer file.
bool ReadPlainFile(const QString& path, size_t maxBytes, QByteArray& bytes);

// Runs a downloaded installer: reads it once, checks those bytes against the
// manifest, writes them into a new folder only the user can enter (beside
// the download) and starts that copy detached, in that folder. What is
// checked is what runs, whatever happens to the download meanwhile. The
// download is deleted either way. False when the check fails or the copy
// cannot start.
bool StartInstaller(const TUpdateOffer& offer, const QByteArray& publicKey);

// Float shares for the watched stocks and, when asked, the version check
// with the download of a newer installer. The installer is kept only when
// its manifest verifies against the public key of the settings and its
// bytes match it; otherwise it is deleted without a word. A verified one is
// handed to `ready` on the worker's thread; showing anything is the
// receiver's business.
class TUpdateThread final : public TBackgroundWork {
public:
    using TInstallerReady = std::function<void(const TUpdateOffer& offer)>;

    // checkFlag: the "AutoCheckUpdate" setting of a start-up run; the
    // version check runs only when it is set and floatOnly is not.
    TUpdateThread(bool checkFlag, bool floatOnly, QString installId, const TRecordLists& lists,
                  TServiceSetup setup, TInstallerReady ready = {});
    void Abort() override { thread_.Abort(); }
    bool Finished() const override { return thread_.Finished(); }
    void Join() override { thread_.Join(); }

    const bool CheckFlag;
    const bool FloatOnly;
    const QString InstallId;

private:
    void Execute(const std::atomic<bool>& abort);
    void UpdateFloatShares(const std::atomic<bool>& abort);
    void CheckVersion(const std::atomic<bool>& abort);

    const TRecordLists& lists_;
    const TServiceSetup setup_;
    const TInstallerReady ready_;
    TWorkerThread thread_;  // last
};
