#pragma once

#include <QString>

// Where the settings store, the legacy files and the data folders live.
//
// The store sits beside the executable, named like it with ".db", so a
// copied program folder carries its settings along. An installed program
// (one with its launcher, see InstalledLauncherPath), one whose folder
// takes no new file and one whose folder is not private to the user keep
// everything in the user's data folder instead, under the same names: what
// the store holds chooses the update host and the key updates are checked
// against, so no one else may have been able to put it there.
struct TSettingsPaths {
    QString Folder;          // where the store is; ends with '/'
    QString SettingsPath;    // Folder + executable base name + ".db"
    QString StocksIniPath;   // legacy watched list: Folder + "Stocks.ini"
    QString OptionsIniPath;  // legacy options: Folder + executable base name + ".ini"
    QString DataDir;         // Folder + "Data/"
    QString TempDir;         // Folder + "Temp/"
    bool BesideExecutable = true;
    // Set when the program's folder could be written to but others may
    // write there too (or it is not the user's), and this is the first
    // start that falls back for it: the user is told once.
    QString Notice;
};

// The per-user folder used when the program folder is not writable
// (QStandardPaths::AppDataLocation, "Tickwell" standing in for an unnamed
// application).
QString DefaultUserDataFolder();

// Decides the paths for the given executable. userDataFolder is the
// fallback; empty means DefaultUserDataFolder(). Writability is tried with
// a real file, so read-only mounts and missing folders count as unwritable.
TSettingsPaths ResolveSettingsPaths(const QString& executablePath,
                                    const QString& userDataFolder = QString());

// Creates the store's folder, "Data/" and "Temp/" (with missing parents)
// and makes the data folders the program-wide DataDir and TempDir. Throws
// std::runtime_error naming the folder that could not be made.
void PrepareFolders(const TSettingsPaths& paths);

// True when a new file can be created in the folder.
bool IsFolderWritable(const QString& folder);
// True when the folder belongs to the user running the program and neither
// its group nor others may write in it.
bool IsFolderPrivate(const QString& folder);

// The launcher an installed program came with, PREFIX/share/applications/
// kDesktopFileId + ".desktop" for PREFIX/bin/tickwell; empty when there is
// none (a program run from its build folder or a copy). An entry that
// starts the program with the system should start that launcher.
QString InstalledLauncherPath(const QString& executablePath);
