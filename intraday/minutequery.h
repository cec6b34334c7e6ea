#pragma once

#include "intraday/fixhqthread.h"

#include <optional>
#include <string_view>

// The JSON minute query's reply for `code` ("sh600000") made into the
// series' history text ("HHMM,price,lots;" per minute) and the trading day
// its "date" names. Each line of the reply is "HHMM price volume amount",
// volume and amount cumulative, the volume in lots (shares for STAR codes).
//
// Nothing unless the whole reply is sound: "code" 0, an entry for `code`,
// an eight-digit date, at least one line, and every line with four fields
// in order of strictly rising minutes. One bad line drops the reply rather
// than leave a series with a gap that looks like a quiet minute.
std::optional<TMinuteHistory> ParseMinuteQueryReply(std::string_view reply, std::string_view code);
