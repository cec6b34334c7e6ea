#pragma once

#include <QString>

struct TSettingsPaths;

// What PrepareSettingsStore did, for the caller's log.
struct TStartupContents {
    bool ImportedStocks = false;   // legacy "Stocks.ini" taken in
    bool ImportedOptions = false;  // legacy options INI taken in
    bool CreatedFirstRun = false;  // no store existed: first-run contents written
    bool ShippedIndices = false;   // table "zs" was empty: the shipped indices written
};

// The store's contents at start, before anything is loaded:
// 1. a legacy "Stocks.ini" is imported into table "Stocks",
// 2. a legacy options INI into table "Option" (its "ProxyPass" scrambled),
//    each then left behind as name + ".bak" (replacing an older copy) and
//    deleted, so the next start does not import it again;
// 3. when no store exists after that, one is made with the first-run
//    watched list and indices;
// 4. when the index catalogue (table "zs") is missing or empty, it gets the
//    main indices the program ships with; a catalogue with rows is kept.
// Store and file errors of steps 1-3 are thrown as std::runtime_error (one
// of step 4 leaves the catalogue empty); a legacy file that could not be
// imported stays where it is.
TStartupContents PrepareSettingsStore(const TSettingsPaths& paths);

// Step 4 alone; true when it wrote the shipped indices. Store errors throw.
bool WriteShippedIndices(const QString& settingsPath);

// Step 3 alone: creates the store and writes the first-run contents in one
// transaction. When that fails the half-made file is removed again, so the
// next start tries anew.
void WriteFirstRunContents(const QString& settingsPath);
