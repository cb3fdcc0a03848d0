/*
 * Checks how a `NativeText` field places its platform input inside a border, when it lays itself
 * out, how it swaps the input for a picture, and how the input's notices reach its listeners. The
 * fixture boots the harness and then puts in a scripted text input that measures with `TallFonts`,
 * so expected sizes follow from known metrics and layouts can be counted through measurements.
 * Fields get their layout when they join the native overlay, so the tests add them there before
 * reading sizes.
 */
#include <gtest/gtest.h>
#include <platform/Fonts.h>
#include <platform/scripted/ScriptedTextInput.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/utils/stageText/NativeText.h>
#include <support/Harness.h>

using namespace snowtrot;

namespace {

/// Fonts whose line is 1.2 times the size high (24 pixels at size 20), counting measurements.
class TallFonts : public platform::Fonts {
public:
    bool registerFont(const std::string&, const std::string&) override { return true; }
    bool hasFont(const std::string&) const override { return true; }
    // Width is 10 for each byte and height depends on the size alone, without regard to line
    // breaks. The method is const, so the counter and the last text are mutable.
    platform::TextMetrics measure(const std::string&, double size, const std::string& text) const override
    {
        ++measurements;
        lastText = text;
        return { 10.0 * text.size(), 1.2 * size };
    }
    platform::Bitmap render(const std::string&, double, uint32_t argb, const std::string&, int width,
        int height, platform::TextAlign) override
    {
        return platform::Bitmap(width, height, argb);
    }
    mutable int measurements = 0;
    mutable std::string lastText;
};

/// A 480 x 320 phone whose text input measures with `TallFonts`; fields go in the native overlay.
class NativeTextTest : public ::testing::Test {
protected:
    // The harness's own bundle is copied after booting and only its text input replaced, so the
    // other services stay as they were. The input holds a pointer to `fonts`, which is therefore
    // declared before it.
    NativeTextTest()
        : harness(config())
        , textInput(&fonts)
    {
        harness.boot([] { return std::make_shared<scene::Sprite>(); });
        auto bundle = harness.services();
        bundle.textInput = &textInput;
        platform::setServices(bundle);
        AppConstants::computeMetrics(480, 320);
    }

    static support::HarnessConfig config()
    {
        support::HarnessConfig config;
        config.screenWidth = 480;
        config.screenHeight = 320;
        return config;
    }

    /// The e-mail form's kind of field: size 20, border 2, 300 wide.
    std::shared_ptr<NativeText> formField(double x, double y)
    {
        auto field = std::make_shared<NativeText>();
        field->setFontFamily("Arial");
        field->setFontSize(20);
        field->setBorderThickness(2);
        field->setBorderColor(0xFF0000);
        field->setBorderCornerSize(12);
        // The fraction is deliberate: the field is expected to report 300, not 301.
        field->setWidth(300.7);
        field->setPosition(x, y);
        return field;
    }

    support::Harness harness;
    TallFonts fonts;
    platform::ScriptedTextInput textInput;
};

void expectRect(const platform::Rectangle& actual, const platform::Rectangle& expected)
{
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

}

TEST_F(NativeTextTest, TheInputLiesInsideTheBorderAndTheHeightFollowsTheFont)
{
    auto field = formField(50, 40);
    NativeText::nativeOverlay()->addChild(field);

    // Line height 24 at size 20, border 2, one line: an input 28 high, a field 32 high, and a
    // 300-pixel field (the fraction cut off) gives an input 295 wide, 2 right of and 2 below it.
    EXPECT_EQ(field->width(), 300u);
    EXPECT_EQ(field->height(), 32u);
    // The height comes from a fixed sample, so it does not change with what the user types, and an
    // empty field is as high as a full one.
    EXPECT_EQ(fonts.lastText, "QQQ");
    expectRect(field->input().viewport(), { 52, 42, 295, 28 });
    EXPECT_TRUE(field->input().isAttached());

    // The height cannot be set.
    field->setHeight(100);
    EXPECT_EQ(field->height(), 32u);
    expectRect(field->input().viewport(), { 52, 42, 295, 28 });

    // The border: a 2-pixel red line around (0, 0, 298, 32), drawn beneath the input.
    auto shot = harness.screenshot();
    // The alpha byte is masked off so that only the colour counts. With the field at (50, 40), the
    // right line runs along x = 50 + 298 = 348 and the bottom one along y = 40 + 32 = 72; y = 56
    // is halfway down.
    auto red = [&](int x, int y) { return (shot.getPixel32(x, y) & 0xFFFFFF) == 0xFF0000; };
    EXPECT_TRUE(red(50, 56)) << "left edge";
    EXPECT_TRUE(red(347, 56)) << "right edge, at width - t";
    EXPECT_TRUE(red(200, 40)) << "top edge";
    EXPECT_TRUE(red(200, 72)) << "bottom edge, at the field's height";
    EXPECT_FALSE(red(200, 56)) << "inside";
    EXPECT_FALSE(red(50, 40)) << "the corner is rounded";
    EXPECT_FALSE(red(352, 56)) << "outside";

    // Two lines double the input's height; without a border nothing is drawn.
    auto notes = std::make_shared<NativeText>(2);
    EXPECT_TRUE(notes->multiline());
    notes->setFontSize(20);
    notes->setWidth(100);
    NativeText::nativeOverlay()->addChild(notes);
    // The field is 2 x 24 + 4 = 52 high and the input 2 x (24 + 4) = 56, so with two lines the
    // input is the taller one. Without a border it also starts at the field's corner and takes the
    // full width of 100.
    EXPECT_EQ(notes->height(), 52u);
    expectRect(notes->input().viewport(), { 0, 0, 100, 56 });
    EXPECT_EQ(notes->borderImage(), nullptr);
}

TEST_F(NativeTextTest, TheInputMovesDownWithTheDrawingArea)
{
    // The iOS 7 status bar: the drawing area starts 40 pixels down at two pixels a unit.
    harness.renderer().setViewport({ 0, 40, 480, 280 });
    // Turns the 40 pixels of offset into 20 units.
    AppConstants::scaleToScreen = 2;
    auto field = formField(50, 40);
    NativeText::nativeOverlay()->addChild(field);
    // The platform's rectangle includes the offset, 42 + 20 = 62, while `inputRectangle` stays in
    // the stage's coordinates at 42.
    expectRect(field->input().viewport(), { 52, 62, 295, 28 });
    expectRect(field->inputRectangle(), { 52, 42, 295, 28 });
}

// `formField` has already called many setters before the two here. None of them may measure or lay
// out, since a field off the stage would repeat that work for nothing; one layout on arrival
// covers them all.
TEST_F(NativeTextTest, OffTheStageSettersAreKeptAndLaidOutOnceOnArrival)
{
    auto field = formField(50, 40);
    field->setFontSize(30);
    field->setX(10);
    EXPECT_EQ(field->layoutCount(), 0);
    EXPECT_EQ(fonts.measurements, 0);
    EXPECT_FALSE(field->input().isAttached());
    // An input that has not been laid out still has an empty rectangle.
    expectRect(field->input().viewport(), {});

    NativeText::nativeOverlay()->addChild(field);
    EXPECT_EQ(field->layoutCount(), 1);
    EXPECT_EQ(fonts.measurements, 1);
    // Line 36 at size 30: input (36 + 6) high, field 36 + 4 + 4.
    expectRect(field->input().viewport(), { 12, 42, 295, 42 });
    EXPECT_EQ(field->height(), 44u);

    // On the stage every setter lays out again, measuring once.
    field->setY(100);
    EXPECT_EQ(field->layoutCount(), 2);
    EXPECT_EQ(fonts.measurements, 2);
    expectRect(field->input().viewport(), { 12, 102, 295, 42 });

    field->removeFromParent();
    EXPECT_FALSE(field->input().isAttached());
    // Once removed, the field goes back to storing values without laying out, so the count stays
    // at 2.
    field->setWidth(200);
    EXPECT_EQ(field->layoutCount(), 2);
}

TEST_F(NativeTextTest, FreezeShowsAPictureOfTheInputAndUnfreezeGoesBack)
{
    auto field = formField(50, 40);
    field->setBackgroundColor(0xFFFFFF);
    field->setText("elf@pole.com");
    field->unfreeze(); // nothing to undo
    EXPECT_FALSE(field->isFrozen());
    NativeText::nativeOverlay()->addChild(field);

    field->freeze();
    ASSERT_TRUE(field->isFrozen());
    // Kept in a local so that it can still be examined after `unfreeze` has taken it off the
    // field.
    const auto snapshot = field->snapshotImage();
    EXPECT_EQ(snapshot->parent(), field.get());
    // The picture covers exactly the input's place: inset by the border of 2, and 295 by 28
    // pixels.
    EXPECT_DOUBLE_EQ(snapshot->x(), 2);
    EXPECT_DOUBLE_EQ(snapshot->y(), 2);
    EXPECT_EQ(snapshot->texture()->nativeWidth(), 295);
    EXPECT_EQ(snapshot->texture()->nativeHeight(), 28);
    // The native input is hidden while its picture stands in for it; otherwise both would be
    // shown.
    EXPECT_FALSE(field->input().visible());

    field->unfreeze();
    EXPECT_FALSE(field->isFrozen());
    EXPECT_EQ(snapshot->parent(), nullptr);
    EXPECT_TRUE(field->input().visible());

    // Hiding the wrapper must be passed on, because the native input is not drawn as part of the
    // scene.
    field->setVisible(false);
    EXPECT_FALSE(field->visible());
    EXPECT_FALSE(field->input().visible());
}

TEST_F(NativeTextTest, TheInputsNoticesReachListenersOnTheWrapper)
{
    auto field = formField(50, 40);
    NativeText::nativeOverlay()->addChild(field);
    std::vector<std::string> heard;
    platform::TextField* source = nullptr;
    // The cast fails for plain events such as "custom", so `source` keeps the input from the last
    // native notice.
    auto record = [&](scene::Event& event) {
        heard.push_back(event.type());
        if (auto* notice = dynamic_cast<NativeTextEvent*>(&event)) source = &notice->input();
    };
    // The returned id is kept because removing this one listener later needs it.
    const auto focusIn = field->addEventListener(NativeText::FOCUS_IN, record);
    field->addEventListener(NativeText::CHANGE, record);
    field->addEventListener(NativeText::KEY_DOWN, [&](scene::Event& event) {
        auto& notice = static_cast<NativeTextEvent&>(event);
        heard.push_back("keyDown " + std::to_string(notice.keyCode()));
        // Preventing the default on the original key event is what stops the edit; the wrapper's
        // notice only carries that event along.
        if (notice.keyCode() == platform::KEY_BACKSPACE) notice.keyDown()->preventDefault();
    });
    field->addEventListener("custom", record);

    field->assignFocus();
    textInput.type("a");
    textInput.pressKey(platform::KEY_BACKSPACE);
    EXPECT_EQ(field->text(), "a") << "the listener kept the key from editing";
    // There is a single "change", from typing "a": the prevented backspace edits nothing and so
    // reports none.
    EXPECT_EQ(heard, (std::vector<std::string> { "focusIn", "change", "keyDown 8" }));
    EXPECT_EQ(source, &field->input());

    field->dispatchEventWith("custom");
    EXPECT_EQ(heard.back(), "custom") << "other events stay on the wrapper";

    heard.clear();
    field->removeEventListener(NativeText::FOCUS_IN, focusIn);
    // Focus is dropped first so that assigning it again is a real change, which would be heard if
    // the listener were still there.
    textInput.clearFocus();
    field->assignFocus();
    EXPECT_TRUE(heard.empty());
}
