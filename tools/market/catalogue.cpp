#include "tools/market/catalogue.h"

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

namespace {

struct TNamePart {
    const char* text;
    const char* initials;
};

// Two-character name parts; a generated name is one of each.
constexpr TNamePart kPrefixes[] = {
    {"华夏", "hx"}, {"东方", "df"}, {"中信", "zx"}, {"长江", "cj"}, {"海通", "ht"}, {"国泰", "gt"},
    {"南方", "nf"}, {"广发", "gf"}, {"招商", "zs"}, {"新华", "xh"}, {"金地", "jd"}, {"万通", "wt"},
    {"宏达", "hd"}, {"天津", "tj"}, {"上海", "sh"}, {"深圳", "sz"}, {"北京", "bj"}, {"浙江", "zj"},
    {"江苏", "js"}, {"山东", "sd"}, {"四川", "sc"}, {"湖南", "hn"}, {"安徽", "ah"}, {"福建", "fj"},
    {"云南", "yn"}, {"西部", "xb"}, {"中原", "zy"}, {"华北", "hb"}, {"江南", "jn"}, {"中天", "zt"},
};
constexpr TNamePart kSuffixes[] = {
    {"银行", "yh"}, {"科技", "kj"}, {"电子", "dz"}, {"医药", "yy"}, {"能源", "ny"}, {"地产", "dc"},
    {"重工", "zg"}, {"证券", "zq"}, {"汽车", "qc"}, {"化工", "hg"}, {"电力", "dl"}, {"建设", "js"},
    {"传媒", "cm"}, {"食品", "sp"}, {"钢铁", "gt"}, {"机械", "jx"}, {"信息", "xx"}, {"材料", "cl"},
    {"物流", "wl"}, {"航空", "hk"}, {"通信", "tx"}, {"环保", "hb"}, {"水务", "sw"}, {"农业", "ny"},
    {"矿业", "ky"}, {"发展", "fz"}, {"控股", "kg"}, {"实业", "sy"}, {"药业", "yy"}, {"股份", "gf"},
};
constexpr int kPrefixCount = sizeof kPrefixes / sizeof kPrefixes[0];
constexpr int kSuffixCount = sizeof kSuffixes / sizeof kSuffixes[0];

// Single characters that pair up into further brand names once every
// prefix + suffix pair is taken (only when extra stocks are asked for).
// No character is in both tables, so no brand doubles a character.
constexpr TNamePart kBrandFirst[] = {
    {"恒", "h"}, {"瑞", "r"}, {"嘉", "j"}, {"宏", "h"}, {"鑫", "x"}, {"永", "y"}, {"德", "d"},
    {"康", "k"}, {"盛", "s"}, {"远", "y"}, {"天", "t"}, {"海", "h"}, {"国", "g"}, {"长", "c"},
    {"正", "z"}, {"金", "j"}, {"光", "g"}, {"汇", "h"}, {"信", "x"}, {"荣", "r"},
};
constexpr TNamePart kBrandSecond[] = {
    {"泰", "t"}, {"丰", "f"}, {"达", "d"}, {"源", "y"}, {"通", "t"}, {"安", "a"}, {"和", "h"},
    {"润", "r"}, {"隆", "l"}, {"兴", "x"}, {"辉", "h"}, {"宇", "y"}, {"益", "y"}, {"利", "l"},
    {"元", "y"}, {"诚", "c"}, {"博", "b"}, {"力", "l"}, {"峰", "f"}, {"联", "l"},
};
constexpr int kBrandFirstCount = sizeof kBrandFirst / sizeof kBrandFirst[0];
constexpr int kBrandSecondCount = sizeof kBrandSecond / sizeof kBrandSecond[0];

// Codes are fixed; this spreads the float-share sizes without a seed.
uint64_t CodeHash(std::string_view code) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : code) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Code(const char* market, int number, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%0*d", market, digits, number);
    return buf;
}

class TNameSource final {
public:
    // Reserves a name so that no generated one repeats it.
    void Reserve(const std::string& name) { used_.insert(name); }

    // The next unused prefix + suffix pair, in a fixed scattered order;
    // after all of them, brand + suffix names, also scattered.
    std::string Next(std::string& initials) {
        while (step_ < kPrefixCount * kSuffixCount) {
            const int k = step_++;
            const TNamePart& p = kPrefixes[(k * 7 + 3) % kPrefixCount];
            const TNamePart& s = kSuffixes[(k * 13 + k / kPrefixCount) % kSuffixCount];
            std::string name = std::string(p.text) + s.text;
            if (used_.insert(name).second) {
                initials = std::string(p.initials) + s.initials;
                return name;
            }
        }
        constexpr int kBrandNames = kBrandFirstCount * kBrandSecondCount * kSuffixCount;
        while (brandStep_ < kBrandNames) {
            // 7919 shares no factor with kBrandNames: every name comes once.
            const int k = static_cast<int>((brandStep_++ * 7919LL) % kBrandNames);
            const TNamePart& s = kSuffixes[k % kSuffixCount];
            const int brand = k / kSuffixCount;
            const TNamePart& a = kBrandFirst[brand % kBrandFirstCount];
            const TNamePart& b =
                kBrandSecond[(brand / kBrandFirstCount + brand) % kBrandSecondCount];
            std::string name = std::string(a.text) + b.text + s.text;
            if (used_.insert(name).second) {
                initials = std::string(a.initials) + b.initials + s.initials;
                return name;
            }
        }
        throw std::logic_error("simulated stock names used up");
    }
    // The next unused sector or regional index name.
    std::string NextIndex(std::string& initials) {
        while (indexStep_ < kSuffixCount + kPrefixCount) {
            const int k = indexStep_++;
            const TNamePart& p = k < kSuffixCount ? kSuffixes[k] : kPrefixes[k - kSuffixCount];
            std::string name = std::string(p.text) + "指数";
            if (used_.insert(name).second) {
                initials = std::string(p.initials) + "zs";
                return name;
            }
        }
        throw std::logic_error("simulated index names used up");
    }
    // The next unused name of the form lead + prefix + tail (funds, B
    // shares, warrants), with its initials.
    std::string NextWith(const std::string& lead, const std::string& tail,
                         const std::string& leadInitials, const std::string& tailInitials,
                         std::string& initials) {
        for (;;) {
            const TNamePart& p = kPrefixes[(prefixStep_++ * 11 + 5) % kPrefixCount];
            std::string name = lead + p.text + tail;
            if (used_.insert(name).second) {
                initials = leadInitials + p.initials + tailInitials;
                return name;
            }
        }
    }

private:
    std::set<std::string> used_;
    int step_ = 0;
    int prefixStep_ = 0;
    int brandStep_ = 0;
    int indexStep_ = 0;
};

TSecurity Make(std::string code, std::string name, std::string initials, TSecurityClass kind,
               double level) {
    TSecurity s;
    s.code = std::move(code);
    s.name = std::move(name);
    s.initials = std::move(initials);
    s.kind = kind;
    s.level = level;
    const uint64_t h = CodeHash(s.code);
    switch (kind) {
        case TSecurityClass::Index:
        case TSecurityClass::HKIndex:
            s.floatShares = 50000000 + static_cast<int64_t>(h % 100000000);
            break;
        case TSecurityClass::HKStock:
            s.floatShares = 100000 + static_cast<int64_t>(h % 900000);
            break;
        case TSecurityClass::Warrant:
            s.floatShares = 5000 + static_cast<int64_t>(h % 40000);
            break;
        case TSecurityClass::Fund:
            s.floatShares = 20000 + static_cast<int64_t>(h % 300000);
            break;
        default:
            s.floatShares = 5000 + static_cast<int64_t>(h % 600000);
            break;
    }
    return s;
}

}  // namespace

TMarketCatalogue::TMarketCatalogue(int extraStocks, int extraIndices) {
    if (extraStocks < 0 || extraStocks > kMaxExtraStocks)
        throw std::invalid_argument("extra stocks must be from 0 to " +
                                    std::to_string(kMaxExtraStocks));
    if (extraIndices < 0 || extraIndices > kMaxExtraIndices)
        throw std::invalid_argument("extra indices must be from 0 to " +
                                    std::to_string(kMaxExtraIndices));
    TNameSource names;
    const auto fixedName = [&](const char* code, const char* name, const char* initials,
                               TSecurityClass kind, double level) {
        names.Reserve(name);
        Add(Make(code, name, initials, kind, level));
    };
    const auto generated = [&](std::string code, TSecurityClass kind, double level) {
        std::string initials;
        std::string name = names.Next(initials);
        Add(Make(std::move(code), std::move(name), std::move(initials), kind, level));
    };

    // Names placed by hand further down must not come out of the generator first.
    for (const char* name :
         {"平安银行", "万科Ａ", "招商地产", "*ST宏达", "昇兴股份", "宝𫖯科技", "东方财富",
          "建设银行", "中国银行", "恒生银行", "中芯国际", "招商银行"})
        names.Reserve(name);

    // Indices first: the index lines of a first run name these.
    fixedName("sh000001", "上证指数", "szzs", TSecurityClass::Index, 3200);
    fixedName("sh000002", "Ａ股指数", "agzs", TSecurityClass::Index, 3350);
    fixedName("sh000003", "Ｂ股指数", "bgzs", TSecurityClass::Index, 250);
    fixedName("sh000016", "上证50", "sz50", TSecurityClass::Index, 2550);
    fixedName("sh000300", "沪深300", "hs300", TSecurityClass::Index, 3800);
    fixedName("sz399001", "深证成指", "szcz", TSecurityClass::Index, 10500);
    fixedName("sz399005", "中小板指", "zxbz", TSecurityClass::Index, 6600);
    fixedName("sz399006", "创业板指", "cybz", TSecurityClass::Index, 2100);
    fixedName("sz399106", "深证综指", "szzz", TSecurityClass::Index, 1900);
    fixedName("sz399107", "深证Ａ指", "szaz", TSecurityClass::Index, 2000);
    fixedName("sz399108", "深证Ｂ指", "szbz", TSecurityClass::Index, 1100);

    // Shanghai A shares: a few well-known names, two "ST" names, then
    // generated ones.
    fixedName("sh600000", "浦发银行", "pfyh", TSecurityClass::AShare, 10);
    fixedName("sh600519", "贵州茅台", "gzmt", TSecurityClass::AShare, 1700);
    fixedName("sh600036", "招商银行", "zsyh", TSecurityClass::AShare, 35);
    fixedName("sh601398", "工商银行", "gsyh", TSecurityClass::AShare, 5);
    fixedName("sh600604", "ST中天", "stzt", TSecurityClass::AShare, 4);
    securities_.back().st = true;
    for (int k = 0, added = 4; added < 100; ++k) {
        const int number = k < 70 ? 600003 + 7 * k : 601006 + 23 * (k - 70);
        const std::string code = Code("sh", number, 6);
        if (Find(code))
            continue;
        generated(code, TSecurityClass::AShare,
                  4 + static_cast<double>(CodeHash(code) % 5600) / 100);
        ++added;
    }

    // Shenzhen main board and SME board. sz000024 is the suspended stock; 昇
    // and 𫖯 are outside GB2312 (the second needs GB18030's four-byte form).
    fixedName("sz000001", "平安银行", "payh", TSecurityClass::AShare, 11);
    fixedName("sz000002", "万科Ａ", "wka", TSecurityClass::AShare, 9);
    fixedName("sz000024", "招商地产", "zsdc", TSecurityClass::AShare, 18);
    securities_.back().suspended = true;
    fixedName("sz000613", "*ST宏达", "sthd", TSecurityClass::AShare, 3);
    securities_.back().st = true;
    fixedName("sz002752", "昇兴股份", "sxgf", TSecurityClass::AShare, 6);
    fixedName("sz002999", "宝𫖯科技", "bfkj", TSecurityClass::AShare, 23);
    for (int k = 0, added = 4; added < 40; ++k) {
        const std::string code = Code("sz", 4 + 11 * k, 6);
        if (Find(code))
            continue;
        generated(code, TSecurityClass::AShare,
                  3 + static_cast<double>(CodeHash(code) % 4000) / 100);
        ++added;
    }
    for (int k = 0, added = 2; added < 20; ++k) {
        const std::string code = Code("sz", 2001 + 37 * k, 6);
        if (Find(code))
            continue;
        generated(code, TSecurityClass::AShare,
                  5 + static_cast<double>(CodeHash(code) % 4500) / 100);
        ++added;
    }

    // ChiNext.
    fixedName("sz300059", "东方财富", "dfcf", TSecurityClass::ChiNext, 15);
    for (int k = 0, added = 1; added < 40; ++k) {
        const std::string code = Code("sz", 300001 + 13 * k, 6);
        if (Find(code))
            continue;
        generated(code, TSecurityClass::ChiNext,
                  8 + static_cast<double>(CodeHash(code) % 8000) / 100);
        ++added;
    }

    // STAR market stocks (Shanghai 688xxx): 20% limits like ChiNext, and
    // the second quote service counts their volumes in shares. Ten, so the
    // list service's STAR rankings are full.
    fixedName("sh688981", "中芯国际", "zxgj", TSecurityClass::ChiNext, 45);
    for (int k = 0; k < 9; ++k) {
        const std::string code = Code("sh", 688001 + 23 * k, 6);
        generated(code, TSecurityClass::ChiNext,
                  12 + static_cast<double>(CodeHash(code) % 9000) / 100);
    }

    // B shares: Shanghai in US dollars, Shenzhen in HK dollars.
    const auto family = [&](const char* market, int first, int step, int count, const char* lead,
                            const char* tail, const char* leadInitials, const char* tailInitials,
                            TSecurityClass kind, double low, int spread) {
        for (int k = 0; k < count; ++k) {
            const std::string code = Code(market, first + step * k, 6);
            std::string initials;
            std::string name = names.NextWith(lead, tail, leadInitials, tailInitials, initials);
            Add(Make(code, std::move(name), std::move(initials), kind,
                     low + static_cast<double>(CodeHash(code) % spread) / 100));
        }
    };
    family("sh", 900901, 3, 6, "", "Ｂ股", "", "bg", TSecurityClass::BShare, 0.3, 200);
    family("sz", 200002, 11, 6, "", "Ｂ", "", "b", TSecurityClass::BShare, 1.5, 1000);

    // Funds: exchange-traded and closed-end.
    fixedName("sh510050", "50ETF", "50etf", TSecurityClass::Fund, 2.6);
    fixedName("sh510300", "300ETF", "300etf", TSecurityClass::Fund, 3.9);
    family("sh", 510020, 20, 6, "", "ETF", "", "etf", TSecurityClass::Fund, 0.6, 390);
    family("sz", 159901, 2, 8, "", "ETF", "", "etf", TSecurityClass::Fund, 0.6, 390);
    family("sz", 184688, 3, 7, "基金", "", "jj", "", TSecurityClass::Fund, 0.6, 390);
    family("sh", 500001, 3, 8, "基金", "", "jj", "", TSecurityClass::Fund, 0.6, 390);

    // Warrants: calls in Shenzhen, puts in Shanghai.
    family("sz", 31001, 2, 6, "", "CWB1", "", "cwb1", TSecurityClass::Warrant, 0.2, 280);
    family("sh", 580001, 3, 6, "", "JTP1", "", "jtp1", TSecurityClass::Warrant, 0.15, 250);

    // Hong Kong.
    struct THKEntry {
        const char* code;
        const char* english;
        const char* name;
        const char* initials;
        double level;
    };
    const THKEntry hk[] = {
        {"hk00700", "TENCENT", "腾讯控股", "txkg", 320},
        {"hk00005", "HSBC HOLDINGS", "汇丰控股", "hfkg", 62},
        {"hk00941", "CHINA MOBILE", "中国移动", "zgyd", 70},
        {"hk00001", "CKH HOLDINGS", "长和", "ch", 45},
        {"hk00388", "HKEX", "香港交易所", "xgjys", 280},
        {"hk00939", "CCB", "建设银行", "jsyh", 5},
        {"hk01299", "AIA", "友邦保险", "ybbx", 65},
        {"hk02318", "PING AN", "中国平安", "zgpa", 40},
        {"hk00883", "CNOOC", "中国海洋石油", "zghysy", 14},
        {"hk03988", "BANK OF CHINA", "中国银行", "zgyh", 3},
        {"hk00016", "SHK PPT", "新鸿基地产", "xhjdc", 85},
        {"hk00011", "HANG SENG BANK", "恒生银行", "hsyh", 100},
        {"hkHSI", "HSI", "恒生指数", "hszs", 18000},
        {"hkHSCEI", "HSCEI", "国企指数", "gqzs", 6300},
        {"hkHSCCI", "HSCCI", "红筹指数", "hczs", 3700},
    };
    for (const THKEntry& e : hk) {
        const bool index = std::string_view(e.code).size() != 7;
        TSecurity s = Make(e.code, e.name, e.initials,
                           index ? TSecurityClass::HKIndex : TSecurityClass::HKStock, e.level);
        s.english = e.english;
        Add(std::move(s));
    }

    // Extras come last, so the entries above keep their places and names.
    // Each board hands out its next free number in turn, two Shanghai and
    // two Shenzhen for every ChiNext code.
    struct TBoard {
        const char* market;
        int next, last;
        TSecurityClass kind;
        double low;
        int spread;
    };
    TBoard boards[] = {
        {"sh", 600001, 603999, TSecurityClass::AShare, 4, 5600},
        {"sz", 1, 3999, TSecurityClass::AShare, 3, 4000},
        {"sz", 300001, 301999, TSecurityClass::ChiNext, 8, 8000},
    };
    constexpr int kTurns[] = {0, 1, 0, 1, 2};
    const auto nextCode = [this](TBoard& board) {
        for (; board.next <= board.last; ++board.next) {
            std::string code = Code(board.market, board.next, 6);
            if (!Find(code)) {
                ++board.next;
                return code;
            }
        }
        throw std::logic_error(std::string("simulated codes used up in ") + board.market);
    };
    for (int k = 0; k < extraStocks; ++k) {
        TBoard& board = boards[kTurns[k % 5]];
        std::string code = nextCode(board);
        const double level = board.low + static_cast<double>(CodeHash(code) % board.spread) / 100;
        generated(std::move(code), board.kind, level);
    }

    TBoard indexBoards[] = {
        {"sh", 4, 999, TSecurityClass::Index, 1000, 400000},
        {"sz", 399002, 399999, TSecurityClass::Index, 1000, 900000},
    };
    for (int k = 0; k < extraIndices; ++k) {
        TBoard& board = indexBoards[k % 2];
        std::string code = nextCode(board);
        const double level = board.low + static_cast<double>(CodeHash(code) % board.spread) / 100;
        std::string initials;
        std::string name = names.NextIndex(initials);
        Add(Make(std::move(code), std::move(name), std::move(initials), board.kind, level));
    }
}

void TMarketCatalogue::Add(TSecurity security) {
    const auto [it, inserted] =
        byCode_.emplace(security.code, static_cast<int>(securities_.size()));
    if (!inserted)
        throw std::logic_error("duplicate simulated code " + security.code);
    securities_.push_back(std::move(security));
}

const TSecurity* TMarketCatalogue::Find(std::string_view code) const {
    const int i = IndexOf(code);
    return i < 0 ? nullptr : &securities_[i];
}

int TMarketCatalogue::IndexOf(std::string_view code) const {
    const auto it = byCode_.find(std::string(code));
    return it == byCode_.end() ? -1 : it->second;
}

bool TMarketCatalogue::IsMemberOf(const TSecurity& stock, const TSecurity& index) const {
    if (stock.IsIndex() || stock.kind == TSecurityClass::Fund ||
        stock.kind == TSecurityClass::Warrant)
        return false;
    if (index.kind == TSecurityClass::HKIndex)
        return false;  // the count service knows only the mainland markets
    const std::string& c = index.code;
    if (c == "sh000003" || c == "sz399108")
        return stock.kind == TSecurityClass::BShare && stock.code.compare(0, 2, c, 0, 2) == 0;
    if (c == "sz399006")
        return stock.kind == TSecurityClass::ChiNext && stock.IsShenzhen();
    if (c == "sh000300")
        return stock.kind == TSecurityClass::AShare || stock.kind == TSecurityClass::ChiNext;
    const bool sameMarket = stock.code.compare(0, 2, c, 0, 2) == 0;
    if (c == "sh000002" || c == "sh000016" || c == "sz399107" || c == "sz399001" || c == "sz399005")
        return sameMarket && stock.kind != TSecurityClass::BShare;
    return sameMarket;  // composite indices: every stock of the market
}
