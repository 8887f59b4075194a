#include "platform/desktop/ApplicationIcon.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Without an installed theme icon, the windows get the tile built into the application: the
// brand gradient in a rounded square, clear in its corners, at every size a desktop asks for.
TEST(ApplicationIconTest, WindowsGetTheBuiltInBrandTileAtEverySize)
{
    const QIcon icon = velmora::desktop::ApplicationIcon::icon();
    ASSERT_FALSE(icon.isNull());
    for (const int side : {16, 32, 64, 256}) {
        const QImage image = icon.pixmap(side, side).toImage();
        ASSERT_EQ(image.width(), side);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side << " px: the corner is clear";
        const QColor early = image.pixelColor(side / 5, side / 5);
        EXPECT_GT(early.blue(), 200) << side << " px: the tile is brand blue near its top-leading corner";
    }
}

} // namespace
