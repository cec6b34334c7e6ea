// The application-wide error handler: errors that reach the event loop.

#include "tests/mainwin/widgettestmain.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

void ThrowFromTheLoop(const char* message) {
    QObject target;
    QMetaObject::invokeMethod(
        &target, [message] { throw std::runtime_error(message); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
}

}  // namespace

TEST(ApplicationErrors, EachErrorShowsOneBoxAndTheLoopGoesOn) {
    ReportedErrors().clear();
    ThrowFromTheLoop("配置读取失败");
    ThrowFromTheLoop("disk full");
    ASSERT_EQ(ReportedErrors().size(), 2u);
    EXPECT_EQ(ReportedErrors()[0].Text, QStringLiteral("程序出现异常，异常信息：配置读取失败"));
    EXPECT_EQ(ReportedErrors()[0].Caption, QStringLiteral("异常信息"));
    EXPECT_EQ(ReportedErrors()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(ReportedErrors()[1].Text, QStringLiteral("程序出现异常，异常信息：disk full"));

    // The loop still delivers work after the errors.
    QObject target;
    bool ran = false;
    QMetaObject::invokeMethod(
        &target, [&ran] { ran = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST(ApplicationErrors, InvalidGifSignatureIsDroppedSilently) {
    ReportedErrors().clear();
    ThrowFromTheLoop("Invalid GIF signature");
    EXPECT_TRUE(ReportedErrors().empty());
    // Only that exact message.
    ThrowFromTheLoop("Invalid GIF signature!");
    EXPECT_EQ(ReportedErrors().size(), 1u);
}
