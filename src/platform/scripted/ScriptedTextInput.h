#pragma once

#include <platform/TextInput.h>
#include <vector>

namespace platform {

/// Text fields for tests: the test types into the focused field, presses keys and raises or hides
/// a soft keyboard with a rectangle; the focus moves are recorded. Fields draw their text when
/// fonts are given.
class ScriptedTextInput : public TextInput {
public:
    explicit ScriptedTextInput(Fonts* fonts = nullptr);

    std::unique_ptr<TextField> createField(bool multiline) override;
    bool hasSoftKeyboard() const override { return true; }
    Rectangle softKeyboardRect() const override { return keyboard; }

    /// The i-th live field, oldest first; null past the end.
    TextField* field(size_t index) const { return index < fields().size() ? fields()[index] : nullptr; }
    int indexOf(const TextField* field) const;

    /// Types into the focused field; false when none has the focus.
    bool type(const std::string& utf8);
    bool pressKey(int keyCode);
    /// The keyboard comes up over `area` (device pixels) for the focused field: activating, then activate.
    void showKeyboard(const Rectangle& area);
    /// The keyboard goes away: deactivate on the field it came up for, and the rectangle empties.
    void hideKeyboard();

    /// Each focus move as the index the field had at that moment, -1 for none.
    const std::vector<int>& focusMoves() const { return recordedFocusMoves; }

protected:
    void focusChanged(TextField* field) override;

private:
    Rectangle keyboard;
    TextField* keyboardField = nullptr;
    std::vector<int> recordedFocusMoves;
};

}
