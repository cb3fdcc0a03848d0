/*
 * Checks how a text field sizes, places, wraps, draws and hit-tests its text, using a real font
 * but a device that records textures instead of showing them. Fields hang somewhere under the
 * fixture's root, which the renderer draws. The layout tests ask a field directly for its font
 * size or ink bounds and never render. The drawing tests call render first and then read the
 * recorded texture through picture, because the texture is looked up from the field's child image.
 */
#include <gtest/gtest.h>
#include <platform/desktop/TtfFonts.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <scene/Renderer.h>
#include <scene/TextField.h>
#include <support/RecordingRenderDevice.h>

using scene::HAlign;
using scene::TextField;
using scene::VAlign;

namespace {

// Registered under the name "Arial" in SetUp, so fields asking for Arial are measured and drawn
// with this font. The tolerances below depend on its metrics.
constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so a machine without the font file reports
        // that one cause and not a string of wrong measurements.
        ASSERT_TRUE(fonts.registerFont("Arial", DEJAVU));
        renderer.setRoot(root);
    }

    std::shared_ptr<TextField> addField(
        double width, double height, const std::string& text, double size = 20)
    {
        // The colour is fixed here because the redraw test later sets the same value again and
        // expects nothing to happen.
        auto field = std::make_shared<TextField>(width, height, text, "Arial", size, 0x123456);
        root->addChild(field);
        return field;
    }
    /// The picture the field last drew, as the device holds it.
    const support::RecordingRenderDevice::TextureRecord* picture(TextField& field)
    {
        // A field with empty text has no child, so null here means that nothing is drawn.
        if (field.numChildren() == 0) return nullptr;
        auto image = std::dynamic_pointer_cast<scene::Image>(field.getChildAt(0));
        return image && image->texture() ? device.texture(image->texture()->id()) : nullptr;
    }

    // Order matters: the renderer is given the device and the fonts, so they are declared before
    // it and destroyed after it. The root goes first of all, while the renderer still exists.
    support::RecordingRenderDevice device { 480, 320 };
    platform::TtfFonts fonts;
    scene::Renderer renderer { device, nullptr, &fonts, 480, 320 };
    std::shared_ptr<scene::Sprite> root = std::make_shared<scene::Sprite>();
};

TEST_F(TextFieldTest, AutoScaleShrinksLongTextUntilItFits)
{
    const std::string text = "Merry dancing elves in the snow";
    auto fixed = addField(120, 40, text, 30);
    auto shrunk = addField(120, 40, text, 30);
    shrunk->setAutoScale(true);

    EXPECT_EQ(fixed->effectiveFontSize(), 30);
    EXPECT_LT(shrunk->effectiveFontSize(), 30);
    EXPECT_GE(shrunk->effectiveFontSize(), 4);
    // The shrunk text's ink lies inside the box; one size up would not have fitted.
    auto ink = shrunk->textBounds();
    EXPECT_GE(ink.x, 0);
    EXPECT_GE(ink.y, 0);
    // The extra hundredth absorbs rounding in the scaled font metrics.
    EXPECT_LE(ink.right(), 120.01);
    EXPECT_LE(ink.bottom(), 40.01);
    // Text that already fits keeps its size.
    shrunk->setText("Elf");
    // Back to 30 and not the shrunken size: the fit starts again from the requested size whenever
    // the text changes.
    EXPECT_EQ(shrunk->effectiveFontSize(), 30);
}

TEST_F(TextFieldTest, AlignmentPlacesTheInkInTheBox)
{
    struct Case {
        const char* name;
        HAlign h;
        VAlign v;
        double expectedX; // where the ink's left, centre or right should be
        double expectedY; // top, centre or bottom
    };
    // The box is 200 x 80, so its centre is (100, 40) and its far corner (200, 80).
    const Case cases[] = {
        { "top left", HAlign::Left, VAlign::Top, 0, 0 },
        { "centre", HAlign::Center, VAlign::Center, 100, 40 },
        { "bottom right", HAlign::Right, VAlign::Bottom, 200, 80 },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto field = addField(200, 80, "Hop", 20);
        field->setHAlign(test.h);
        field->setVAlign(test.v);
        auto ink = field->textBounds();
        // An empty rectangle at the origin would otherwise pass the top left case without any ink.
        ASSERT_FALSE(ink.isEmpty());
        double x = test.h == HAlign::Left ? ink.x
            : test.h == HAlign::Right     ? ink.right()
                                          : ink.x + ink.width / 2;
        double y = test.v == VAlign::Top ? ink.y
            : test.v == VAlign::Bottom   ? ink.bottom()
                                         : ink.y + ink.height / 2;
        // Side bearings and the space below the baseline keep the ink a few units off the edge.
        EXPECT_NEAR(x, test.expectedX, 4);
        EXPECT_NEAR(y, test.expectedY, 7);
    }
}

TEST_F(TextFieldTest, LongTextWrapsOntoLinesWithinTheBoxWidth)
{
    auto oneLine = addField(400, 100, "snow snow", 20);
    auto wrapped = addField(80, 100, "snow snow", 20);
    auto single = oneLine->textBounds();
    auto lines = wrapped->textBounds();
    EXPECT_LE(lines.right(), 80.01);
    // Two lines span one line advance plus the ink of a line, so the height must come close to
    // double or more. The factor 1.8 leaves room for font metrics while still ruling out a single
    // line.
    EXPECT_GT(lines.height, single.height * 1.8);
    EXPECT_LT(lines.width, single.width);
}

TEST_F(TextFieldTest, DrawsOnceAndAgainOnlyWhenSomethingShownChanges)
{
    auto field = addField(100, 30, "Ho ho", 16);
    renderer.render();
    renderer.render();
    ASSERT_NE(picture(*field), nullptr);
    EXPECT_EQ(device.textures().size(), 1u);
    // Creating the texture does not count as an update, so 0 after two renders means the second
    // one uploaded nothing.
    EXPECT_EQ(picture(*field)->updates, 0);

    // Setting what is already shown draws nothing new.
    field->setText("Ho ho");
    field->setColor(0x123456);
    // Centre is what a new field already uses, so this changes nothing either.
    field->setHAlign(HAlign::Center);
    renderer.render();
    EXPECT_EQ(device.textures().size(), 1u);
    EXPECT_EQ(picture(*field)->updates, 0);

    // A new colour goes into the same texture, and the ink has that colour.
    field->setColor(0xFF0000);
    renderer.render();
    ASSERT_EQ(device.textures().size(), 1u);
    const auto* drawn = picture(*field);
    EXPECT_EQ(drawn->updates, 1);
    int red = 0;
    for (uint32_t pixel : drawn->pixels.pixels()) {
        // The top byte is alpha. Fully transparent pixels are skipped, and partly covered edge
        // pixels must still hold the full colour, so coverage may show in the alpha but not in the
        // red.
        if (pixel >> 24) {
            EXPECT_EQ(pixel & 0xFFFFFF, 0xFF0000u);
            ++red;
        }
    }
    // Guards the loop above, which would pass without checking anything if the picture were blank.
    EXPECT_GT(red, 20);

    field->setText("");
    renderer.render();
    EXPECT_EQ(field->numChildren(), 0);
    EXPECT_TRUE(device.faults().empty());
}

TEST_F(TextFieldTest, RasterisesAtThePixelDensityOfItsPlaceOnStage)
{
    auto layer = std::make_shared<scene::Sprite>();
    // The field itself stays at scale 1. The factor comes from its parent, so 100 x 30 units need
    // 200 x 60 pixels.
    layer->setScale(2);
    root->addChild(layer);
    auto field = std::make_shared<TextField>(100, 30, "Sharp", "Arial", 16);
    layer->addChild(field);
    renderer.render();

    const auto* drawn = picture(*field);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->width, 200);
    EXPECT_EQ(drawn->height, 60);
    // Twice the pixels, the same size in the field's own units.
    auto image = field->getChildAt(0);
    EXPECT_NEAR(image->width(), 100, 0.01);
    EXPECT_NEAR(image->height(), 30, 0.01);
}

TEST_F(TextFieldTest, BoundsAndHitsAreTheBox)
{
    // One small letter in a wide box, so bounds taken from the ink would differ clearly from the
    // box.
    auto field = addField(100, 30, "i", 10);
    field->setPosition(10, 20);
    auto bounds = field->getBounds(root.get());
    EXPECT_EQ(bounds, (platform::Rectangle { 10, 20, 100, 30 }));
    EXPECT_EQ(field->hitTest({ 95, 25 }), field.get());
    // Hit points are in the field's own units, where the box ends at x = 100 whatever its position
    // in the parent.
    EXPECT_EQ(field->hitTest({ 101, 5 }), nullptr);
    field->setTouchable(false);
    EXPECT_EQ(field->hitTest({ 50, 15 }, true), nullptr);
}

}
