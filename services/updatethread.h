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
// The same over a file's contents.
bool VerifyInstaller(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

// Starts a downloaded installer after checking its signature once more
// (the file may have changed while the user read the notice). The
// installer is a program the user's own account runs; it is made
// executable for the owner only and started detached in its folder.
// False when the check fails (the file is then deleted) or it cannot start.
bool StartInstaller(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

// Float shares for the watched stocks and, when asked, the version check
// with the download of a newer installer. The installer is kept only when
// its signature (served beside it, "….sig") verifies against the public key
// of the settings; otherwise it is deleted without a word. A verified one
// is handed to `ready` on the worker's thread; showing anything is the
// receiver's business.
class TUpdateThread final : public TBackgroundWork {
public:
    using TInstallerReady = std::function<void(const QString& path, const QByteArray& signature)>;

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
