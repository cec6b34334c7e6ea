#include "quote/gbk.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

TEST(Gbk, DecodesNamesAmongAscii) {
    const struct {
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"", ""},
        {"abc,1.00", "abc,1.00"},
        {"\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0", "浦发银行"},
        {"\"\xC6\xD6\xB7\xA2,9.5\"", "\"浦发,9.5\""},
        {"\x95\x4E", "昇"},            // trail byte in the ASCII range
        {"\x95\x32\x82\x36x", "𠀀x"},  // four-byte GB18030 form
        {"\xA3\xC1\xA3\xC2", "ＡＢ"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                       // not a lead byte
        {"a\xC6", "a\xEF\xBF\xBD"},  // cut after a lead byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeGbk(c.bytes), c.utf8) << c.utf8;
}

TEST(Gbk, EncodesAndCountsBytes) {
    EXPECT_EQ(EncodeGbk("浦发银行"), "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0");
    EXPECT_EQ(DecodeGbk(EncodeGbk("昇 abc 𠀀")), "昇 abc 𠀀");
    EXPECT_EQ(GbkByteCount("abc"), 3);
    EXPECT_EQ(GbkByteCount("浦发银行"), 8);
    EXPECT_EQ(GbkByteCount("*ST浦发"), 7);
    EXPECT_EQ(GbkByteCount("𠀀"), 4);
}

// Names are cut to a GBK width between characters, never inside one.
TEST(Gbk, PrefixKeepsWholeCharactersWithinTheWidth) {
    const struct {
        const char* utf8;
        int bytes;
        const char* prefix;
    } cases[] = {
        {"上证综合指数", 8, "上证综合"},
        {"*ST浦发银行", 8, "*ST浦发"},  // 7 bytes: the next character would make 9
        {"沪深300", 8, "沪深300"},
        {"深证Ａ指数", 8, "深证Ａ指"},
        {"a𠀀b", 4, "a"},  // the four-byte form does not fit after one byte
        {"abc", 0, ""},
        {"", 8, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GbkPrefix(c.utf8, c.bytes), c.prefix) << c.utf8;
}

// Fuzz finding: the decode cache was bounded by entries, so replies that
// each brought one new long run kept about 0.6 MB apiece.
TEST(Gbk, DecodeCacheIsBoundedByBytes) {
    // 256 KB of a two-byte character, a little different in every reply.
    std::string longRun;
    for (int i = 0; i < 128 * 1024; ++i)
        longRun += "\xC6\xD6";
    for (int reply = 0; reply < 20; ++reply) {
        longRun[static_cast<size_t>(reply) * 2 + 1] = '\xB7';
        const std::string utf8 = DecodeGbk("x=\"" + longRun + "\";");
        ASSERT_EQ(utf8.size(), 3 + 128 * 1024 * 3 + 2u);
        EXPECT_LE(GbkRunCacheBytes(), kGbkRunCacheBytes);
    }
    // Ever-new short names: the cache starts over rather than grow.
    size_t most = 0;
    for (int i = 0; i < 60000; ++i) {
        const char16_t pair[] = {static_cast<char16_t>(0x4E00 + i % 20000),
                                 static_cast<char16_t>(0x4E00 + i / 20000)};
        const std::string name = QString::fromUtf16(pair, 2).toStdString();
        EXPECT_EQ(DecodeGbk(EncodeGbk(name)), name);
        most = std::max(most, GbkRunCacheBytes());
    }
    EXPECT_LE(most, kGbkRunCacheBytes);
    EXPECT_GT(most, kGbkRunCacheBytes / 2);  // and it does keep what fits
}

// Every refresh decodes on a thread of its own while other workers decode
// too: the one shared cache must hand each of them its own names whole.
TEST(Gbk, ThreadsDecodingAtOnceEachGetTheirOwnText) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        const char16_t pair[] = {static_cast<char16_t>(0x4E00 + i),
                                 static_cast<char16_t>(0x5E00 + i % 7)};
        names.push_back(QString::fromUtf16(pair, 2).toStdString());
    }
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Each thread its own order and one name nobody else asks for.
                std::string utf8;
                for (size_t i = 0; i < names.size(); ++i)
                    utf8 += names[(i * (t + 1) + round) % names.size()] + ",";
                utf8 += QString(QChar(0x6000 + t * 100 + round)).toStdString();
                if (DecodeGbk(EncodeGbk(utf8)) != utf8)
                    ++wrong[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
