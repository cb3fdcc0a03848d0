/*
 * Text fields are created by a scripted input, driven with typed text and key presses, and checked
 * through their text, selection, notices and drawn pixels. A table covers the editing rules, and
 * single tests cover quiet text setting, key notices that block an edit, focus order and
 * lifetimes. The drawing tests share a fixture whose box fonts fill each glyph with solid colour,
 * so one pixel tells whether text or background is at a point. Indices count characters rather
 * than bytes, and a caret is a selection whose anchor and active ends meet.
 */
#include <gtest/gtest.h>
#include <platform/TextInput.h>
#include <platform/scripted/ScriptedTextInput.h>
#include <support/BoxFonts.h>

using namespace platform;

namespace {

// One row of the editing table: the field's state before, one action, and the state expected after
// it. The anchor is where the selection began and the active end is where the caret sits, so
// anchor 4 with active 1 is a selection made backwards.
struct Edit {
    const char* name;
    const char* text;
    int anchor, active;
    const char* typed; // typed text, or null to press `key`
    int key;
    const char* expected;
    int caret;
    bool changed;
    bool multiline = false;
    // Zero sets no limit, which is why rows that leave it out can type freely.
    int maxChars = 0;
    // With nullopt every character may be typed. An engaged string restricts typing, even when it
    // lets nothing through.
    std::optional<std::string> restrict = std::nullopt;
    bool editable = true;
};

TEST(TextInputTest, TypingAndEditingKeysChangeTextAndCaretAsAKeyboardDoes)
{
    // Some rows depend on exact counts. In the "characters, not bytes" row the text is five bytes
    // but three characters, so Backspace at 3 removes a whole two-byte character and leaves the
    // caret at 2. With a limit of 5, "abc" has room for two more, so "defg" is cut to "de"; when
    // all five characters are selected they count as free, and "xyz" fits whole.
    Edit edits[] = {
        { "type at the end", "ab", 2, 2, "c", 0, "abc", 3, true },
        { "type replaces the selection", "hello", 1, 4, "EY", 0, "hEYo", 3, true },
        { "type into a reversed selection", "hello", 4, 1, "-", 0, "h-o", 2, true },
        { "backspace", "abc", 2, 2, nullptr, KEY_BACKSPACE, "ac", 1, true },
        { "backspace at the start", "abc", 0, 0, nullptr, KEY_BACKSPACE, "abc", 0, false },
        { "backspace removes the selection", "abcdef", 1, 5, nullptr, KEY_BACKSPACE, "af", 1, true },
        { "delete", "abc", 1, 1, nullptr, KEY_DELETE, "ac", 1, true },
        { "delete at the end", "abc", 3, 3, nullptr, KEY_DELETE, "abc", 3, false },
        { "left", "abc", 2, 2, nullptr, KEY_LEFT, "abc", 1, false },
        { "left collapses a selection", "abcd", 3, 1, nullptr, KEY_LEFT, "abcd", 1, false },
        { "right stops at the end", "abc", 3, 3, nullptr, KEY_RIGHT, "abc", 3, false },
        { "home", "abc", 2, 2, nullptr, KEY_HOME, "abc", 0, false },
        { "end", "abc", 0, 0, nullptr, KEY_END, "abc", 3, false },
        { "characters, not bytes", "\xC3\xA9t\xC3\xA9", 3, 3, nullptr, KEY_BACKSPACE, "\xC3\xA9t", 2, true },
        { "enter in one line does nothing", "ab", 2, 2, nullptr, KEY_ENTER, "ab", 2, false },
        { "enter breaks a multi-line field", "ab", 1, 1, nullptr, KEY_ENTER, "a\nb", 2, true, true },
        { "line breaks typed into one line are dropped", "", 0, 0, "a\nb\r", 0, "ab", 2, true },
        { "max chars cuts what is typed", "abc", 3, 3, "defg", 0, "abcde", 5, true, false, 5 },
        { "max chars counts the replaced selection", "abcde", 0, 5, "xyz", 0, "xyz", 3, true, false, 5 },
        { "full field", "abcde", 5, 5, "f", 0, "abcde", 5, false, false, 5 },
        { "restrict to a range", "", 0, 0, "a1b2", 0, "12", 2, true, false, 0, "0-9" },
        { "restrict with exclusion", "", 0, 0, "a@b c", 0, "abc", 3, true, false, 0, "^@ " },
        { "restrict nothing allowed", "x", 1, 1, "abc", 0, "x", 1, false, false, 0, "" },
        { "restrict escaped dash", "", 0, 0, "a-b", 0, "a-b", 3, true, false, 0, "a-z\\-" },
        { "not editable ignores typing", "ab", 2, 2, "c", 0, "ab", 2, false, false, 0, std::nullopt, false },
        { "not editable ignores backspace", "ab", 2, 2, nullptr, KEY_BACKSPACE, "ab", 2, false, false, 0,
            std::nullopt, false },
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        // A new input and field for each row keep the text, focus and listeners of one row out of
        // the next.
        ScriptedTextInput input;
        auto field = input.createField(edit.multiline);
        field->setMaxChars(edit.maxChars);
        // The limits are set before the text and selection, so the field is in its final
        // configuration when the action comes.
        field->setRestrict(edit.restrict);
        field->setEditable(edit.editable);
        field->setText(edit.text);
        field->selectRange(edit.anchor, edit.active);
        int changes = 0;
        // One action may give at most one change notice, even when it both removes a selection and
        // inserts text. Caret moves and refused edits give none.
        field->change.connect([&] { ++changes; });
        if (edit.typed)
            field->typeText(edit.typed);
        else
            field->pressKey(edit.key);
        EXPECT_EQ(field->text(), edit.expected);
        EXPECT_EQ(field->selectionActiveIndex(), edit.caret);
        // Anchor and active end must agree after every row, since each action here leaves a plain
        // caret and no selection.
        EXPECT_EQ(field->selectionAnchorIndex(), edit.caret);
        EXPECT_EQ(changes, edit.changed ? 1 : 0);
    }
}

TEST(TextInputTest, SetTextIsQuietCleansItsInputAndPutsTheCaretAtTheEnd)
{
    ScriptedTextInput input;
    auto field = input.createField(false);
    int changes = 0;
    field->change.connect([&] { ++changes; });
    field->setText("one\ntwo\xFF");
    EXPECT_EQ(field->text(), "onetwo\xEF\xBF\xBD") << "line breaks dropped, a broken byte replaced";
    // Six letters and one replacement character make 7, although that last character takes three
    // bytes.
    EXPECT_EQ(field->selectionActiveIndex(), 7);
    EXPECT_EQ(changes, 0);
    // Both ends are clamped to the text, so -4 becomes 0 and 99 becomes 7 instead of being
    // refused.
    field->selectRange(-4, 99);
    EXPECT_EQ(field->selectionAnchorIndex(), 0);
    EXPECT_EQ(field->selectionActiveIndex(), 7);
}

TEST(TextInputTest, AKeyDownListenerCanPreventTheKeysEdit)
{
    ScriptedTextInput input;
    auto field = input.createField(false);
    field->setText("abc");
    std::vector<int> keys;
    field->keyDown.connect([&](KeyDownNotice& notice) {
        keys.push_back(notice.keyCode());
        if (notice.keyCode() == KEY_BACKSPACE) notice.preventDefault();
    });
    field->pressKey(KEY_BACKSPACE);
    field->pressKey(KEY_LEFT);
    field->pressKey(KEY_ENTER);
    EXPECT_EQ(field->text(), "abc");
    // The caret starts at 3. The prevented Backspace leaves it there, Left moves it to 2, and
    // Enter does nothing in a one-line field. The listener still hears all three keys, because the
    // notice comes before the edit is decided.
    EXPECT_EQ(field->selectionActiveIndex(), 2);
    EXPECT_EQ(keys, (std::vector<int> { KEY_BACKSPACE, KEY_LEFT, KEY_ENTER }));
}

TEST(TextInputTest, TheFocusMovesBetweenAttachedVisibleFieldsWithNoticesInOrder)
{
    ScriptedTextInput input;
    auto a = input.createField(false);
    auto b = input.createField(false);
    std::vector<std::string> heard;
    a->focusIn.connect([&] { heard.push_back("a in"); });
    a->focusOut.connect([&] { heard.push_back("a out"); });
    b->focusIn.connect([&] { heard.push_back("b in"); });
    b->focusOut.connect([&] { heard.push_back("b out"); });

    a->assignFocus();
    EXPECT_EQ(input.focusedField(), nullptr) << "a field off the stage takes no focus";
    a->attach();
    b->attach();
    a->assignFocus();
    // A repeated request must stay silent in the log of focus moves as well as in the notices.
    a->assignFocus(); // already focused: no notice
    // Moving the focus tells the old field it has lost it before the new field hears that it has
    // it.
    b->assignFocus();
    // Detaching or hiding the focused field drops the focus without passing it on, so the next
    // field must ask for it.
    b->detach();
    a->assignFocus();
    a->setVisible(false);
    EXPECT_EQ(heard, (std::vector<std::string> { "a in", "a out", "b in", "b out", "a in", "a out" }));
    EXPECT_EQ(input.focusedField(), nullptr);

    a->setVisible(true);
    a->assignFocus();
    input.clearFocus();
    EXPECT_EQ(heard.back(), "a out");
    // The log holds a field's number on gaining focus and -1 when nobody has it. Step by step: a
    // (0), b (1), b detached (-1), a (0), a hidden (-1), a (0), cleared (-1). A direct move from a
    // to b logs no -1 in between.
    EXPECT_EQ(input.focusMoves(), (std::vector<int> { 0, 1, -1, 0, -1, 0, -1 }));
}

TEST(TextInputTest, FieldsAndTheInputMayGoInEitherOrder)
{
    auto input = std::make_unique<ScriptedTextInput>();
    auto kept = input->createField(false);
    {
        auto focused = input->createField(false);
        focused->attach();
        focused->assignFocus();
    }
    // Destroying the focused field must clear the focus and remove it from the input's list, or
    // both would keep a dangling pointer.
    EXPECT_EQ(input->focusedField(), nullptr);
    EXPECT_EQ(input->fields().size(), 1u);

    kept->attach();
    kept->assignFocus();
    // The field now outlives the input that made it. Each call below must work without that input,
    // including asking for focus and drawing, which would otherwise reach for it or its fonts.
    input.reset();
    EXPECT_FALSE(kept->hasFocus());
    kept->setText("still usable");
    kept->typeText("!");
    kept->assignFocus();
    Bitmap picture(10, 10, 0xFFFFFFFF);
    kept->drawToBitmap(picture);
    EXPECT_EQ(kept->text(), "still usable!");
}

class TextFieldDrawingTest : public ::testing::Test {
protected:
    support::BoxFonts fonts;
    // Declared after the fonts it points to, so it is destroyed before them.
    ScriptedTextInput input { &fonts };
};

TEST_F(TextFieldDrawingTest, DrawsBackgroundAndTextInTheFieldsColours)
{
    auto field = input.createField(false);
    field->setViewport({ 10, 20, 100, 30 });
    field->setFontSize(20);
    field->setColor(0xFF0000);
    field->setBackgroundColor(0xFFFFFF);
    field->setText("abc");

    Bitmap picture(100, 30, 0xFF000000);
    field->drawToBitmap(picture);
    // Pixels are relative to the field's own corner: the viewport starts at (10, 20), yet the text
    // begins near x = 0 in the picture. Three glyphs reach to about x = 30, hence the checks at 29
    // and 31.
    EXPECT_EQ(picture.getPixel32(5, 15), 0xFFFF0000u) << "text starts at the left";
    EXPECT_EQ(picture.getPixel32(29, 15), 0xFFFF0000u);
    EXPECT_EQ(picture.getPixel32(31, 15), 0xFFFFFFFFu) << "three glyphs, then background";
    EXPECT_EQ(picture.getPixel32(5, 2), 0xFFFFFFFFu) << "one line sits in the middle";

    field->setTextAlign(TextAlign::Right);
    // Drawn over the same picture, so the background has to cover the old text at the left as
    // well.
    field->drawToBitmap(picture);
    EXPECT_EQ(picture.getPixel32(95, 15), 0xFFFF0000u);
    EXPECT_EQ(picture.getPixel32(5, 15), 0xFFFFFFFFu);
}

TEST_F(TextFieldDrawingTest, PasswordsShowOneBulletPerCharacterAndLongTextScrollsToTheCaret)
{
    auto field = input.createField(false);
    field->setViewport({ 0, 0, 50, 20 });
    field->setBackgroundColor(0x000000);
    field->setColor(0x00FF00);
    field->setDisplayAsPassword(true);
    field->setText("\xC3\xA9\xC3\xA9");
    Bitmap picture(50, 20);
    field->drawToBitmap(picture);
    // Two characters in four bytes give two bullets ending near x = 20. A bullet per byte would
    // also colour x = 21.
    EXPECT_EQ(picture.getPixel32(19, 10), 0xFF00FF00u) << "two bullets";
    EXPECT_EQ(picture.getPixel32(21, 10), 0xFF000000u);

    // Ten glyphs are 100 pixels: with the caret at the end the last glyphs are in view.
    field->setDisplayAsPassword(false);
    field->setText("0123456789");
    field->drawToBitmap(picture);
    EXPECT_EQ(picture.getPixel32(45, 10), 0xFF00FF00u);
    // Moving the caret to the start must bring the first glyphs back into view, whatever the
    // scroll position was.
    field->selectRange(0, 0);
    Bitmap start(50, 20);
    field->drawToBitmap(start);
    EXPECT_EQ(start.getPixel32(1, 10), 0xFF00FF00u);
}

TEST_F(TextFieldDrawingTest, WithoutFontsOrSizeOnlyTheBackgroundShows)
{
    // This input has no fonts, so the text cannot be drawn but the background still fills the
    // viewport.
    ScriptedTextInput bare;
    auto field = bare.createField(false);
    field->setViewport({ 0, 0, 8, 8 });
    field->setBackgroundColor(0x123456);
    field->setText("abc");
    Bitmap picture(8, 8);
    field->drawToBitmap(picture);
    EXPECT_EQ(picture.getPixel32(4, 4), 0xFF123456u);

    // Fonts are available here but the field has no viewport, so drawing must leave the picture as
    // it was and ask the fonts for nothing.
    auto empty = input.createField(false);
    Bitmap untouched(4, 4, 0xFFABCDEF);
    empty->drawToBitmap(untouched);
    EXPECT_EQ(untouched.getPixel32(1, 1), 0xFFABCDEFu);
    EXPECT_EQ(fonts.renders, 0);
}

}
