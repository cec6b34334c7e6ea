#include "store/settingspaths.h"

#include "quote/defines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <stdexcept>

namespace {

QString WithSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

}  // namespace

QString DefaultUserDataFolder() {
    if (!QCoreApplication::applicationName().isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tickwell");
}

bool IsFolderWritable(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    // Permission bits say too little (root, read-only mounts, ACLs): try it.
    QTemporaryFile probe(WithSlash(folder) + QStringLiteral(".tickwell-probe-XXXXXX"));
    return probe.open();
}

TSettingsPaths ResolveSettingsPaths(const QString& executablePath, const QString& userDataFolder) {
    const QFileInfo exe(executablePath);
    const QString baseName = exe.completeBaseName();
    const QString exeFolder = exe.absolutePath();

    TSettingsPaths paths;
    // An installed program never writes beside itself, even where it could
    // (run by root, or installed into a prefix in the user's home).
    paths.BesideExecutable =
        InstalledLauncherPath(executablePath).isEmpty() && IsFolderWritable(exeFolder);
    const QString folder =
        paths.BesideExecutable
            ? exeFolder
            : (userDataFolder.isEmpty() ? DefaultUserDataFolder() : userDataFolder);
    paths.Folder = WithSlash(QDir::cleanPath(folder));
    paths.SettingsPath = paths.Folder + baseName + QStringLiteral(".db");
    // Legacy files are looked for where the store is: beside an unwritable
    // program they could be neither renamed nor deleted, and would be
    // imported again at every start.
    paths.StocksIniPath = paths.Folder + QStringLiteral("Stocks.ini");
    paths.OptionsIniPath = paths.Folder + baseName + QStringLiteral(".ini");
    paths.DataDir = paths.Folder + QStringLiteral("Data/");
    paths.TempDir = paths.Folder + QStringLiteral("Temp/");
    return paths;
}

void PrepareFolders(const TSettingsPaths& paths) {
    for (const QString& folder : {paths.Folder, paths.DataDir, paths.TempDir}) {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("无法创建文件夹“" +
                                     QDir::toNativeSeparators(folder).toStdString() +
                                     "”，请检查该位置是否可以写入。");
    }
    SetDataDirs(paths.DataDir, paths.TempDir);
}

QString InstalledLauncherPath(const QString& executablePath) {
    const QString launcher = QDir::cleanPath(
        QFileInfo(executablePath).absolutePath() + QStringLiteral("/../share/applications/") +
        QString::fromLatin1(kDesktopFileId) + QStringLiteral(".desktop"));
    return QFileInfo(launcher).isFile() ? launcher : QString();
}
