#pragma once

// What privacy mode shows in place of every figure of the user's holding.
inline constexpr const char* kPrivacyMask = "***";
