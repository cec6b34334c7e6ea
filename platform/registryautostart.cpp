#include "platform/registryautostart.h"

#include <QDir>
#include <QSettings>

namespace {

const QString kRunKey = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kValue = QStringLiteral("Tickwell");

bool Apply(const QString& root, bool on, const QString& executable) {
    QSettings run(root + kRunKey, QSettings::NativeFormat);
    if (on)
        run.setValue(kValue, QDir::toNativeSeparators(executable));
    else
        run.remove(kValue);
    run.sync();
    return run.status() == QSettings::NoError;
}

}  // namespace

void TRegistryAutoStart::SetAutoRun(bool on, const QString& executable) {
    const bool machine = Apply(QStringLiteral("HKEY_LOCAL_MACHINE"), on, executable);
    // Without the rights for the machine's key, the user's own does the job.
    if (!machine || !on)
        Apply(QStringLiteral("HKEY_CURRENT_USER"), on, executable);
}
