#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <platform/Input.h>
#include <platform/TextInput.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <string>

namespace snowtrot {

/// What a listener of a native input's notice gets: the input itself as the notice's source, and
/// for key notices the key (a key-down notice may be cancelled through `keyDown`).
class NativeTextEvent : public scene::Event {
public:
    NativeTextEvent(std::string type, platform::TextField& input, platform::KeyDownNotice* keyDown = nullptr,
        int keyCode = 0)
        : Event(std::move(type))
        , m_input(input)
        , m_keyDown(keyDown)
        , m_keyCode(keyDown ? keyDown->keyCode() : keyCode)
    {
    }
    /// The native input that sent the notice (the current target of these notices).
    platform::TextField& input() const { return m_input; }
    platform::KeyDownNotice* keyDown() const { return m_keyDown; }
    int keyCode() const { return m_keyCode; }

private:
    platform::TextField& m_input;
    platform::KeyDownNotice* m_keyDown;
    int m_keyCode;
};

/// One native text input wrapped in a display object of the native overlay (device pixels, above
/// the app's drawing): the input's rectangle follows the wrapper's position, width and font, a
/// rounded border is drawn around it, and the input can be swapped for a still picture of itself
/// (freeze) and back (unfreeze). The height follows from the font and cannot be set.
///
/// Position, width and visibility must be set through this class (not through a base-class
/// pointer) for the input to follow; while the wrapper is off the stage the values are stored and
/// laid out once it arrives.
class NativeText : public scene::Sprite {
public:
    // The input's own notices; listeners for them are registered on the input.
    static constexpr const char* CHANGE = "change";
    static constexpr const char* FOCUS_IN = "focusIn";
    static constexpr const char* FOCUS_OUT = "focusOut";
    static constexpr const char* KEY_DOWN = "keyDown";
    static constexpr const char* KEY_UP = "keyUp";
    static constexpr const char* SOFT_KEYBOARD_ACTIVATING = "softKeyboardActivating";
    static constexpr const char* SOFT_KEYBOARD_ACTIVATE = "softKeyboardActivate";
    static constexpr const char* SOFT_KEYBOARD_DEACTIVATE = "softKeyboardDeactivate";

    /// The text used to measure one line of the input's font.
    static constexpr const char* SAMPLE_TEXT = "QQQ";

    explicit NativeText(unsigned numberOfLines = 1);
    ~NativeText() override;

    /// The layer of the native overlay on the current stage, above the app and untouchable; made
    /// on first use and put back on top on every call.
    static std::shared_ptr<scene::Sprite> nativeOverlay();

    unsigned numberOfLines() const { return m_numberOfLines; }

    // Own properties: each re-lays the field out when set.
    unsigned borderThickness() const { return m_borderThickness; }
    void setBorderThickness(unsigned pixels);
    uint32_t borderColor() const { return m_borderColor; }
    void setBorderColor(uint32_t rgb);
    unsigned borderCornerSize() const { return m_borderCornerSize; }
    void setBorderCornerSize(unsigned pixels);
    /// Whole pixels; a fraction is cut off.
    unsigned width() const { return m_width; }
    void setWidth(double pixels);
    /// Computed at each layout: the font's line height times the lines, plus the border and 4.
    unsigned height() const { return m_height; }
    /// Has no effect: the height follows from the font.
    void setHeight(double) { }
    void setX(double x);
    void setY(double y);
    void setPosition(double x, double y);
    /// The wrapper's and the input's visibility together.
    void setVisible(bool visible);

    // Passed straight to the native input.
    void setAutoCapitalize(platform::AutoCapitalize mode) { m_input->setAutoCapitalize(mode); }
    void setAutoCorrect(bool on) { m_input->setAutoCorrect(on); }
    void setColor(uint32_t rgb) { m_input->setColor(rgb); }
    void setDisplayAsPassword(bool on) { m_input->setDisplayAsPassword(on); }
    void setEditable(bool on) { m_input->setEditable(on); }
    void setFontFamily(const std::string& family) { m_input->setFontFamily(family); }
    /// Italic when true.
    void setFontPosture(bool italic) { m_input->setItalic(italic); }
    /// Pixels; re-lays the field out.
    void setFontSize(double pixels);
    /// Bold when true.
    void setFontWeight(bool bold) { m_input->setBold(bold); }
    void setLocale(const std::string& locale) { m_input->setLocale(locale); }
    void setMaxChars(int count) { m_input->setMaxChars(count); }
    void setRestrict(std::optional<std::string> characters) { m_input->setRestrict(std::move(characters)); }
    void setReturnKeyLabel(platform::ReturnKeyLabel label) { m_input->setReturnKeyLabel(label); }
    void setSoftKeyboardType(platform::SoftKeyboardType type) { m_input->setSoftKeyboardType(type); }
    const std::string& text() const { return m_input->text(); }
    void setText(const std::string& text) { m_input->setText(text); }
    void setTextAlign(platform::TextAlign align) { m_input->setTextAlign(align); }
    /// An opaque background behind the typed text; none by default.
    void setBackgroundColor(std::optional<uint32_t> rgb) { m_input->setBackgroundColor(rgb); }
    int selectionActiveIndex() const { return m_input->selectionActiveIndex(); }
    int selectionAnchorIndex() const { return m_input->selectionAnchorIndex(); }
    bool multiline() const { return m_input->multiline(); }
    void assignFocus() { m_input->assignFocus(); }
    void selectRange(int anchorIndex, int activeIndex) { m_input->selectRange(anchorIndex, activeIndex); }

    /// The native input itself.
    platform::TextField& input() { return *m_input; }
    const platform::TextField& input() const { return *m_input; }

    /// Listeners for the input's own notices go to the input (they get a `NativeTextEvent`);
    /// listeners for every other type stay on the wrapper.
    scene::ListenerId addEventListener(const std::string& type, scene::Listener listener);
    void removeEventListener(const std::string& type, scene::ListenerId id);

    /// The input's rectangle in device pixels, without the drawing area's offset.
    platform::Rectangle inputRectangle();
    /// The height of one line of the input's font, measured on the sample text and cached until
    /// the next layout.
    double fontHeight();

    /// Shows a still picture of the input (and its border) in its place and hides the input.
    void freeze();
    /// Back to the live input; nothing when not frozen.
    void unfreeze();
    bool isFrozen() const { return snapshot != nullptr; }

    /// Layouts done so far (tests count them).
    int layoutCount() const { return layouts; }
    /// The border picture on the wrapper, when one is drawn.
    const std::shared_ptr<scene::Image>& borderImage() const { return m_border; }
    const std::shared_ptr<scene::Image>& snapshotImage() const { return snapshot; }

private:
    void layout();
    /// The border as a picture whose top-left lies at (-t/2, -t/2) of the wrapper; empty without a border.
    platform::Bitmap borderPicture() const;
    void drawBorder();
    static bool isInputNotice(const std::string& type);

    unsigned m_numberOfLines;
    std::unique_ptr<platform::TextField> m_input;
    unsigned m_width = 0;
    unsigned m_height = 0;
    unsigned m_borderThickness = 0;
    uint32_t m_borderColor = 0;
    unsigned m_borderCornerSize = 0;
    std::optional<double> m_fontHeight;
    std::shared_ptr<scene::Image> m_border;
    std::shared_ptr<scene::Image> snapshot;
    int layouts = 0;

    struct Forwarded {
        std::string type;
        platform::ListenerId signalId;
    };
    std::map<scene::ListenerId, Forwarded> m_forwarded;
    scene::ListenerId nextForwardedId = scene::ListenerId(1) << 62;
};

}
