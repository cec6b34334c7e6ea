#pragma once

#include <QString>

// Settings and layouts name Windows fonts ("宋体", "Tahoma"). Where such a
// font is not installed, this gives an installed font of the same kind (CJK,
// sans, serif, monospace) so that text keeps its character and size instead
// of falling to whatever the system picks. An installed or unknown family
// comes back unchanged. GUI thread only (the font database is).
QString ResolveFontFamily(const QString& family);
