#pragma once

#include "platform/autostart.h"

// The value "Tickwell" under the Run key of the machine, or of the user
// where the machine's key cannot be written without rights the user lacks.
class TRegistryAutoStart final : public TAutoStart {
public:
    void SetAutoRun(bool on, const QString& executable) override;
};
