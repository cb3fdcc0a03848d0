/*
 * Lets a test act as the user: typing and keys go to whichever field has the focus, and are
 * refused when none has. The keyboard remembers the field it came up for, since the focus may move
 * before it goes away.
 */
#include "ScriptedTextInput.h"

#include <algorithm>

namespace platform {

namespace {

    class ScriptedTextField : public TextField {
    public:
        ScriptedTextField(TextInput& owner, bool multiline)
            : TextField(owner, multiline)
        {
        }
    };

}

ScriptedTextInput::ScriptedTextInput(Fonts* fonts)
    : TextInput(fonts)
{
}

std::unique_ptr<TextField> ScriptedTextInput::createField(bool multiline)
{
    return std::make_unique<ScriptedTextField>(*this, multiline);
}

int ScriptedTextInput::indexOf(const TextField* field) const
{
    auto found = std::find(fields().begin(), fields().end(), field);
    // Only addresses are compared, so a remembered pointer can be looked up even after its field
    // is gone.
    return found == fields().end() ? -1 : static_cast<int>(found - fields().begin());
}

bool ScriptedTextInput::type(const std::string& utf8)
{
    if (!focusedField()) return false;
    focusedField()->typeText(utf8);
    return true;
}

bool ScriptedTextInput::pressKey(int keyCode)
{
    if (!focusedField()) return false;
    focusedField()->pressKey(keyCode);
    return true;
}

void ScriptedTextInput::showKeyboard(const Rectangle& area)
{
    keyboard = area;
    keyboardField = focusedField();
    if (keyboardField) {
        keyboardField->softKeyboardActivating.emit();
        // A listener of the first notice may have destroyed the field, so it is looked up again
        // before the second.
        if (indexOf(keyboardField) >= 0) keyboardField->softKeyboardActivate.emit();
    }
}

void ScriptedTextInput::hideKeyboard()
{
    keyboard = {};
    TextField* field = indexOf(keyboardField) >= 0 ? keyboardField : nullptr;
    // Cleared before the notice, so a listener that hides the keyboard again sends no second one.
    keyboardField = nullptr;
    if (field) field->softKeyboardDeactivate.emit();
}

void ScriptedTextInput::focusChanged(TextField* field)
{
    recordedFocusMoves.push_back(field ? indexOf(field) : -1);
}

}
