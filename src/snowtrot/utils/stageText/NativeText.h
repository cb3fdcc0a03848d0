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
        , inputField(input)
        , keyNotice(keyDown)
        , pressedKey(keyDown ? keyDown->keyCode() : keyCode)
    {
    }
    /// The native input that sent the notice (the current target of these notices).
    platform::TextField& input() const { return inputField; }
    platform::KeyDownNotice* keyDown() const { return keyNotice; }
    int keyCode() const { return pressedKey; }

private:
    platform::TextField& inputField;
    platform::KeyDownNotice* keyNotice;
    int pressedKey;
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

    unsigned numberOfLines() const { return lineCount; }

    // Own properties: each re-lays the field out when set.
    unsigned borderThickness() const { return thickness; }
    void setBorderThickness(unsigned pixels);
    uint32_t borderColor() const { return borderColour; }
    void setBorderColor(uint32_t rgb);
    unsigned borderCornerSize() const { return cornerSize; }
    void setBorderCornerSize(unsigned pixels);
    /// Whole pixels; a fraction is cut off.
    unsigned width() const { return fieldWidth; }
    void setWidth(double pixels);
    /// Computed at each layout: the font's line height times the lines, plus the border and 4.
    unsigned height() const { return fieldHeight; }
    /// Has no effect: the height follows from the font.
    void setHeight(double) { }
    void setX(double x);
    void setY(double y);
    void setPosition(double x, double y);
    /// The wrapper's and the input's visibility together.
    void setVisible(bool visible);

    // Passed straight to the native input.
    void setAutoCapitalize(platform::AutoCapitalize mode) { inputField->setAutoCapitalize(mode); }
    void setAutoCorrect(bool on) { inputField->setAutoCorrect(on); }
    void setColor(uint32_t rgb) { inputField->setColor(rgb); }
    void setDisplayAsPassword(bool on) { inputField->setDisplayAsPassword(on); }
    void setEditable(bool on) { inputField->setEditable(on); }
    void setFontFamily(const std::string& family) { inputField->setFontFamily(family); }
    /// Italic when true.
    void setFontPosture(bool italic) { inputField->setItalic(italic); }
    /// Pixels; re-lays the field out.
    void setFontSize(double pixels);
    /// Bold when true.
    void setFontWeight(bool bold) { inputField->setBold(bold); }
    void setLocale(const std::string& locale) { inputField->setLocale(locale); }
    void setMaxChars(int count) { inputField->setMaxChars(count); }
    void setRestrict(std::optional<std::string> characters)
    {
        inputField->setRestrict(std::move(characters));
    }
    void setReturnKeyLabel(platform::ReturnKeyLabel label) { inputField->setReturnKeyLabel(label); }
    void setSoftKeyboardType(platform::SoftKeyboardType type) { inputField->setSoftKeyboardType(type); }
    const std::string& text() const { return inputField->text(); }
    void setText(const std::string& text) { inputField->setText(text); }
    void setTextAlign(platform::TextAlign align) { inputField->setTextAlign(align); }
    /// An opaque background behind the typed text; none by default.
    void setBackgroundColor(std::optional<uint32_t> rgb) { inputField->setBackgroundColor(rgb); }
    int selectionActiveIndex() const { return inputField->selectionActiveIndex(); }
    int selectionAnchorIndex() const { return inputField->selectionAnchorIndex(); }
    bool multiline() const { return inputField->multiline(); }
    void assignFocus() { inputField->assignFocus(); }
    void selectRange(int anchorIndex, int activeIndex) { inputField->selectRange(anchorIndex, activeIndex); }

    /// The native input itself.
    platform::TextField& input() { return *inputField; }
    const platform::TextField& input() const { return *inputField; }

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
    const std::shared_ptr<scene::Image>& borderImage() const { return borderShown; }
    const std::shared_ptr<scene::Image>& snapshotImage() const { return snapshot; }

private:
    void layout();
    /// The border as a picture whose top-left lies at (-t/2, -t/2) of the wrapper; empty without a border.
    platform::Bitmap borderPicture() const;
    void drawBorder();
    static bool isInputNotice(const std::string& type);

    unsigned lineCount;
    std::unique_ptr<platform::TextField> inputField;
    unsigned fieldWidth = 0;
    unsigned fieldHeight = 0;
    unsigned thickness = 0;
    uint32_t borderColour = 0;
    unsigned cornerSize = 0;
    std::optional<double> fontPixelHeight;
    std::shared_ptr<scene::Image> borderShown;
    std::shared_ptr<scene::Image> snapshot;
    int layouts = 0;

    struct Forwarded {
        std::string type;
        platform::ListenerId signalId;
    };
    std::map<scene::ListenerId, Forwarded> forwardedNotices;
    scene::ListenerId nextForwardedId = scene::ListenerId(1) << 62;
};

}
