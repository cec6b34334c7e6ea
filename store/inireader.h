#pragma once

#include <QList>
#include <QString>

#include <string_view>

// A reader for plain INI files such as the settings files of older versions
// and the downloaded index catalogue. Rules, close to the Windows
// profile-file ones:
// - blanks around lines, names, keys and values are dropped; a value in
//   double quotes loses them;
// - "[name]" starts a section; a section named again continues the earlier one;
// - "key=value" is an entry: the key is the text before the first "=";
//   entries keep their file order, repeated keys included;
// - lines starting with ";", lines without "=" or with an empty key, and
//   entries before the first section header are skipped.

struct TIniEntry {
    QString Key;
    QString Value;
};

struct TIniSection {
    QString Name;
    QList<TIniEntry> Entries;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// GBK text is almost never valid under these rules.
bool IsValidUtf8(std::string_view bytes);

// UTF-8 when the bytes are valid UTF-8 (a byte-order mark is dropped), GBK
// otherwise: older versions wrote their files in the GBK code page.
QString DecodeUtf8OrGbk(std::string_view bytes);

// Sections in the order of their first header.
QList<TIniSection> ParseIniText(const QString& text);

// Reads and parses a file; throws std::runtime_error when it cannot be read.
QList<TIniSection> ReadIniFile(const QString& path);
