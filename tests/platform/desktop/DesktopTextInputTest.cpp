/*
 * Drives the desktop text input the way a window's event loop would, with presses, typed text and
 * key codes, and checks which field receives them. A press decides the focus, and text and keys
 * then go to the focused field or are declined with false. The overlays are pictures of the fields
 * for the window to draw, and only there does the focused field show a caret.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <platform/desktop/DesktopTextInput.h>
#include <support/BoxFonts.h>

using namespace platform;

namespace {

class DesktopTextInputTest : public ::testing::Test {
protected:
    // Makes a field that is already attached, since a detached one gets no overlay. The caller
    // owns it and must keep it for as long as the test needs it.
    std::unique_ptr<TextField> field(Rectangle viewport)
    {
        auto made = input.createField(false);
        made->setViewport(viewport);
        made->attach();
        return made;
    }
    // Declared before the input, which is given its address: members are built in this order and
    // destroyed in reverse.
    support::BoxFonts fonts;
    DesktopTextInput input { &fonts };
};

TEST_F(DesktopTextInputTest, HasNoSoftKeyboard)
{
    EXPECT_FALSE(input.hasSoftKeyboard());
    EXPECT_EQ(input.softKeyboardRect().y, 0);
    EXPECT_TRUE(input.softKeyboardRect().isEmpty());
}

TEST_F(DesktopTextInputTest, APressFocusesTheFieldUnderItAndTheKeyboardTypesThere)
{
    auto sender = field({ 10, 10, 100, 20 });
    auto recipient = field({ 10, 40, 100, 20 });
    auto hidden = field({ 10, 70, 100, 20 });
    hidden->setVisible(false);

    EXPECT_FALSE(input.handleTextInput("x")) << "no field has the focus: the keys are the app's";
    EXPECT_FALSE(input.handleKeyDown(KEY_BACKSPACE));

    // The point (50, 45) lies in the recipient's box only, which spans y 40 to 60.
    EXPECT_TRUE(input.handlePointerDown(50, 45));
    EXPECT_TRUE(recipient->hasFocus());
    EXPECT_TRUE(input.handleTextInput("me@"));
    // The first two bytes are one accented letter in UTF-8. The backspace below takes the last
    // character, so "fr" becomes "f" and the letter stays whole.
    EXPECT_TRUE(input.handleTextInput("\xC3\xA9.fr"));
    EXPECT_TRUE(input.handleKeyDown(KEY_BACKSPACE));
    std::vector<int> keyUps;
    recipient->keyUp.connect([&](int code) { keyUps.push_back(code); });
    EXPECT_TRUE(input.handleKeyUp(KEY_BACKSPACE));
    EXPECT_EQ(recipient->text(), "me@\xC3\xA9.f");
    EXPECT_EQ(keyUps, (std::vector<int> { KEY_BACKSPACE }));
    EXPECT_EQ(sender->text(), "");

    // The point is inside the hidden field's box, y 70 to 90. A press that no field takes also
    // clears the focus the recipient had.
    EXPECT_FALSE(input.handlePointerDown(50, 75)) << "an invisible field takes no press";
    EXPECT_EQ(input.focusedField(), nullptr);
}

TEST_F(DesktopTextInputTest, KeyCodesFromTheWindowAreThoseThePhoneReports)
{
    struct Case {
        int sdl;
        int expected;
    };
    Case cases[] = {
        { SDLK_BACKSPACE, KEY_BACKSPACE },
        { SDLK_RETURN, KEY_ENTER },
        { SDLK_KP_ENTER, KEY_ENTER },
        { SDLK_DELETE, KEY_DELETE },
        { SDLK_LEFT, KEY_LEFT },
        { SDLK_RIGHT, KEY_RIGHT },
        { SDLK_HOME, KEY_HOME },
        { SDLK_END, KEY_END },
        { SDLK_TAB, KEY_TAB },
        { SDLK_a, 'A' },
        { SDLK_z, 'Z' },
        { SDLK_5, '5' },
        { SDLK_F13, 0 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.sdl);
        EXPECT_EQ(DesktopTextInput::keyCodeFromSdl(test.sdl), test.expected);
    }
}

TEST_F(DesktopTextInputTest, OverlaysShowAttachedVisibleFieldsWithTheCaretOfTheFocusedOne)
{
    auto shown = field({ 0, 0, 60, 20 });
    // Colours are set without an alpha byte, yet the pixels read back below are fully opaque.
    shown->setBackgroundColor(0xFFFFFF);
    shown->setColor(0x000000);
    shown->setText("ab");
    auto detached = input.createField(false);
    detached->setViewport({ 0, 30, 60, 20 });
    auto invisible = field({ 0, 60, 60, 20 });
    invisible->setVisible(false);

    auto overlays = input.overlays();
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0].field, shown.get());
    EXPECT_EQ(overlays[0].viewport, (Rectangle { 0, 0, 60, 20 }));
    ASSERT_EQ(overlays[0].picture.width(), 60);
    EXPECT_EQ(overlays[0].picture.getPixel32(21, 10), 0xFFFFFFFFu) << "no caret without focus";

    shown->assignFocus();
    Bitmap withCaret = input.overlays()[0].picture;
    EXPECT_EQ(withCaret.getPixel32(20, 10), 0xFF000000u) << "the caret after the two glyphs";
    Bitmap snapshot(60, 20);
    shown->drawToBitmap(snapshot);
    EXPECT_EQ(snapshot.getPixel32(21, 10), 0xFFFFFFFFu) << "a still picture of the field has no caret";
}

}
