/*
 * Checks the camera listing, the calls made with no camera open and the limits on modes, none of
 * which needs a camera. The folder searched for devices is a constructor argument, so a temporary
 * folder or a path that does not exist can take the place of the real one.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <platform/desktop/V4l2Camera.h>
#include <support/TempDirectory.h>

using namespace platform;

namespace {

TEST(V4l2CameraTest, AFolderWithoutCaptureDevicesListsNoCameras)
{
    support::TempDirectory devices;
    // Files named like video nodes that are no devices, and names that are not video nodes.
    for (const char* name : { "video0", "video12", "videoX", "video", "null" })
        std::ofstream(devices.file(name)) << "not a device";

    V4l2Camera camera(devices.string());
    EXPECT_TRUE(camera.names().empty());
    EXPECT_FALSE(camera.isSupported());
    EXPECT_FALSE(camera.open(0).ok());
    EXPECT_EQ(camera.openIndex(), -1);
    camera.attach(); // nothing open: nothing starts
    EXPECT_FALSE(camera.isAttached());
    Bitmap canvas(4, 3, 0xFFA1A1A1);
    EXPECT_FALSE(camera.drawToBitmap(canvas));
    // A failed draw leaves the target as it was, so the fill colour survives.
    EXPECT_EQ(canvas.getPixel32(0, 0), 0xFFA1A1A1u);
}

TEST(V4l2CameraTest, ThisMachineListsOnlyItsCaptureDevices)
{
    bool anyNode = false;
    std::error_code error;
    // With the error_code overload, a /dev that cannot be read gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error))
        anyNode = anyNode || entry.path().filename().string().starts_with("video");
    V4l2Camera camera;
    if (anyNode) GTEST_SKIP() << "this machine has video nodes; the listing depends on the hardware";
    EXPECT_TRUE(camera.names().empty());
}

TEST(V4l2CameraTest, ModesAreKeptWithinSaneBounds)
{
    V4l2Camera camera("/nonexistent");
    camera.setMode({ 400, 300, 15 });
    EXPECT_EQ(camera.mode(), (CameraMode { 400, 300, 15 }));
    camera.setMode({ 0, 100000, -3 });
    // Each field is limited on its own: width 0 rises to 1, height 100000 drops to 4096 and rate
    // -3 rises to 1.
    EXPECT_EQ(camera.mode(), (CameraMode { 1, 4096, 1 }));
}

}
