/*
 * Drives a button with made-up pointer events through a real renderer and checks the outcome in
 * three places: the count of triggered events at the parent, the pressed state, and the quad that
 * reaches the recording device. Each test calls make() first, because the fixture leaves the
 * button null. It then mixes touch(), which feeds in one event, with drawn(), which renders a
 * frame and hands back its single draw call. The counter is not reset within a test, so its value
 * adds up from one touch to the next.
 */
#include <gtest/gtest.h>
#include <scene/Button.h>
#include <scene/Renderer.h>
#include <support/RecordingRenderDevice.h>

using namespace scene;
using Kind = platform::PointerEvent::Kind;

namespace {

platform::PointerEvent buttonPointer(Kind kind, double x, double y)
{
    platform::PointerEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    return event;
}

void expectNearRect(const platform::Rectangle& actual, const platform::Rectangle& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4);
    EXPECT_NEAR(actual.y, expected.y, 1e-4);
    EXPECT_NEAR(actual.width, expected.width, 1e-4);
    EXPECT_NEAR(actual.height, expected.height, 1e-4);
}

/// A started renderer on a recording device with a 100 x 40 button at (50, 50) inside a panel
/// that counts the "triggered" events bubbling up to it.
struct Buttons : ::testing::Test {
    support::RecordingRenderDevice device { 480, 320 };
    Renderer renderer { device, nullptr, nullptr, 480, 320 };
    // Members are built in the order they are declared, so the renderer already exists when the
    // textures are made. fromBitmap is given no device, yet the ids are later matched with the
    // draw calls recorded here.
    std::shared_ptr<Texture> up = Texture::fromBitmap(platform::Bitmap(100, 40, 0xFFFF0000));
    std::shared_ptr<Texture> down = Texture::fromBitmap(platform::Bitmap(100, 40, 0xFF00FF00));
    std::shared_ptr<Sprite> panel = std::make_shared<Sprite>();
    std::shared_ptr<Button> button;
    int triggered = 0;

    void SetUp() override
    {
        renderer.setRoot(panel);
        renderer.start();
        panel->addEventListener(Event::TRIGGERED, [this](Event&) { ++triggered; });
    }
    // Null for `downState` gives a button without a pressed picture. With a 100 x 40 picture the
    // button covers x 50 to 150 and y 50 to 90, which the touch points in the tests rely on.
    void make(std::shared_ptr<Texture> downState)
    {
        button = std::make_shared<Button>(up, std::move(downState));
        button->setPosition(50, 50);
        panel->addChild(button);
    }
    void touch(Kind kind, double x, double y)
    {
        renderer.processPointers({ buttonPointer(kind, x, y) }, 0.1);
    }
    /// The one quad drawn: its texture, stage bounds and alpha.
    support::RecordingRenderDevice::DrawCall drawn()
    {
        renderer.render();
        // A fatal ASSERT cannot be used in a function that returns a value, so the check goes on
        // after a failure and the return below has to handle an empty list itself.
        EXPECT_EQ(device.drawCalls().size(), 1u);
        return device.drawCalls().empty() ? support::RecordingRenderDevice::DrawCall {}
                                          : device.drawCalls()[0];
    }
};

}

TEST_F(Buttons, TriggersWhenATouchThatBeganOnItEndsInside)
{
    make(down);
    EXPECT_EQ(drawn().texture, up->id());

    touch(Kind::Down, 60, 60);
    EXPECT_TRUE(button->isDown());
    EXPECT_EQ(drawn().texture, down->id());
    // Still inside, near the far corner: a long drag within the button neither triggers nor
    // cancels the press.
    touch(Kind::Move, 140, 85);
    EXPECT_EQ(triggered, 0);
    touch(Kind::Up, 140, 85);
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(drawn().texture, up->id());
}

TEST_F(Buttons, ReleaseOutsideDoesNotTriggerAndSlidingOffRestoresTheUpLook)
{
    make(down);
    touch(Kind::Down, 60, 60);
    // x = 200 is well past the right edge at 150.
    touch(Kind::Move, 200, 60);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(drawn().texture, up->id());
    touch(Kind::Move, 70, 60); // back on while still held
    EXPECT_TRUE(button->isDown());
    touch(Kind::Move, 200, 60);
    touch(Kind::Up, 200, 60);
    EXPECT_EQ(triggered, 0);

    // A touch that began elsewhere and ends on the button does nothing either.
    touch(Kind::Down, 10, 10);
    touch(Kind::Move, 60, 60);
    touch(Kind::Up, 60, 60);
    EXPECT_EQ(triggered, 0);
    EXPECT_FALSE(button->isDown());
}

TEST_F(Buttons, WithoutDownPictureTheUpPictureShrinksAroundItsCentre)
{
    make(nullptr);
    touch(Kind::Down, 60, 60);
    auto call = drawn();
    EXPECT_EQ(call.texture, up->id());
    // The picture shrinks to nine tenths: 100 x 40 becomes 90 x 36. The 10 and 4 units left over
    // are split between both sides, which moves the corner from (50, 50) to (55, 52).
    expectNearRect(call.bounds(), { 55, 52, 90, 36 });
    // Released on the edge the shrunken picture no longer covers: still inside the button.
    touch(Kind::Up, 52, 51);
    EXPECT_EQ(triggered, 1);
    expectNearRect(drawn().bounds(), { 50, 50, 100, 40 });
}

TEST_F(Buttons, DisabledButtonIsHalfTransparentAndDoesNotTrigger)
{
    make(down);
    button->setEnabled(false);
    EXPECT_FLOAT_EQ(drawn().vertices[0].a, 0.5f);
    touch(Kind::Down, 60, 60);
    EXPECT_FALSE(button->isDown());
    // The press was ignored while disabled, so this release has nothing to complete.
    touch(Kind::Up, 60, 60);
    EXPECT_EQ(triggered, 0);

    button->setEnabled(true);
    EXPECT_FLOAT_EQ(drawn().vertices[0].a, 1.0f);
    touch(Kind::Down, 60, 60);
    touch(Kind::Up, 60, 60);
    EXPECT_EQ(triggered, 1);
}

TEST_F(Buttons, DisablingWhilePressedCancelsThePress)
{
    make(down);
    touch(Kind::Down, 60, 60);
    button->setEnabled(false);
    // Enabled again before the release, so a count of 0 can only come from the dropped press and
    // not from the button being disabled when the touch ends.
    button->setEnabled(true);
    touch(Kind::Up, 60, 60);
    EXPECT_EQ(triggered, 0);
}

TEST_F(Buttons, BothPicturesCanBeReplaced)
{
    make(down);
    auto wideUp = Texture::fromBitmap(platform::Bitmap(200, 40, 0xFF0000FF));
    auto newDown = Texture::fromBitmap(platform::Bitmap(200, 40, 0xFFFFFFFF));
    button->setUpState(wideUp);
    auto call = drawn();
    EXPECT_EQ(call.texture, wideUp->id());
    // The button takes on the size of the new picture and keeps its position, so it now reaches
    // from x 50 to 250.
    expectNearRect(call.bounds(), { 50, 50, 200, 40 });
    EXPECT_DOUBLE_EQ(button->width(), 200);

    touch(Kind::Down, 60, 60);
    button->setDownState(newDown); // replaced while held: shows at once
    EXPECT_EQ(drawn().texture, newDown->id());
    touch(Kind::Up, 240, 60); // inside the wider picture only
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(button->upState(), wideUp);
    EXPECT_EQ(button->downState(), newDown);
}
