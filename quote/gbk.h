#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The quote services speak GBK. Their text is decoded once, where it comes
// off the network, with the GB18030 codec (a superset of GBK, so names with
// rarer characters survive); everything inside the program is UTF-8 or QString.

// GBK/GB18030 bytes to UTF-8. Undecodable bytes become U+FFFD.
std::string DecodeGbk(std::string_view bytes);

// Decoded multi-byte runs (security names) are remembered for all threads:
// runs of at most kGbkRunCacheLongest bytes, kGbkRunCacheBytes in all (a
// thousand watched names take about half of it).
inline constexpr size_t kGbkRunCacheLongest = 64;
inline constexpr size_t kGbkRunCacheBytes = 256 * 1024;
// What the cache holds, counted as it is bounded.
size_t GbkRunCacheBytes();

// UTF-8 to GB18030 bytes, for the few places that must send GBK.
std::string EncodeGbk(std::string_view utf8);

// How many bytes a UTF-8 text takes in the GBK code page: the one place that
// answers "how wide is this in GBK" (column widths, field limits).
int GbkByteCount(std::string_view utf8);

// The longest start of a UTF-8 text that takes at most maxBytes in the GBK
// code page, cut between characters (names are shown cut to a GBK width).
std::string GbkPrefix(std::string_view utf8, int maxBytes);
