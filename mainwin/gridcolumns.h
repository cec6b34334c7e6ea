#pragma once

// The quote grid's twenty columns in their fixed order: title caption and
// default width in pixels. The setting "Fields" only picks which show.
struct TGridColumn {
    const char* Title;  // UTF-8
    int Width;
};

inline constexpr int kGridColumnCount = 20;
inline constexpr TGridColumn kGridColumns[kGridColumnCount] = {
    {"代码", 46},   {"简称", 56},   {"当前价", 56}, {"涨跌额", 50}, {"涨跌幅", 50},
    {"成交量", 64}, {"成交额", 62}, {"委买", 45},   {"委卖", 45},   {"买量", 30},
    {"卖量", 30},   {"委比", 50},   {"换手率", 45}, {"昨收盘", 56}, {"今开盘", 56},
    {"最高价", 56}, {"最低价", 56}, {"涨停价", 56}, {"跌停价", 56}, {"收益", 56},
};

// Columns whose colour or content rules refer to them.
inline constexpr int kCodeColumn = 0;
inline constexpr int kNameColumn = 1;
inline constexpr int kChangeColumn = 3;
inline constexpr int kPrevCloseColumn = 13;
inline constexpr int kLimitUpColumn = 17;
inline constexpr int kLimitDownColumn = 18;
inline constexpr int kGainColumn = 19;

inline constexpr int kGridRowHeight = 15;
