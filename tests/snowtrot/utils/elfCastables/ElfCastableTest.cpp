/*
 * Builds the five elf slots from the packaged 1x textures and checks their layout, how a head is
 * put on and taken off, the erase button and which parts take touches. A slot stacks a body, a
 * clipped holder with the user's head, and a hat, and setMode adds the erase button on top. Fades
 * and button growth run on the global scheduler, so a test starts a change, moves time on with
 * step, and compares the value with the easing curve at that moment. AppConstants::remainderHeight
 * is shared static state that SetUp puts back to 0 for each test.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <scene/Texture.h>
#include <scene/Transitions.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/utils/elfCastables/ElfCastable1.h>
#include <snowtrot/utils/elfCastables/ElfCastable2.h>
#include <snowtrot/utils/elfCastables/ElfCastable3.h>
#include <snowtrot/utils/elfCastables/ElfCastable4.h>
#include <snowtrot/utils/elfCastables/ElfCastable5.h>
#include <support/RecordingRenderDevice.h>

using scene::Transition;
using snowtrot::AppConstants;
using snowtrot::ElfCastable;

namespace {

constexpr double CAST_FRAME = 0.01;

/// The elf slots over a renderer whose global scheduler the test advances, with the packaged
/// textures at 1x.
class ElfCastableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One test sets this to 30, and the pivot of every slot built afterwards depends on it.
        AppConstants::remainderHeight = 0;
        assets = std::make_unique<scene::AssetManager>(1);
        assets->enqueue(std::string(SNOWTROT_TEST_ASSET_DIR) + "/textures/1x");
        assets->loadSlice(SIZE_MAX);
        ASSERT_TRUE(assets->hasTexture("elf-1")) << "the packaged assets are built by the assets target";
    }

    // Numbers other than 1 to 4 give slot 5.
    std::shared_ptr<ElfCastable> make(int number) const
    {
        switch (number) {
        case 1:
            return std::make_shared<snowtrot::ElfCastable1>(*assets);
        case 2:
            return std::make_shared<snowtrot::ElfCastable2>(*assets);
        case 3:
            return std::make_shared<snowtrot::ElfCastable3>(*assets);
        case 4:
            return std::make_shared<snowtrot::ElfCastable4>(*assets);
        default:
            return std::make_shared<snowtrot::ElfCastable5>(*assets);
        }
    }
    // Advances the scheduler in frames of 0.01 s, so step(0.15) makes 15 of them. Rounding keeps a
    // quotient that falls just under a whole number from losing a frame.
    static void step(double seconds)
    {
        for (int frame = 0, frames = int(std::lround(seconds / CAST_FRAME)); frame < frames; ++frame)
            scene::globalScheduler().advanceTime(CAST_FRAME);
    }
    /// A texture of any size, as a head from the store or a smaller placeholder would be.
    static std::shared_ptr<scene::Texture> headTexture(int width, int height)
    {
        return scene::Texture::fromBitmap(platform::Bitmap(width, height, 0xFFCC8866));
    }

    // The renderer holds on to the device, so the device is declared first and is destroyed after
    // it.
    support::RecordingRenderDevice device { 480, 320 };
    scene::Renderer renderer { device, nullptr, nullptr, 480, 320 };
    std::unique_ptr<scene::AssetManager> assets;
};

TEST_F(ElfCastableTest, FiveSlotsCutTheirHeadsAlongTheirOwnClipRectangles)
{
    struct Case {
        int number;
        const char* body;
        const char* hat;
        platform::Point hatAt;
        platform::Point headAt;
        double rotation;
        platform::Rectangle clip;
    };
    // The clip starts well below the point where the head is placed, for example at y 50 against
    // 17 in slot 1. The top of the head is therefore cut away, in the area where the hat sits.
    const Case cases[] {
        { 1, "elf-1", "elf-hat-1", { 42.5, 0 }, { 48, 17 }, -0.064, { 0, 50, 132.23, 103.19 } },
        { 2, "elf-2", "elf-hat-2", { 0, 0 }, { 12, 13 }, -0.026, { 0, 50, 91.98, 96.46 } },
        { 3, "elf-3", "elf-hat-3", { 52.5, 0 }, { 64, 14 }, -0.006, { 0, 50, 141.69, 95.96 } },
        { 4, "elf-4", "elf-hat-4", { 0, 0 }, { 14, 13 }, 0.026, { 0, 52, 93.98, 96.46 } },
        { 5, "elf-5", "elf-hat-5", { 40, 0 }, { 51, 11 }, 0.07, { 0, 53, 135.89, 97.60 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ElfCastable" + std::to_string(c.number));
        auto elf = make(c.number);
        // Stops here when there is no clip, because the next line dereferences it.
        ASSERT_TRUE(elf->userHeadHolder->clipRect());
        const auto clip = *elf->userHeadHolder->clipRect();
        EXPECT_NEAR(clip.x, c.clip.x, 0.01);
        EXPECT_NEAR(clip.y, c.clip.y, 0.01);
        EXPECT_NEAR(clip.width, c.clip.width, 0.01);
        EXPECT_NEAR(clip.height, c.clip.height, 0.01);

        // Body, clipped head, hat, back to front; the erase button joins later.
        ASSERT_EQ(elf->numChildren(), 3);
        EXPECT_EQ(elf->getChildAt(0), elf->back);
        EXPECT_EQ(elf->getChildAt(1), elf->userHeadHolder);
        EXPECT_EQ(elf->getChildAt(2), elf->front);
        EXPECT_EQ(elf->back->texture(), assets->getTexture(c.body));
        EXPECT_EQ(elf->front->texture(), assets->getTexture(c.hat));
        EXPECT_DOUBLE_EQ(elf->front->x(), c.hatAt.x);
        EXPECT_DOUBLE_EQ(elf->front->y(), c.hatAt.y);
        EXPECT_DOUBLE_EQ(elf->userHead->x(), c.headAt.x);
        EXPECT_DOUBLE_EQ(elf->userHead->y(), c.headAt.y);
        EXPECT_NEAR(elf->userHead->rotation(), c.rotation, 1e-12);
        EXPECT_FALSE(elf->eraseBtn->parent());
        // The slot stands on the middle of its feet.
        EXPECT_DOUBLE_EQ(elf->pivotX(), elf->back->width() / 2);
        EXPECT_DOUBLE_EQ(elf->pivotY(), elf->back->height());
    }
}

TEST_F(ElfCastableTest, PivotRisesByHalfTheHeightRemainder)
{
    // Set before the slot is made, because the pivot is read right after construction. Half of 30
    // lifts it by 15.
    AppConstants::remainderHeight = 30; // a 4:3 screen
    auto elf = make(3);
    EXPECT_DOUBLE_EQ(elf->pivotY(), elf->back->height() - 15);
    EXPECT_DOUBLE_EQ(elf->pivotX(), elf->back->width() / 2);
}

TEST_F(ElfCastableTest, NewSlotShowsTheHappyFaceUncastInSelectorMode)
{
    auto elf = make(1);
    EXPECT_EQ(elf->userHead->texture(), assets->getTexture("happy-face"));
    EXPECT_EQ(elf->defaultTexture, assets->getTexture("happy-face"));
    // A new slot shows the happy face fully. After unCast the same texture is back, but with the
    // holder at alpha 0.
    EXPECT_DOUBLE_EQ(elf->userHeadHolder->alpha(), 1);
    EXPECT_FALSE(elf->isCasted());
    EXPECT_EQ(elf->getMode(), ElfCastable::MODE_SELECTOR);
}

TEST_F(ElfCastableTest, AnyHeadTextureIsShownAt77By115AtTheSlotsAngle)
{
    auto elf = make(5);
    const double angle = 0.07;
    // The rotated head's box: what the slot shows, whatever the texture's own size.
    const double boxWidth = 77 * std::cos(angle) + 115.5 * std::sin(angle);
    // A w by h box turned by a small angle spans w * cos + h * sin across and w * sin + h * cos
    // down. At 0.07 that makes about 84.9 by 120.6.
    const double boxHeight = 77 * std::sin(angle) + 115.5 * std::cos(angle);
    // The first two sizes share the 2:3 shape of 77 by 115.5. The third does not, so it has to be
    // scaled differently each way: about 2.08 across and 0.55 down.
    for (auto size : { std::pair { 400, 600 }, std::pair { 100, 150 }, std::pair { 37, 211 } }) {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        elf->updateHeadTexture(headTexture(size.first, size.second));
        const auto box = elf->userHead->getBounds(elf->userHeadHolder.get());
        EXPECT_NEAR(box.width, boxWidth, 1e-9);
        EXPECT_NEAR(box.height, boxHeight, 1e-9);
        EXPECT_NEAR(elf->userHead->rotation(), angle, 1e-12);
        // Bounds in the head's own space leave out its scale and rotation, so multiplying by the
        // scale gives the size shown before the turn.
        const auto own = elf->userHead->getBounds(elf->userHead.get());
        EXPECT_NEAR(own.width * elf->userHead->scaleX(), 77, 1e-9);
        EXPECT_NEAR(own.height * elf->userHead->scaleY(), 115.5, 1e-9);
    }
    // The default face has to be fitted to the same size when it returns.
    elf->unCast();
    EXPECT_NEAR(elf->userHead->getBounds(elf->userHeadHolder.get()).width, boxWidth, 1e-9);
}

TEST_F(ElfCastableTest, HeadFadesInAndUnCastHidesItAtOnce)
{
    auto elf = make(2);
    auto head = headTexture(400, 600);
    elf->updateHeadTexture(head);
    EXPECT_TRUE(elf->isCasted());
    EXPECT_EQ(elf->userHead->texture(), head);
    EXPECT_DOUBLE_EQ(elf->userHeadHolder->alpha(), 0);
    // Half of the 0.3 s fade, hence the curve at 0.5.
    step(0.15);
    EXPECT_NEAR(elf->userHeadHolder->alpha(), scene::ease(Transition::EaseOut, 0.5), 1e-9);

    // Uncast in the middle of the fade: hidden now, and the fade does not finish later.
    elf->unCast();
    EXPECT_FALSE(elf->isCasted());
    EXPECT_EQ(elf->userHead->texture(), elf->defaultTexture);
    EXPECT_DOUBLE_EQ(elf->userHeadHolder->alpha(), 0);
    // Longer than the rest of the fade, so a tween left running would have raised the alpha by
    // now.
    step(0.5);
    EXPECT_DOUBLE_EQ(elf->userHeadHolder->alpha(), 0);

    // Casting again after an interrupted fade must start a fresh one that runs to the end.
    elf->updateHeadTexture(head);
    step(0.3);
    EXPECT_DOUBLE_EQ(elf->userHeadHolder->alpha(), 1);
}

TEST_F(ElfCastableTest, EraserModeNeedsAHeadAndTheButtonSpringsUpAndShrinks)
{
    auto elf = make(4);
    elf->setMode(ElfCastable::MODE_ERASOR);
    EXPECT_EQ(elf->getMode(), ElfCastable::MODE_SELECTOR) << "no eraser mode without a head";
    // The refused call still puts the button on top of the slot. It stays at scale 0, so nothing
    // of it shows.
    EXPECT_EQ(elf->getChildIndex(elf->eraseBtn.get()), elf->numChildren() - 1);
    step(0.5);
    EXPECT_DOUBLE_EQ(elf->eraseBtn->scaleX(), 0);

    elf->updateHeadTexture(headTexture(400, 600));
    // Something added above the button since: the next mode change raises it again.
    elf->addChild(std::make_shared<scene::Sprite>());
    elf->setMode(ElfCastable::MODE_ERASOR);
    EXPECT_EQ(elf->getMode(), ElfCastable::MODE_ERASOR);
    EXPECT_EQ(elf->getChildIndex(elf->eraseBtn.get()), elf->numChildren() - 1);
    // The button sits at a fixed offset of (10, 30) from the head's place in slot 4, which is (14,
    // 13).
    EXPECT_DOUBLE_EQ(elf->eraseBtn->x(), 14 + 10);
    EXPECT_DOUBLE_EQ(elf->eraseBtn->y(), 13 + 30);
    EXPECT_DOUBLE_EQ(elf->eraseBtn->pivotX(), elf->eraseBtn->upState()->width() / 2);
    // Growing takes 0.4 s, so this is its midpoint. Shrinking below takes 0.2 s and is half done
    // after 0.1 s.
    step(0.2);
    EXPECT_NEAR(elf->eraseBtn->scaleX(), scene::ease(Transition::EaseOutElastic, 0.5), 1e-9);
    step(0.2);
    EXPECT_DOUBLE_EQ(elf->eraseBtn->scaleX(), 1);

    elf->setMode(ElfCastable::MODE_SELECTOR);
    step(0.1);
    // The scale runs from 1 down to 0, so the eased share is taken away from 1.
    EXPECT_NEAR(elf->eraseBtn->scaleX(), 1 - scene::ease(Transition::EaseIn, 0.5), 1e-9);
    step(0.1);
    EXPECT_DOUBLE_EQ(elf->eraseBtn->scaleX(), 0);

    // A shrink asked for while the button is still growing wins.
    elf->setMode(ElfCastable::MODE_ERASOR);
    step(0.1);
    elf->setMode(ElfCastable::MODE_SELECTOR);
    // Outlasts both the 0.3 s left of the growth and the 0.2 s shrink. A growth that was not
    // cancelled would end at scale 1.
    step(0.5);
    EXPECT_DOUBLE_EQ(elf->eraseBtn->scaleX(), 0);
}

TEST_F(ElfCastableTest, TouchesHitTheFaceAndTheHatButNotTheBody)
{
    auto elf = make(3);
    elf->unCast(); // a face left see-through must still take the tap
    struct Case {
        const char* where;
        platform::Point local;
        const scene::DisplayObject* expected;
    };
    // Slot 3 clips its head to x 0 to 141.69 and y 50 to 145.96. (100, 90) lies inside that, (150,
    // 100) is just past the right edge, and (103, 200) is below it, where only the body is.
    const Case cases[] {
        { "face below the clip's top", { 100, 90 }, elf->userHead.get() },
        { "hat", { 100, 20 }, elf->front.get() },
        { "beside the face, below the hat", { 150, 100 }, nullptr },
        { "body", { 103, 200 }, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(elf->hitTest(c.local, true), c.expected);
    }
    // Alpha 0 on the slot itself blocks touches, whereas alpha 0 on the head holder, as unCast
    // left it above, does not.
    elf->setAlpha(0);
    EXPECT_EQ(elf->hitTest({ 100, 90 }, true), nullptr) << "a slot faded out takes no touch";
}

}
