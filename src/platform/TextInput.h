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

    bool multiline() const { return m_multiline; }

    const std::string& text() const { return m_text; }
    /// Replaces the text without a change notice; the caret goes to the end.
    void setText(const std::string& text);

    uint32_t color() const { return m_color; }
    void setColor(uint32_t rgb) { m_color = rgb & 0xFFFFFF; }
    const std::string& fontFamily() const { return m_fontFamily; }
    void setFontFamily(const std::string& family) { m_fontFamily = family; }
    /// Pixels of the field's font.
    double fontSize() const { return m_fontSize; }
    void setFontSize(double pixels) { m_fontSize = pixels > 0 ? pixels : 1; }
    bool bold() const { return m_bold; }
    void setBold(bool bold) { m_bold = bold; }
    bool italic() const { return m_italic; }
    void setItalic(bool italic) { m_italic = italic; }
    TextAlign textAlign() const { return m_textAlign; }
    void setTextAlign(TextAlign align) { m_textAlign = align; }
    /// An opaque background behind the text; none (transparent) by default.
    std::optional<uint32_t> backgroundColor() const { return m_background; }
    void setBackgroundColor(std::optional<uint32_t> rgb) { m_background = rgb; }

    ReturnKeyLabel returnKeyLabel() const { return m_returnKeyLabel; }
    void setReturnKeyLabel(ReturnKeyLabel label) { m_returnKeyLabel = label; }
    SoftKeyboardType softKeyboardType() const { return m_softKeyboardType; }
    void setSoftKeyboardType(SoftKeyboardType type) { m_softKeyboardType = type; }
    AutoCapitalize autoCapitalize() const { return m_autoCapitalize; }
    void setAutoCapitalize(AutoCapitalize mode) { m_autoCapitalize = mode; }
    bool autoCorrect() const { return m_autoCorrect; }
    void setAutoCorrect(bool on) { m_autoCorrect = on; }
    bool displayAsPassword() const { return m_displayAsPassword; }
    void setDisplayAsPassword(bool on) { m_displayAsPassword = on; }
    bool editable() const { return m_editable; }
    void setEditable(bool on) { m_editable = on; }
    const std::string& locale() const { return m_locale; }
    void setLocale(const std::string& locale) { m_locale = locale; }
    /// Most characters the user may type; 0 for no limit. Text set by the app is not cut.
    int maxChars() const { return m_maxChars; }
    void setMaxChars(int count) { m_maxChars = count > 0 ? count : 0; }
    /// The characters the user may type: ranges like "a-z", "^" to exclude what follows, "\\" to
    /// escape; none allows everything, an empty text allows nothing.
    const std::optional<std::string>& restrict() const { return m_restrict; }
    void setRestrict(std::optional<std::string> characters) { m_restrict = std::move(characters); }

    int selectionAnchorIndex() const { return anchor; }
    int selectionActiveIndex() const { return m_active; }
    /// Clamped to the text.
    void selectRange(int anchorIndex, int activeIndex);

    /// Takes the keyboard focus (attached fields only); the field that had it hears focusOut.
    void assignFocus();
    bool hasFocus() const;

    void setViewport(const Rectangle& pixels) { m_viewport = pixels; }
    const Rectangle& viewport() const { return m_viewport; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    /// On the stage (shown, given focus) or off it; a detached field loses the focus.
    void attach();
    void detach();
    bool isAttached() const { return m_attached; }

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
    TextInput* owner() const { return m_owner; }

private:
    friend class TextInput;
    std::u32string shownText() const;
    bool accepts(char32_t character) const;
    void replaceSelection(const std::u32string& replacement);

    TextInput* m_owner;
    bool m_multiline;
    std::string m_text;
    std::u32string m_characters;
    uint32_t m_color = 0x000000;
    std::string m_fontFamily;
    double m_fontSize = 12;
    bool m_bold = false;
    bool m_italic = false;
    TextAlign m_textAlign = TextAlign::Left;
    std::optional<uint32_t> m_background;
    ReturnKeyLabel m_returnKeyLabel = ReturnKeyLabel::Default;
    SoftKeyboardType m_softKeyboardType = SoftKeyboardType::Default;
    AutoCapitalize m_autoCapitalize = AutoCapitalize::None;
    bool m_autoCorrect = false;
    bool m_displayAsPassword = false;
    bool m_editable = true;
    std::string m_locale = "en";
    int m_maxChars = 0;
    std::optional<std::string> m_restrict;
    int anchor = 0;
    int m_active = 0;
    Rectangle m_viewport;
    bool m_visible = true;
    bool m_attached = false;
};

/// Native text input: makes text fields, holds the keyboard focus among them, and knows the soft
/// keyboard's rectangle. Fields may outlive it; they then stop drawing text and taking the focus.
class TextInput {
public:
    explicit TextInput(Fonts* fonts = nullptr)
        : m_fonts(fonts)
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
    const std::vector<TextField*>& fields() const { return m_fields; }
    Fonts* fonts() const { return m_fonts; }
    /// Draws every attached, visible field over `picture` (device pixels): the native fields sit
    /// above the app's drawing, as on the device.
    void drawFieldsOver(Bitmap& picture) const;

protected:
    /// Called after the focus moved (to none when `field` is null).
    virtual void focusChanged(TextField* field) { (void)field; }

private:
    friend class TextField;
    void adopt(TextField* field) { m_fields.push_back(field); }
    void forget(TextField* field);
    void focus(TextField* field);

    Fonts* m_fonts;
    std::vector<TextField*> m_fields;
    TextField* focused = nullptr;
};

}
