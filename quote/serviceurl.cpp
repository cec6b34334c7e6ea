#include "quote/serviceurl.h"

QString ServiceUrl(const QString& hostValue, const QString& path) {
    QString base = hostValue.trimmed();
    if (base.isEmpty())
        return {};
    const qsizetype schemeEnd = base.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        const QString scheme = base.left(schemeEnd).toLower();
        if (scheme != u"http" && scheme != u"https")
            return {};
    } else {
        base.prepend(QLatin1String("http://"));
    }
    while (base.endsWith(u'/') && !base.endsWith(QLatin1String("://")))
        base.chop(1);
    if (base.endsWith(QLatin1String("://")))
        return {};  // a scheme without a host
    if (!path.startsWith(u'/'))
        base.append(u'/');
    return base + path;
}
