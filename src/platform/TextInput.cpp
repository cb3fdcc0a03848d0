/*
 * Keeps the text, selection and focus of editable fields and paints them into bitmaps. Text
 * arrives as UTF-8, is edited as code points so that one index is one character, and is encoded
 * again after each edit. Typed text and key presses are filtered, pass through one shared replace
 * step and are then announced through the change signal. One owner object lists the fields and
 * holds which of them has focus; the two sides point at each other, so the destructor of either
 * one unhooks it from the other.
 */
#include "TextInput.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

    constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;
    constexpr char32_t PASSWORD_BULLET = 0x2022;

    std::u32string decodeUtf8(const std::string& text)
    {
        // The lead byte gives the sequence length and each following byte adds six bits. E2 80 A2
        // has length 3, so the mask is 0x0F and the code grows 0x2, 0x80, 0x2022.
        std::u32string out;
        out.reserve(text.size());
        size_t i = 0;
        while (i < text.size()) {
            auto byte = static_cast<unsigned char>(text[i]);
            int length = byte < 0x80  ? 1
                : (byte >> 5) == 0x6  ? 2
                : (byte >> 4) == 0xE  ? 3
                : (byte >> 3) == 0x1E ? 4
                                      : 0;
            // Covers a stray continuation byte as well as a sequence cut off by the end of the
            // text, so the loop below cannot read past the end.
            if (length == 0 || i + length > text.size()) {
                out.push_back(REPLACEMENT_CHARACTER);
                ++i;
                continue;
            }
            char32_t code = length == 1 ? byte : byte & (0xFF >> (length + 1));
            bool valid = true;
            for (int k = 1; k < length; ++k) {
                auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                code = (code << 6) | (next & 0x3F);
            }
            // Overlong forms, surrogates and values past the last code point are not characters.
            static constexpr char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
            if (!valid || code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                out.push_back(REPLACEMENT_CHARACTER);
                // Skips just the bad lead byte, so a good character right after it survives: C3 41
                // gives the replacement character and then "A".
                ++i;
                continue;
            }
            out.push_back(code);
            i += length;
        }
        return out;
    }

    std::string encodeUtf8(std::u32string_view characters)
    {
        std::string out;
        out.reserve(characters.size());
        for (char32_t c : characters) {
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                out.push_back(static_cast<char>(0xE0 | (c >> 12)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xF0 | (c >> 18)));
                out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return out;
    }

    // Whether `character` is in a restrict pattern: characters and ranges, "^" flipping between
    // allowed and excluded, "\" taking the next character literally.
    bool allowedByPattern(const std::u32string& pattern, char32_t character)
    {
        // A pattern that starts by excluding allows everything it does not name.
        bool allowed = pattern.starts_with(U'^');
        // The last entry that matches decides. With "a-z^q", the letter q is first allowed by the
        // range and then excluded by the entry after "^".
        bool excluding = false;
        for (size_t i = 0; i < pattern.size(); ++i) {
            char32_t c = pattern[i];
            if (c == U'^') {
                excluding = !excluding;
                continue;
            }
            if (c == U'\\' && i + 1 < pattern.size()) c = pattern[++i];
            char32_t last = c;
            // A "-" with nothing after it is no range and counts as a plain character.
            if (i + 2 < pattern.size() && pattern[i + 1] == U'-') {
                last = pattern[i + 2];
                if (last == U'\\' && i + 3 < pattern.size()) {
                    last = pattern[i + 3];
                    ++i;
                }
                // Steps over the dash and the range's end; the loop's own increment then moves to
                // the next entry.
                i += 2;
            }
            if (character >= c && character <= last) allowed = !excluding;
        }
        return allowed;
    }

}

TextField::TextField(TextInput& owner, bool multiline)
    : input(&owner)
    , isMultiline(multiline)
{
    owner.adopt(this);
}

TextField::~TextField()
{
    // The owner is null here if it was destroyed before the field.
    if (!input) return;
    if (input->focused == this) {
        // Cleared directly instead of through focus(), so that focusOut is not emitted by a field
        // that is being destroyed; the owner still hears that nothing has focus.
        input->focused = nullptr;
        input->focusChanged(nullptr);
    }
    input->forget(this);
}

void TextField::setText(const std::string& text)
{
    // Malformed bytes become replacement characters in the stored content too, because it is
    // encoded from the decoded text. Neither the character limit nor the allowed pattern is
    // applied here, and no change is emitted. The caret goes to the end.
    codePoints = decodeUtf8(text);
    if (!isMultiline) std::erase_if(codePoints, [](char32_t c) { return c == U'\n' || c == U'\r'; });
    content = encodeUtf8(codePoints);
    anchor = active = static_cast<int>(codePoints.size());
}

void TextField::selectRange(int anchorIndex, int activeIndex)
{
    // Indices count code points, not bytes. The anchor may lie after the active end, so users of
    // the selection take the smaller and larger of the two.
    int length = static_cast<int>(codePoints.size());
    anchor = std::clamp(anchorIndex, 0, length);
    active = std::clamp(activeIndex, 0, length);
}

void TextField::assignFocus()
{
    // Does nothing while the field is detached or hidden.
    if (input && attached && onScreen) input->focus(this);
}

bool TextField::hasFocus() const { return input && input->focused == this; }

void TextField::setVisible(bool visible)
{
    onScreen = visible;
    // A hidden field gives up focus, and showing it again does not bring the focus back.
    if (!visible && hasFocus()) input->focus(nullptr);
}

void TextField::attach() { attached = true; }

void TextField::detach()
{
    attached = false;
    if (hasFocus()) input->focus(nullptr);
}

bool TextField::accepts(char32_t character) const
{
    if (!isMultiline && (character == U'\n' || character == U'\r')) return false;
    // Of the control characters below 0x20, a line feed alone can pass, and in a multiline field
    // with a pattern the pattern must allow it as well.
    if (character < 0x20 && character != U'\n') return false;
    if (!allowedCharacters) return true;
    return allowedByPattern(decodeUtf8(*allowedCharacters), character);
}

void TextField::replaceSelection(const std::u32string& replacement)
{
    // Leaves the caret after the inserted text and brings the encoded content back in step with
    // the code points. It emits nothing; the callers announce the change.
    int low = std::min(anchor, active);
    int high = std::max(anchor, active);
    codePoints.replace(low, high - low, replacement);
    anchor = active = low + static_cast<int>(replacement.size());
    content = encodeUtf8(codePoints);
}

void TextField::typeText(const std::string& utf8)
{
    if (!isEditable) return;
    std::u32string typed;
    for (char32_t c : decodeUtf8(utf8)) {
        // Done before the filter, which would drop a carriage return as a control character.
        if (c == U'\r') c = U'\n';
        if (accepts(c)) typed.push_back(c);
    }
    if (characterLimit > 0) {
        int selected = std::abs(active - anchor);
        // The selected characters are about to go, so they count as free: limit 10 with 8
        // characters, 3 of them selected, leaves room for 5. Text set by code may already exceed
        // the limit, which makes the room negative, hence the floor of 0.
        int room = characterLimit - (static_cast<int>(codePoints.size()) - selected);
        if (room < static_cast<int>(typed.size())) typed.resize(std::max(room, 0));
    }
    // When nothing is left to insert, the selection stays as it was instead of being deleted.
    if (typed.empty()) return;
    replaceSelection(typed);
    change.emit();
}

void TextField::pressKey(int keyCode)
{
    // Listeners run first and may cancel the key or alter the text, so the length and selection
    // are read after them.
    KeyDownNotice notice(keyCode);
    keyDown.emit(notice);
    if (notice.isDefaultPrevented()) return;

    int length = static_cast<int>(codePoints.size());
    int low = std::min(anchor, active);
    int high = std::max(anchor, active);
    bool edited = false;
    switch (keyCode) {
    case KEY_BACKSPACE:
    case KEY_DELETE:
        if (!isEditable) return;
        // With no selection, the key selects the one neighbouring character and deletes that: in
        // "abc" with the caret at 2, backspace removes index 1 to 2, the "b". At the edge of the
        // text nothing changes and no notice goes out.
        if (low == high) {
            if (keyCode == KEY_BACKSPACE && low > 0)
                --low;
            else if (keyCode == KEY_DELETE && high < length)
                ++high;
            else
                return;
        }
        anchor = low;
        active = high;
        replaceSelection({});
        edited = true;
        break;
    case KEY_LEFT:
        // With a selection, the arrow keys collapse it to its edge on that side instead of moving
        // one further.
        active = anchor = low == high ? std::max(low - 1, 0) : low;
        break;
    case KEY_RIGHT:
        active = anchor = low == high ? std::min(high + 1, length) : high;
        break;
    case KEY_HOME:
        active = anchor = 0;
        break;
    case KEY_END:
        active = anchor = length;
        break;
    case KEY_ENTER:
        // Goes through typeText so that the limit and pattern apply; that call emits the change
        // itself.
        if (isMultiline) typeText("\n");
        return;
    default:
        return;
    }
    if (edited) change.emit();
}

std::u32string TextField::shownText() const
{
    // One bullet per code point keeps the caret index valid for the masked text.
    if (masked) return std::u32string(codePoints.size(), PASSWORD_BULLET);
    return codePoints;
}

Bitmap TextField::render(bool withCaret) const
{
    int width = static_cast<int>(std::lround(viewRect.width));
    int height = static_cast<int>(std::lround(viewRect.height));
    if (width <= 0 || height <= 0) return {};
    Bitmap picture(width, height, background ? 0xFF000000u | *background : 0u);
    Fonts* fonts = input ? input->fonts() : nullptr;
    if (!fonts) return picture;

    std::u32string shown = shownText();
    std::string text = encodeUtf8(shown);
    std::u32string beforeCaret = shown.substr(0, std::min<size_t>(active, shown.size()));
    size_t lineStart = beforeCaret.rfind(U'\n');
    std::u32string caretLine
        = lineStart == std::u32string::npos ? beforeCaret : beforeCaret.substr(lineStart + 1);
    int caretLineIndex = static_cast<int>(std::count(beforeCaret.begin(), beforeCaret.end(), U'\n'));
    int lineCount = static_cast<int>(std::count(shown.begin(), shown.end(), U'\n')) + 1;

    TextMetrics metrics = fonts->measure(familyName, pointSize, text.empty() ? "Q" : text);
    double lineHeight = metrics.height / lineCount;
    double caretX
        = caretLine.empty() ? 0 : fonts->measure(familyName, pointSize, encodeUtf8(caretLine)).width;

    // A single line longer than the field scrolls so the caret stays in view, as a native field does.
    int textWidth = std::max(width, static_cast<int>(std::ceil(metrics.width)) + 2);
    // Keeps the caret two pixels inside the right edge. In a field 100 wide with text 150 wide and
    // the caret at its end, the shift is 150 - 98 = 52, which puts the caret at 98.
    double shift = 0;
    if (!isMultiline && textWidth > width)
        shift = std::clamp(caretX - (width - 2), 0.0, double(textWidth - width));
    // Fonts centre their text vertically: one line sits in the middle of the field, several lines
    // start at its top.
    int textHeight = isMultiline ? std::max(1, static_cast<int>(std::ceil(metrics.height))) : height;
    uint32_t argb = 0xFF000000u | textColour;
    if (!text.empty()) {
        Bitmap rendered = fonts->render(familyName, pointSize, argb, text, textWidth, textHeight, alignment);
        picture.draw(rendered, Matrix::translation(-shift, 0));
    }

    if (withCaret && hasFocus()) {
        if (!isMultiline && alignment != TextAlign::Left) {
            // The caret was measured from the start of the text, so the blank space before aligned
            // text is added: half of it when centred, all of it otherwise. Empty text counts as
            // width 0, since the metrics then belong to the substitute letter.
            double spare = textWidth - (text.empty() ? 0 : metrics.width);
            caretX += alignment == TextAlign::Center ? spare / 2 : spare;
        }
        double caretTop = isMultiline ? caretLineIndex * lineHeight : (height - lineHeight) / 2.0;
        double caretWidth = std::max(1.0, std::round(pointSize / 16));
        picture.fillRect(
            { std::floor(caretX - shift), std::floor(caretTop), caretWidth, std::ceil(lineHeight) }, argb);
    }
    return picture;
}

void TextField::drawToBitmap(Bitmap& target) const
{
    Bitmap picture = render(false);
    if (!picture.isEmpty()) target.draw(picture);
}

TextInput::~TextInput()
{
    // Fields may outlive their owner; the null pointer tells them to skip focus, fonts and
    // unregistering.
    for (TextField* field : fieldList)
        field->input = nullptr;
}

void TextInput::clearFocus() { focus(nullptr); }

void TextInput::forget(TextField* field) { std::erase(fieldList, field); }

void TextInput::focus(TextField* field)
{
    if (focused == field) return;
    TextField* previous = focused;
    // Set before the signals go out, so listeners already see the new state through hasFocus().
    // The old field hears first, then the new one, then the owner's focusChanged.
    focused = field;
    if (previous) previous->focusOut.emit();
    if (field) field->focusIn.emit();
    focusChanged(field);
}

void TextInput::drawFieldsOver(Bitmap& picture) const
{
    for (const TextField* field : fieldList) {
        if (!field->isAttached() || !field->visible()) continue;
        const Rectangle area = field->viewport();
        // Rounded up, while render() rounds to nearest, so the field's picture fits: a width of
        // 100.4 gives a bitmap of 101 and a picture of 100.
        Bitmap text(int(std::ceil(area.width)), int(std::ceil(area.height)));
        if (text.isEmpty()) continue;
        field->drawToBitmap(text);
        picture.draw(text, Matrix::translation(std::round(area.x), std::round(area.y)));
    }
}

}
