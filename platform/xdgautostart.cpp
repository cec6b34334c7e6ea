#include "platform/xdgautostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <utility>

namespace {

// One argument of an Exec key: quoted, with the characters the entry
// format reserves inside quotes escaped, then escaped once more as a
// string value ("\\" stands for one backslash).
QString ExecArgument(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

}  // namespace

TXdgAutoStart::TXdgAutoStart(QString folder) : folder_(std::move(folder)) {}

QString TXdgAutoStart::EntryPath() const {
    return QDir(folder_).filePath(QStringLiteral("tickwell.desktop"));
}

QString TXdgAutoStart::EntryText(const QString& executable) {
    QString name = QDir::toNativeSeparators(executable);
    name.replace(u'\n', u' ');
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Tickwell\n"
               "Exec=%1\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(ExecArgument(name));
}

void TXdgAutoStart::SetAutoRun(bool on, const QString& executable) {
    const QString path = EntryPath();
    const QByteArray text = EntryText(executable).toUtf8();
    QFile current(path);
    const QByteArray existing =
        current.open(QIODevice::ReadOnly) ? current.readAll() : QByteArray();
    current.close();
    if (!on) {
        // Only an entry that starts this program: another copy of it (a
        // test, a demo) must not take away the installed one's.
        if (existing == text)
            QFile::remove(path);
        return;
    }
    if (existing == text)
        return;
    if (!QDir().mkpath(folder_))
        return;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
        file.commit();
    }
}
