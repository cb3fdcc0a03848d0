/*
 * Checks how a scripted text input ties the soft keyboard, the focus and its fields together.
 * Fields are created by the input and attached, then one takes the focus; showKeyboard() and
 * hideKeyboard() send that field its notices, and type() puts text into it. The input keeps track
 * of fields it does not keep alive, so a field may go away while the keyboard is up.
 */
#include <gtest/gtest.h>
#include <platform/scripted/ScriptedTextInput.h>

using namespace platform;

namespace {

TEST(ScriptedTextInputTest, TheKeyboardComesAndGoesForTheFocusedField)
{
    ScriptedTextInput input;
    auto sender = input.createField(false);
    auto recipient = input.createField(false);
    sender->attach();
    recipient->attach();
    std::vector<std::string> heard;
    for (auto* field : { sender.get(), recipient.get() }) {
        // Captured by value below, since name ends with each turn of the loop while the listeners
        // live on; heard outlives them all.
        std::string name = field == sender.get() ? "sender " : "recipient ";
        field->softKeyboardActivating.connect([&heard, name] { heard.push_back(name + "activating"); });
        field->softKeyboardActivate.connect([&heard, name] { heard.push_back(name + "activate"); });
        field->softKeyboardDeactivate.connect([&heard, name] { heard.push_back(name + "deactivate"); });
    }
    EXPECT_TRUE(input.hasSoftKeyboard());
    EXPECT_TRUE(input.softKeyboardRect().isEmpty());

    recipient->assignFocus();
    input.showKeyboard({ 0, 180, 480, 140 });
    EXPECT_EQ(input.softKeyboardRect(), (Rectangle { 0, 180, 480, 140 }));
    EXPECT_TRUE(input.type("a@b.co"));
    sender->assignFocus(); // the keyboard stays up while the focus moves
    // The deactivate notice goes to the recipient, for whom the keyboard came up, although the
    // sender has the focus by now.
    input.hideKeyboard();
    EXPECT_EQ(input.softKeyboardRect().y, 0);
    EXPECT_EQ(heard,
        (std::vector<std::string> { "recipient activating", "recipient activate", "recipient deactivate" }));
    EXPECT_EQ(recipient->text(), "a@b.co");
    // Fields are numbered from 0 in order of creation. The focus went to the recipient and then
    // the sender, hence the moves 1 and 0.
    EXPECT_EQ(input.indexOf(recipient.get()), 1);
    EXPECT_EQ(input.field(0), sender.get());
    EXPECT_EQ(input.focusMoves(), (std::vector<int> { 1, 0 }));

    input.clearFocus();
    EXPECT_FALSE(input.type("lost")) << "typing needs a focused field";
    EXPECT_FALSE(input.pressKey(KEY_ENTER));
}

TEST(ScriptedTextInputTest, AFieldGoneWhileTheKeyboardIsUpHearsNothingMore)
{
    ScriptedTextInput input;
    auto field = input.createField(false);
    field->attach();
    field->assignFocus();
    input.showKeyboard({ 0, 200, 480, 120 });
    field.reset();
    input.hideKeyboard(); // must not reach the destroyed field
    EXPECT_TRUE(input.softKeyboardRect().isEmpty());
}

}
