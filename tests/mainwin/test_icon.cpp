// The window's and tray's icon comes from the artwork built into the
// program: every size the launcher installs, each a real picture.

#include "mainwin/trayimages.h"

#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

TEST(TickwellIcon, HoldsTheInstalledArtworkInEverySize) {
    const QIcon icon = TickwellIcon();
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        // Loaded from the resource, not scaled from another size or a blank:
        // the rounded board leaves the corner clear and fills the middle.
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size * 7 / 8)), 255);
    }
}
