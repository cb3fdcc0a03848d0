/*
 * Drives ScriptedCamera the way an app would and checks its call log and the picture it draws.
 * Cameras and their pictures are set up first; a camera must then be opened and attached before
 * drawing succeeds.
 */
#include <gtest/gtest.h>
#include <platform/scripted/ScriptedCamera.h>

using namespace platform;

namespace {

TEST(ScriptedCameraTest, RecordsTheAppsCallsInOrder)
{
    ScriptedCamera camera;
    camera.setCameras({ "Back", "Front", "External" });
    EXPECT_TRUE(camera.isSupported());
    EXPECT_TRUE(camera.open(2).ok());
    camera.setMotionLevel(0);
    camera.setMode({ 400, 300, 15 });
    // The largest 32-bit int is recorded unchanged, so the log shows exactly what the app asked
    // for.
    camera.setQuality(2147483647, 100);
    camera.attach();
    camera.detach();
    // There are only indexes 0 to 2, so this fails, yet "open 3" still appears in the log.
    EXPECT_FALSE(camera.open(3).ok());
    camera.close();
    EXPECT_EQ(camera.calls(),
        (std::vector<std::string> { "open 2", "motion 0", "mode 400x300@15", "quality 2147483647 100",
            "attach", "detach", "open 3", "close" }));
    EXPECT_EQ(camera.openIndex(), -1);
}

TEST(ScriptedCameraTest, DrawsTheOpenCamerasPictureStretchedOverTheTarget)
{
    ScriptedCamera camera;
    camera.setCameras({ "Back", "Front" });
    camera.setPicture(0, Bitmap(8, 6, 0xFF112233));
    camera.setPicture(1, Bitmap(2, 2, 0xFF00FF00));
    Bitmap canvas(40, 30, 0xFF000000);

    EXPECT_FALSE(camera.drawToBitmap(canvas)) << "nothing open";
    ASSERT_TRUE(camera.open(1).ok());
    EXPECT_FALSE(camera.drawToBitmap(canvas)) << "open but not attached";
    camera.attach();
    ASSERT_TRUE(camera.drawToBitmap(canvas));
    // Three corners and the middle show that the 2x2 picture covers all of the 40x30 target, and
    // the green that it came from camera 1 and not camera 0.
    for (auto [x, y] : { std::pair { 0, 0 }, { 39, 29 }, { 20, 15 }, { 39, 0 } })
        EXPECT_EQ(canvas.getPixel32(x, y), 0xFF00FF00u) << x << "," << y;

    camera.setPicture(1, Bitmap());
    Bitmap other(4, 4, 0xFF0000FF);
    EXPECT_FALSE(camera.drawToBitmap(other)) << "a camera that delivers nothing leaves the target alone";
    EXPECT_EQ(other.getPixel32(1, 1), 0xFF0000FFu);
    // Of the four draw calls, only the one that delivered a picture is counted.
    EXPECT_EQ(camera.drawCount(), 1);
}

}
