// Entries whose windows are not built yet. Each one moves to the file of
// the window it opens when that window lands; the menus disable an entry
// that CommandAvailable() names as missing.
#include "mainwin/mainform.h"

#include <cstring>

namespace {
const char* const kMissing[] = {"ExecMarketDialog", "ExecPictureDialog", "StartFloatShareUpdate",
                                "DeliverSmsAlert"};
}

bool TMainForm::CommandAvailable(const char* entry) const {
    for (const char* missing : kMissing)
        if (std::strcmp(missing, entry) == 0)
            return false;
    return true;
}

void TMainForm::ExecMarketDialog() {}
void TMainForm::ExecPictureDialog(const QString&) {}
void TMainForm::StartFloatShareUpdate() {}
void TMainForm::DeliverSmsAlert(const QString&) {}
