#pragma once

#include <platform/TextInput.h>
#include <vector>

namespace platform {

/// Text fields of a desktop: no soft keyboard; the window's keyboard types into the focused field.
/// The runtime feeds its text, key and pointer events in here, and the window draws `overlays()`
/// above the app's picture, as a phone draws its native fields above the app.
class DesktopTextInput : public TextInput {
public:
    explicit DesktopTextInput(Fonts* fonts);
    ~DesktopTextInput() override;

    std::unique_ptr<TextField> createField(bool multiline) override;
    bool hasSoftKeyboard() const override { return false; }
    Rectangle softKeyboardRect() const override { return {}; }

    /// Text typed on the keyboard (an SDL_TEXTINPUT event); false when no field has the focus.
    bool handleTextInput(const std::string& utf8);
    /// A key going down or up, as a key code (`keyCodeFromSdl`); false when no field has the focus,
    /// so the key is the app's.
    bool handleKeyDown(int keyCode);
    bool handleKeyUp(int keyCode);
    /// A press at device pixels: focuses the field under it (true, the press is the field's) or
    /// takes the focus from every field (false).
    bool handlePointerDown(double x, double y);
    /// The key code for an SDL key symbol (letters as capitals, as phones report them).
    static int keyCodeFromSdl(int sdlKeycode);

    struct Overlay {
        const TextField* field = nullptr;
        Rectangle viewport; // device pixels
        Bitmap picture; // what the field shows now, caret included
    };
    /// Every attached, visible field, oldest first (later ones draw on top).
    std::vector<Overlay> overlays() const;

protected:
    void focusChanged(TextField* field) override;
};

}
