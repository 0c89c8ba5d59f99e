// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Gbk.h"
#include "platform/qt/QtTrayIcon.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

namespace tavimar {
namespace {

TEST(QtTrayIcon, ShowsThePictureWithTheTipAndLeavesWithTheWindow)
{
    auto window = std::make_unique<QWidget>();
    QtTrayIcon tray(window.get(), QStringLiteral(TAVIMAR_ARTWORK_DIR "/tray.png"));
    ASSERT_EQ(tray.icon(), nullptr);

    tray.add(gbk("Tavimar 朗读"));
    QSystemTrayIcon* icon = tray.icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->parent(), window.get());
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Tavimar 朗读"));
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_TRUE(icon->icon().availableSizes().contains(QSize(255, 255)));
    EXPECT_EQ(icon->contextMenu(), nullptr);

    window.reset();
    EXPECT_EQ(tray.icon(), nullptr);
}

TEST(QtTrayIcon, UnreadablePictureFallsBackToTheWindowIcon)
{
    QWidget window;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    window.setWindowIcon(QIcon(pixmap));
    QtTrayIcon tray(&window, QStringLiteral(TAVIMAR_ARTWORK_DIR "/no-such-picture.png"));
    tray.add("Tavimar");
    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_FALSE(tray.icon()->icon().isNull());
}

}  // namespace
}  // namespace tavimar
