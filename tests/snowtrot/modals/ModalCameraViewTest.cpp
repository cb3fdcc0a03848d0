/*
 * Runs the camera modal against a scripted camera whose pictures the tests swap while the clock
 * advances. In live mode a loop copies the camera's picture into the modal's own; taking a photo
 * freezes that copy, retaking resumes the loop, and using it sends it on with eventOpenTouchBoard.
 * Tests tell frames apart by colour, so the colour that arrives reveals the moment it was
 * captured. Time has to advance after a picture is set, or the loop has not drawn it yet.
 */
#include <gtest/gtest.h>
#include <platform/scripted/ScriptedCamera.h>
#include <scene/Image.h>
#include <snowtrot/modals/ModalCameraView.h>
#include <snowtrot/utils/ImageOrientation.h>
#include <support/ViewFixture.h>

using namespace snowtrot;

namespace {

struct CameraView : testing_views::ViewFixture {
    // Left empty here and filled in the constructor, once the cameras are known.
    std::shared_ptr<ModalCameraView> modal;

    CameraView(int width, int height, std::vector<std::string> cameras)
        : ViewFixture(width, height)
    {
        // Set before the modal is made, so that the modal never meets a different list of cameras.
        camera().setCameras(std::move(cameras));
        modal = std::make_shared<ModalCameraView>();
    }

    platform::ScriptedCamera& camera() { return harness.scripted().camera; }

    void open()
    {
        root->addChild(modal);
        modal->animateIn();
        harness.advance(0.5); // the buttons of live mode grow in
    }

    /// Taps the centre of the child showing a texture of that name.
    void tapButton(const std::string& texture)
    {
        auto expected = Root::assets().getTexture(texture);
        auto* button = harness.find([&](const scene::DisplayObject& object) {
            auto* image = dynamic_cast<const scene::Image*>(&object);
            return image && image->texture() == expected && support::Harness::isShown(object);
        });
        ASSERT_TRUE(button) << texture;
        harness.tap(*button);
        harness.advance(0.4);
    }

    std::shared_ptr<platform::Bitmap> handedOn() const
    {
        for (size_t i = 0; i < appEvents.size(); ++i) {
            if (appEvents[i] == "eventOpenTouchBoard")
                return std::any_cast<std::shared_ptr<platform::Bitmap>>(appEventData[i]);
        }
        return nullptr;
    }
};

}

TEST(ModalCameraView, OneCameraHidesTheSwitchButtonThreeCycleThroughAll)
{
    CameraView single(480, 320, { "front" });
    single.open();
    EXPECT_FALSE(single.modal->isSwitchButtonShown());

    CameraView three(480, 320, { "back", "front", "extra" });
    three.open();
    ASSERT_TRUE(three.modal->isSwitchButtonShown());
    std::vector<int> seen { three.modal->cameraIndex() };
    for (int i = 0; i < 3; ++i) {
        three.tapButton("camera-rotate-btn");
        seen.push_back(three.modal->cameraIndex());
    }
    // Three taps with three cameras: the index wraps from 2 to 0.
    EXPECT_EQ(seen, (std::vector<int> { 0, 1, 2, 0 }));
    EXPECT_EQ(three.camera().openIndex(), 0);
}

TEST(ModalCameraView, UsePhotoHandsOnTheSecondFrozenFrame)
{
    struct Case {
        int width, height, pictureWidth, pictureHeight;
    };
    // The handed-on size follows the screen, not the 640 x 480 camera picture: 400 x 300 on the
    // small screen and twice that on the large one.
    for (auto c : { Case { 480, 320, 400, 300 }, Case { 1136, 640, 800, 600 } }) {
        SCOPED_TRACE(c.width);
        CameraView fixture(c.width, c.height, { "back" });
        // Red is the first photo, green the second, and blue comes after the second freeze. Only
        // green may be handed on: red would mean the retake was ignored, blue that the loop still
        // ran.
        fixture.camera().setPicture(0, platform::Bitmap(640, 480, 0xFFFF0000));
        ImageOrientation::latestLoaded = 0;
        fixture.open();
        fixture.tapButton("camera-take-photo-btn");
        EXPECT_EQ(fixture.modal->mode(), ModalCameraView::MODE_GALLERY);
        EXPECT_EQ(fixture.modal->picture().getPixel32(10, 10), 0xFFFF0000u);

        fixture.tapButton("camera-retake-btn");
        EXPECT_EQ(fixture.modal->mode(), ModalCameraView::MODE_PHOTO);
        fixture.camera().setPicture(0, platform::Bitmap(640, 480, 0xFF00FF00));
        fixture.harness.advance(0.2); // the live loop draws the new picture
        fixture.tapButton("camera-take-photo-btn");
        fixture.camera().setPicture(0, platform::Bitmap(640, 480, 0xFF0000FF)); // after the freeze
        fixture.harness.advance(0.3);
        fixture.tapButton("camera-use-photo-btn");

        auto photo = fixture.handedOn();
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->width(), c.pictureWidth);
        EXPECT_EQ(photo->height(), c.pictureHeight);
        EXPECT_EQ(photo->getPixel32(c.pictureWidth / 2, c.pictureHeight / 2), 0xFF00FF00u);
        EXPECT_EQ(ImageOrientation::latestLoaded, 0); // the camera sets no orientation
        // Take, retake, take and use: one sound for each tap.
        EXPECT_EQ(fixture.harness.soundsPlayed(),
            (std::vector<std::string> { "Add_Elf", "Add_Elf", "Add_Elf", "Add_Elf" }));
    }
}

TEST(ModalCameraView, CancelStopsTheLoopAndReopeningStartsWithTheDefaultCamera)
{
    CameraView fixture(480, 320, { "back", "front" });
    fixture.open();
    fixture.tapButton("camera-rotate-btn");
    ASSERT_EQ(fixture.modal->cameraIndex(), 1);
    fixture.tapButton("cancel-btn");
    EXPECT_EQ(fixture.appEvents, std::vector<std::string> { "eventOpenHomeScreen" });
    EXPECT_EQ(fixture.harness.soundsPlayed().back(), "Back_Arrow");

    // The cancel button only asks for the home screen; leaving is up to the caller, as done here.
    // The camera must be detached by the end, or it would keep running behind other screens.
    fixture.modal->animateOut();
    fixture.harness.advance(1.0);
    EXPECT_FALSE(fixture.camera().isAttached());
    fixture.camera().setPicture(0, platform::Bitmap(64, 48, 0xFF123456));
    EXPECT_NE(fixture.modal->picture().getPixel32(5, 5), 0xFF123456u); // no frame while away

    fixture.open();
    // Back from 1 to 0: the camera chosen earlier is not remembered.
    EXPECT_EQ(fixture.modal->cameraIndex(), 0);
    EXPECT_TRUE(fixture.camera().isAttached());
    fixture.harness.advance(0.2);
    // The same colour that was absent while the modal was away now shows that the loop runs again.
    EXPECT_EQ(fixture.modal->picture().getPixel32(5, 5), 0xFF123456u);
}

TEST(ModalCameraView, WithoutACameraThePictureStaysBlankAndCancelStillWorks)
{
    CameraView fixture(480, 320, {});
    fixture.open();
    // Grey is the blank picture when there is no camera; one that is attached but has delivered
    // nothing gives black instead, as tested further down. The point is the middle of the 400 x
    // 300 picture.
    EXPECT_EQ(fixture.modal->picture().getPixel32(200, 150), 0xFFA1A1A1u);
    fixture.tapButton("cancel-btn");
    EXPECT_EQ(fixture.appEvents, std::vector<std::string> { "eventOpenHomeScreen" });
}

TEST(ModalCameraView, ACameraThatStopsDeliveringLeavesItsLastPicture)
{
    CameraView fixture(480, 320, { "back" });
    fixture.open(); // attached, nothing delivered yet
    EXPECT_EQ(fixture.modal->picture().getPixel32(200, 150), 0xFF000000u);

    fixture.camera().setPicture(0, platform::Bitmap(640, 480, 0xFF00FF00));
    fixture.harness.advance(0.2);
    ASSERT_EQ(fixture.modal->picture().getPixel32(200, 150), 0xFF00FF00u);
    // An empty bitmap stands for no frame. The loop must skip it and keep the last picture, which
    // can then still be taken and used.
    fixture.camera().setPicture(0, platform::Bitmap()); // the camera stops delivering
    fixture.harness.advance(0.3);
    EXPECT_EQ(fixture.modal->picture().getPixel32(200, 150), 0xFF00FF00u);

    fixture.tapButton("camera-take-photo-btn");
    fixture.tapButton("camera-use-photo-btn");
    auto photo = fixture.handedOn();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->getPixel32(200, 150), 0xFF00FF00u);
}

TEST(ModalCameraView, SwitchingPastACameraThatWillNotOpenResumesTheLiveLoop)
{
    CameraView fixture(480, 320, { "back", "front", "extra" });
    // The index still moves on to the refusing camera, so the next tap reaches camera 2 and does
    // not try 1 again.
    fixture.camera().setRefusesToOpen(1);
    // Only camera 2 has a blue picture, so blue at the end proves that the live loop started again
    // after the refusal.
    fixture.camera().setPicture(2, platform::Bitmap(64, 48, 0xFF0000FF));
    fixture.open();
    fixture.tapButton("camera-rotate-btn"); // camera 1 refuses: no live picture
    EXPECT_EQ(fixture.modal->cameraIndex(), 1);
    fixture.tapButton("camera-rotate-btn"); // camera 2 opens and the loop draws it
    EXPECT_EQ(fixture.modal->cameraIndex(), 2);
    fixture.harness.advance(0.3);
    EXPECT_EQ(fixture.modal->picture().getPixel32(200, 150), 0xFF0000FFu);
}
