#pragma once

#include "Bitmap.h"
#include "Fonts.h"
#include "Geometry.h"
#include "Input.h"
#include "Signal.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class ReturnKeyLabel { Default, Done, Go, Next, Search };
enum class SoftKeyboardType { Default, Contact, Email, Number, Punctuation, Url };
enum class AutoCapitalize { None, Word, Sentence, All };

class TextInput;

/// One native text field: drawn above the app's drawing in a rectangle of device pixels, typed into
/// through the keyboard. Text is UTF-8; selection indices count characters (code points).
class TextField {
public:
    virtual ~TextField();
    TextField(const TextField&) = delete;
    TextField& operator=(const TextField&) = delete;

    bool multiline() const { return isMultiline; }

    const std::string& text() const { return content; }
    /// Replaces the text without a change notice; the caret goes to the end.
    void setText(const std::string& text);

    uint32_t color() const { return textColour; }
    void setColor(uint32_t rgb) { textColour = rgb & 0xFFFFFF; }
    const std::string& fontFamily() const { return familyName; }
    void setFontFamily(const std::string& family) { familyName = family; }
    /// Pixels of the field's font.
    double fontSize() const { return pointSize; }
    void setFontSize(double pixels) { pointSize = pixels > 0 ? pixels : 1; }
    bool bold() const { return isBold; }
    void setBold(bool bold) { isBold = bold; }
    bool italic() const { return isItalic; }
    void setItalic(bool italic) { isItalic = italic; }
    TextAlign textAlign() const { return alignment; }
    void setTextAlign(TextAlign align) { alignment = align; }
    /// An opaque background behind the text; none (transparent) by default.
    std::optional<uint32_t> backgroundColor() const { return background; }
    void setBackgroundColor(std::optional<uint32_t> rgb) { background = rgb; }

    ReturnKeyLabel returnKeyLabel() const { return returnLabel; }
    void setReturnKeyLabel(ReturnKeyLabel label) { returnLabel = label; }
    SoftKeyboardType softKeyboardType() const { return keyboardType; }
    void setSoftKeyboardType(SoftKeyboardType type) { keyboardType = type; }
    AutoCapitalize autoCapitalize() const { return capitalization; }
    void setAutoCapitalize(AutoCapitalize mode) { capitalization = mode; }
    bool autoCorrect() const { return correctsSpelling; }
    void setAutoCorrect(bool on) { correctsSpelling = on; }
    bool displayAsPassword() const { return masked; }
    void setDisplayAsPassword(bool on) { masked = on; }
    bool editable() const { return isEditable; }
    void setEditable(bool on) { isEditable = on; }
    const std::string& locale() const { return language; }
    void setLocale(const std::string& locale) { language = locale; }
    /// Most characters the user may type; 0 for no limit. Text set by the app is not cut.
    int maxChars() const { return characterLimit; }
    void setMaxChars(int count) { characterLimit = count > 0 ? count : 0; }
    /// The characters the user may type: ranges like "a-z", "^" to exclude what follows, "\\" to
    /// escape; none allows everything, an empty text allows nothing.
    const std::optional<std::string>& restrict() const { return allowedCharacters; }
    void setRestrict(std::optional<std::string> characters) { allowedCharacters = std::move(characters); }

    int selectionAnchorIndex() const { return anchor; }
    int selectionActiveIndex() const { return active; }
    /// Clamped to the text.
    void selectRange(int anchorIndex, int activeIndex);

    /// Takes the keyboard focus (attached fields only); the field that had it hears focusOut.
    void assignFocus();
    bool hasFocus() const;

    void setViewport(const Rectangle& pixels) { viewRect = pixels; }
    const Rectangle& viewport() const { return viewRect; }
    bool visible() const { return onScreen; }
    void setVisible(bool visible);
    /// On the stage (shown, given focus) or off it; a detached field loses the focus.
    void attach();
    void detach();
    bool isAttached() const { return attached; }

    /// Draws what the field shows (background and text, no caret) into `target`, from its top-left.
    void drawToBitmap(Bitmap& target) const;

    /// What the keyboard does. Typed text replaces the selection, within `editable`, `maxChars`
    /// and `restrict`; a change notice follows when the text changed.
    void typeText(const std::string& utf8);
    /// Sends keyDown; unless a listener prevents it, backspace, delete, the arrows, home and end edit
    /// and move the caret, and enter breaks the line of a multi-line field.
    void pressKey(int keyCode);
    void releaseKey(int keyCode) { keyUp.emit(keyCode); }

    Signal<> change;
    Signal<> focusIn;
    Signal<> focusOut;
    Signal<KeyDownNotice&> keyDown;
    Signal<int> keyUp;
    Signal<> softKeyboardActivating;
    Signal<> softKeyboardActivate;
    Signal<> softKeyboardDeactivate;

protected:
    TextField(TextInput& owner, bool multiline);
    /// The picture shown, with the caret when `withCaret`.
    Bitmap render(bool withCaret) const;
    TextInput* owner() const { return input; }

private:
    friend class TextInput;
    std::u32string shownText() const;
    bool accepts(char32_t character) const;
    void replaceSelection(const std::u32string& replacement);

    TextInput* input;
    bool isMultiline;
    std::string content;
    std::u32string codePoints;
    uint32_t textColour = 0x000000;
    std::string familyName;
    double pointSize = 12;
    bool isBold = false;
    bool isItalic = false;
    TextAlign alignment = TextAlign::Left;
    std::optional<uint32_t> background;
    ReturnKeyLabel returnLabel = ReturnKeyLabel::Default;
    SoftKeyboardType keyboardType = SoftKeyboardType::Default;
    AutoCapitalize capitalization = AutoCapitalize::None;
    bool correctsSpelling = false;
    bool masked = false;
    bool isEditable = true;
    std::string language = "en";
    int characterLimit = 0;
    std::optional<std::string> allowedCharacters;
    int anchor = 0;
    int active = 0;
    Rectangle viewRect;
    bool onScreen = true;
    bool attached = false;
};

/// Native text input: makes text fields, holds the keyboard focus among them, and knows the soft
/// keyboard's rectangle. Fields may outlive it; they then stop drawing text and taking the focus.
class TextInput {
public:
    explicit TextInput(Fonts* fonts = nullptr)
        : fontSource(fonts)
    {
    }
    virtual ~TextInput();
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    virtual std::unique_ptr<TextField> createField(bool multiline) = 0;
    virtual bool hasSoftKeyboard() const = 0;
    /// Where the soft keyboard covers the screen, in device pixels; empty, with y 0, when none shows.
    virtual Rectangle softKeyboardRect() const = 0;

    TextField* focusedField() const { return focused; }
    /// No field has the focus afterwards; the one that had it hears focusOut.
    void clearFocus();
    const std::vector<TextField*>& fields() const { return fieldList; }
    Fonts* fonts() const { return fontSource; }
    /// Draws every attached, visible field over `picture` (device pixels): the native fields sit
    /// above the app's drawing, as on the device.
    void drawFieldsOver(Bitmap& picture) const;

protected:
    /// Called after the focus moved (to none when `field` is null).
    virtual void focusChanged(TextField* field) { (void)field; }

private:
    friend class TextField;
    void adopt(TextField* field) { fieldList.push_back(field); }
    void forget(TextField* field);
    void focus(TextField* field);

    Fonts* fontSource;
    std::vector<TextField*> fieldList;
    TextField* focused = nullptr;
};

}
