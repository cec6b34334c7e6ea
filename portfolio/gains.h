#pragma once

#include "portfolio/totleearn.h"

class TCalcGain;
class TMainInfo;
class TRecordLists;

// The holding figures a refresh leaves in one watched row: limit prices,
// today's change on the holding, the floating gain after sale fees, and the
// row's share of the portfolio sums. Runs on the GUI thread, where these
// fields live; the quote part is read under the record's lock.
//
// A separator row is left alone. A row without a holding (no cost price or
// no shares) gets zero gains and "-" texts; shares without a cost still
// count in the market value and the day change. A row the service has not
// priced yet (price 0) gets the same "-" texts and stays out of the sums:
// counting it would show the whole holding as lost.
void ApplyRowGains(TMainInfo& record, const TCalcGain& calculator, TPortfolioSums& sums);

// Every watched row, then the portfolio totals. Takes the list lock.
TTotleEarn ApplyGains(const TRecordLists& lists, const TCalcGain& calculator);
