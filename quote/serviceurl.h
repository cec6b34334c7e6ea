#pragma once

#include "quote/moxhttp.h"

#include <QString>

// "http://host/path" from a host setting; a value with scheme "http" or
// "https" keeps its scheme and any base path. Empty (the feature stays
// quiet) for an empty value and for any other scheme, so a setting can never
// point a download at a local file.
QString ServiceUrl(const QString& hostValue, const QString& path);
