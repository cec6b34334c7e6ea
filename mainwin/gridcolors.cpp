#include "mainwin/gridcolors.h"

#include "mainwin/gridcolumns.h"
#include "quote/defines.h"

TTextColor DataTextColor(int column, std::string_view change, std::string_view cell,
                         std::string_view prevClose) {
    if (column < 0 || column > 19)
        return TTextColor::Title;
    if (column <= 12) {
        if (change.empty() || change == "-" || change == "停牌")
            return TTextColor::Title;
        if (change == "0.000")
            return TTextColor::Unchanged;
        return change.front() == '-' ? TTextColor::Fall : TTextColor::Rise;
    }
    if (column == kPrevCloseColumn)
        return TTextColor::Unchanged;
    if (column <= 16) {
        const int64_t value = PriceToMilli(cell);
        const int64_t base = PriceToMilli(prevClose);
        if (value == base)
            return TTextColor::Unchanged;
        return value > base ? TTextColor::Rise : TTextColor::Fall;
    }
    if (column == kLimitUpColumn)
        return TTextColor::Rise;
    if (column == kLimitDownColumn)
        return TTextColor::Fall;
    return !cell.empty() && cell.front() == '-' ? TTextColor::Fall : TTextColor::Rise;
}

QColor TextQColor(const TColorSettings& colors, TTextColor which) {
    switch (which) {
        case TTextColor::Rise:
            return ToQColor(colors.Zhang);
        case TTextColor::Fall:
            return ToQColor(colors.Die);
        case TTextColor::Unchanged:
            return ToQColor(colors.Ping);
        case TTextColor::Stale:
            return ToQColor(colors.Stale);
        case TTextColor::Title:
            break;
    }
    return ToQColor(colors.TitleFont);
}
