#include "services/servicesetup.h"

#include <mutex>

namespace {

std::mutex& SetupLock() {
    static std::mutex lock;
    return lock;
}

TServiceSetup& Current() {
    static TServiceSetup setup;
    return setup;
}

}  // namespace

void SetServiceSetup(const TServiceSetup& setup) {
    std::lock_guard lock(SetupLock());
    Current() = setup;
}

TServiceSetup ServiceSetup() {
    std::lock_guard lock(SetupLock());
    return Current();
}
