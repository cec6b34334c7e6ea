#include "store/settingspaths.h"

#include "quote/defines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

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

bool IsFolderPrivate(const QString& folder) {
#if defined(Q_OS_UNIX)
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
#else
    // Windows folders carry access lists, not these bits; a folder the
    // user can write to is taken as the user's, as before.
    return QFileInfo(folder).isDir();
#endif
}

TSettingsPaths ResolveSettingsPaths(const QString& executablePath, const QString& userDataFolder) {
    const QFileInfo exe(executablePath);
    const QString baseName = exe.completeBaseName();
    const QString exeFolder = exe.absolutePath();

    TSettingsPaths paths;
    // An installed program never writes beside itself, even where it could
    // (run by root, or installed into a prefix in the user's home).
    const bool writable =
        InstalledLauncherPath(executablePath).isEmpty() && IsFolderWritable(exeFolder);
    paths.BesideExecutable = writable && IsFolderPrivate(exeFolder);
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
    if (writable && !paths.BesideExecutable && !QFileInfo::exists(paths.SettingsPath))
        paths.Notice = QStringLiteral(
                           "程序所在的文件夹不属于您或其他用户也可以写入，"
                           "设置和数据改为保存在：%1")
                           .arg(QDir::toNativeSeparators(paths.Folder));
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
