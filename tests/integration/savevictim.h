#pragma once

// How many minutes the series of a save victim's version hold: the size
// of the file tells the versions apart too.
constexpr int SeriesPoints(int version) {
    return 1 + version % 7;
}
