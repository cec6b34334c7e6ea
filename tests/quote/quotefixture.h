#pragma once

#include "intraday/realtimedata.h"
#include "quote/clock.h"
#include "quote/defines.h"
#include "quote/getwebdata.h"
#include "quote/recordlists.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

inline std::string ReadFixture(const char* name) {
    QFile f(QStringLiteral(TICKWELL_TEST_DATA "/quotes/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return f.readAll().toStdString();
}

// Records with their series in a temporary Data folder, the clock pinned
// to a trading morning, and the store writes collected.
class QuoteFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        QDir(tmp_.path()).mkpath(QStringLiteral("Data"));
        SetDataDirs(tmp_.path() + QStringLiteral("/Data"), tmp_.path() + QStringLiteral("/Temp"));
        Clock::SetNowForTesting([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 30, 5)); });
    }
    void TearDown() override {
        lists_.Clear();
        Clock::SetNowForTesting(nullptr);
    }

    TMainInfo& AddIndex(const std::string& code) {
        auto r = std::make_unique<TMainInfo>();
        r->Index = static_cast<int32_t>(lists_.IndexRecords().size());
        r->Code = code;
        r->Series = std::make_unique<TRealTimeData>(DataDir() + QString::fromStdString(code) +
                                                    QStringLiteral(".dat"));
        TMainInfo& ref = *r;
        lists_.AppendIndex(std::move(r));
        return ref;
    }
    TMainInfo& Stock(const std::string& code) {
        const int pos = lists_.FindStockByCode(code);
        EXPECT_GE(pos, 0) << code;
        return *lists_.Stock(pos);
    }
    TMainInfo& Index(const std::string& code) {
        const int pos = lists_.FindIndexByCode(code);
        EXPECT_GE(pos, 0) << code;
        return *lists_.IndexRecord(pos);
    }
    static std::vector<MinutePoint> Points(const TMainInfo& r) { return r.Series->Lock().Points(); }

    TQuoteServices Services() {
        TQuoteServices s;
        s.QuoteListUrl = "http://quotes.test/list=";
        s.Save = [this](const std::string& code, const char* key, const std::string& value) {
            saved_.emplace_back(code, key, value);
        };
        return s;
    }

    QTemporaryDir tmp_;
    TRecordLists lists_;
    std::vector<std::tuple<std::string, std::string, std::string>> saved_;
};
