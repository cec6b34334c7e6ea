#include "gui/fonts.h"

#include <QFontDatabase>
#include <QHash>

#include <initializer_list>

namespace {

enum class Kind { Unknown, Cjk, Sans, Serif, Mono };

Kind KindOf(const QString& family) {
    struct Named {
        const char* name;  // UTF-8
        Kind kind;
    };
    static const Named kNamed[] = {
        {"宋体", Kind::Cjk},
        {"新宋体", Kind::Cjk},
        {"SimSun", Kind::Cjk},
        {"NSimSun", Kind::Cjk},
        {"黑体", Kind::Cjk},
        {"SimHei", Kind::Cjk},
        {"微软雅黑", Kind::Cjk},
        {"Microsoft YaHei", Kind::Cjk},
        {"楷体", Kind::Cjk},
        {"楷体_GB2312", Kind::Cjk},
        {"KaiTi", Kind::Cjk},
        {"仿宋", Kind::Cjk},
        {"仿宋_GB2312", Kind::Cjk},
        {"FangSong", Kind::Cjk},
        {"Tahoma", Kind::Sans},
        {"Arial", Kind::Sans},
        {"Verdana", Kind::Sans},
        {"Segoe UI", Kind::Sans},
        {"MS Sans Serif", Kind::Sans},
        {"Microsoft Sans Serif", Kind::Sans},
        {"MS Shell Dlg", Kind::Sans},
        {"MS Shell Dlg 2", Kind::Sans},
        {"Times New Roman", Kind::Serif},
        {"Georgia", Kind::Serif},
        {"Courier New", Kind::Mono},
        {"Consolas", Kind::Mono},
        {"Fixedsys", Kind::Mono},
    };
    for (const Named& n : kNamed) {
        if (family.compare(QString::fromUtf8(n.name), Qt::CaseInsensitive) == 0)
            return n.kind;
    }
    return Kind::Unknown;
}

QString FirstInstalled(std::initializer_list<const char*> candidates) {
    for (const char* c : candidates) {
        const QString name = QString::fromUtf8(c);
        if (QFontDatabase::hasFamily(name))
            return name;
    }
    return {};
}

QString Substitute(Kind kind) {
    QString found;
    switch (kind) {
        case Kind::Cjk:
            found = FirstInstalled({"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC",
                                    "WenQuanYi Zen Hei", "Droid Sans Fallback"});
            if (found.isEmpty()) {
                const QStringList any = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
                for (const QString& f : any) {
                    if (!QFontDatabase::isPrivateFamily(f))
                        return f;
                }
            }
            return found;
        case Kind::Sans:
            // Narrow faces first: layouts made for Tahoma leave little room,
            // and DejaVu Sans runs a tenth wider.
            found = FirstInstalled(
                {"Liberation Sans", "Arimo", "Noto Sans", "DejaVu Sans", "FreeSans"});
            return found.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                                   : found;
        case Kind::Serif:
            return FirstInstalled({"DejaVu Serif", "Liberation Serif", "Noto Serif", "FreeSerif"});
        case Kind::Mono:
            found = FirstInstalled(
                {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "FreeMono"});
            return found.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                                   : found;
        case Kind::Unknown:
            break;
    }
    return {};
}

}  // namespace

QString ResolveFontFamily(const QString& family) {
    // Asked for on every repaint; the answer only changes with the
    // installed fonts.
    static QHash<QString, QString> cache;
    const auto hit = cache.constFind(family);
    if (hit != cache.constEnd())
        return *hit;

    QString resolved = family;
    if (!QFontDatabase::hasFamily(family)) {
        const QString substitute = Substitute(KindOf(family));
        if (!substitute.isEmpty())
            resolved = substitute;
    }
    cache.insert(family, resolved);
    return resolved;
}
