// Entries whose windows are not built yet. Each one moves to the file of
// the window it opens when that window lands; the menus disable an entry
// that CommandAvailable() names as missing.
#include "mainwin/mainform.h"

#include "quote/defines.h"

#include <cstring>

namespace {
const char* const kMissing[] = {"ExecOptionsDialog", "ExecQuickAdd", "ExecAboutBox", "StartMinuteFix"};
}

bool TMainForm::CommandAvailable(const char* entry) const {
    for (const char* missing : kMissing)
        if (std::strcmp(missing, entry) == 0)
            return false;
    return true;
}

TOptionsOutcome TMainForm::ExecOptionsDialog(const QString&) {
    return {};
}
void TMainForm::ExecQuickAdd(const QString&) {}
void TMainForm::ExecAboutBox() {}
void StartMinuteFix(const std::string&, const std::string&) {}
