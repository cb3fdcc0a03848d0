/*
 * Ties a platform text field, which the scene does not draw, to a sprite that gives it a place, a
 * border and events. Setters store a value and call layout, which measures the font, sends the
 * field its rectangle and redraws the border; off the stage layout does nothing, and joining the
 * stage runs it. freeze swaps the live field for a picture of it inside the scene, and unfreeze
 * brings the field back. Listeners for input notices are connected to the field's own signals, and
 * other types go to Sprite.
 */
#include "NativeText.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <platform/Fonts.h>
#include <platform/Services.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppConstants.h>

namespace snowtrot {

namespace {

    platform::TextInput& textInput()
    {
        auto* input = platform::services().textInput;
        assert(input && "the service bundle needs a text input before a NativeText is made");
        return *input;
    }

    // An elliptic arc from angle `from` to `to` (radians, clockwise on screen) in quadratic pieces
    // of at most 45 degrees, each controlled by the meeting point of its end tangents.
    void arc(platform::Shape& shape, double cx, double cy, double rx, double ry, double from, double to)
    {
        // Two pieces keep a quarter turn at 45 degrees each. The control point then lies 1 /
        // cos(22.5 degrees), about 1.08 radii, from the centre. The arc does not move to its
        // start, so the path must already stand there.
        constexpr int PIECES = 2;
        const double step = (to - from) / PIECES;
        for (int i = 0; i < PIECES; ++i) {
            const double a0 = from + step * i, a1 = a0 + step, middle = (a0 + a1) / 2;
            const double stretch = 1 / std::cos(step / 2);
            shape.curveTo(cx + rx * std::cos(middle) * stretch, cy + ry * std::sin(middle) * stretch,
                cx + rx * std::cos(a1), cy + ry * std::sin(a1));
        }
    }

    // A closed rounded rectangle whose corners are quarter ellipses of `ellipse` x `ellipse`.
    void roundedRectangle(platform::Shape& shape, double x, double y, double w, double h, double ellipse)
    {
        // The ellipse is a diameter, so 10 gives a radius of 5, but only 4 in a box 8 high. The
        // width and height must not be negative, or the clamp's upper bound would fall below its
        // lower one.
        const double r = std::clamp(ellipse / 2, 0.0, std::min(w, h) / 2);
        constexpr double pi = std::numbers::pi;
        shape.moveTo(x + r, y);
        shape.lineTo(x + w - r, y);
        if (r > 0) arc(shape, x + w - r, y + r, r, r, -pi / 2, 0);
        shape.lineTo(x + w, y + h - r);
        if (r > 0) arc(shape, x + w - r, y + h - r, r, r, 0, pi / 2);
        shape.lineTo(x + r, y + h);
        if (r > 0) arc(shape, x + r, y + h - r, r, r, pi / 2, pi);
        shape.lineTo(x, y + r);
        if (r > 0) arc(shape, x + r, y + r, r, r, pi, 3 * pi / 2);
        shape.lineTo(x + r, y);
    }

    double drawingAreaOffset()
    {
        auto* renderer = scene::Renderer::current();
        return renderer ? renderer->viewport().y : 0;
    }

    // Weak, so this variable never keeps the layer alive; once its last owner lets go,
    // nativeOverlay makes a fresh one.
    std::weak_ptr<scene::Sprite> overlayLayer;

}

// Zero lines count as one, and two or more ask for a multi-line field. The field's initialiser
// reads lineCount, so lineCount must stay declared before inputField in the class.
NativeText::NativeText(unsigned numberOfLines)
    : lineCount(std::max(numberOfLines, 1u))
    , inputField(textInput().createField(lineCount > 1))
{
    Sprite::addEventListener(scene::Event::ADDED_TO_STAGE, [this](scene::Event&) {
        inputField->attach();
        layout();
    });
    Sprite::addEventListener(
        scene::Event::REMOVED_FROM_STAGE, [this](scene::Event&) { inputField->detach(); });
}

// The forwarded listeners live in the input's signals and go with it.
NativeText::~NativeText() = default;

std::shared_ptr<scene::Sprite> NativeText::nativeOverlay()
{
    auto* renderer = scene::Renderer::current();
    auto layer = overlayLayer.lock();
    if (!layer) {
        layer = std::make_shared<scene::Sprite>();
        layer->setName("nativeOverlay");
        // Touches meant for the app pass through the fields' borders.
        layer->setTouchable(false);
        overlayLayer = layer;
    }
    // Done on each call and not only for a new layer, so a layer made before there was a renderer
    // still reaches the stage later.
    if (renderer) renderer->stage().addChild(layer); // on top, above the app's root
    return layer;
}

void NativeText::setBorderThickness(unsigned pixels)
{
    thickness = pixels;
    layout();
}

void NativeText::setBorderColor(uint32_t rgb)
{
    borderColour = rgb & 0xFFFFFF;
    layout();
}

void NativeText::setBorderCornerSize(unsigned pixels)
{
    cornerSize = pixels;
    layout();
}

void NativeText::setWidth(double pixels)
{
    // Fractions are dropped and anything not above zero becomes 0: 120.9 gives 120, and -5 gives
    // 0.
    fieldWidth = pixels > 0 ? unsigned(pixels) : 0u;
    layout();
}

void NativeText::setX(double x)
{
    Sprite::setX(x);
    // The field does not follow the sprite by itself, so each move has to send it a new rectangle.
    layout();
}

void NativeText::setY(double y)
{
    Sprite::setY(y);
    layout();
}

void NativeText::setPosition(double x, double y)
{
    Sprite::setPosition(x, y);
    layout();
}

void NativeText::setVisible(bool visible)
{
    Sprite::setVisible(visible);
    inputField->setVisible(visible);
}

void NativeText::setFontSize(double pixels)
{
    inputField->setFontSize(pixels);
    layout();
}

// Measured on first need and kept until the next layout clears it. The text-input service's fonts
// come first, then the general font service, and with neither the font size stands in for the
// height.
double NativeText::fontHeight()
{
    if (!fontPixelHeight) {
        // The text-input service's fonts have no styled faces: weight and posture do not change
        // the measured line.
        platform::Fonts* fonts = textInput().fonts();
        if (!fonts) fonts = platform::services().fonts;
        fontPixelHeight = fonts
            ? fonts->measure(inputField->fontFamily(), inputField->fontSize(), SAMPLE_TEXT).height
            : inputField->fontSize();
    }
    return *fontPixelHeight;
}

// The field's place inside the border, in the coordinates of the wrapper's parent; offsets of the
// parents themselves are not included. With width 200, thickness 2, font size 20, measured height
// 24 and one line, it is 195 wide (200 - 5) and 28 high (24 + 4), set in by 2 on both axes.
platform::Rectangle NativeText::inputRectangle()
{
    const double t = thickness;
    const double h = fontHeight();
    const double width = std::max(0.0, std::round(fieldWidth - 2.5 * t));
    const double height = std::round((h + (h - inputField->fontSize())) * lineCount);
    return { Sprite::x() + t, Sprite::y() + t, width, std::max(0.0, height) };
}

void NativeText::layout()
{
    if (!isOnStage()) return;
    ++layouts;
    // Cleared before measuring, since the font size may have changed since the last layout.
    fontPixelHeight.reset();
    const double h = fontHeight();
    // One line of height 24 with thickness 2 gives 24 + 4 + 4 = 32. borderPicture reads this
    // value, so it must be set before drawBorder runs.
    fieldHeight = unsigned(std::max(0.0, std::floor(h * lineCount + 2.0 * thickness + 4)));
    auto rectangle = inputRectangle();
    // The viewport's offset is divided by the screen scale to match the rectangle's units: 40 at
    // scale 2 adds 20. freeze leaves it out, because its snapshot lies inside the scene.
    rectangle.y += drawingAreaOffset() / AppConstants::scaleToScreen;
    inputField->setViewport(rectangle);
    drawBorder();
}

platform::Bitmap NativeText::borderPicture() const
{
    const double t = thickness;
    if (t <= 0) return {};
    // A line of width t centred on the outline of (0, 0, width - t, height): the ring between
    // the outline grown and shrunk by t / 2, filled even-odd.
    const double outerWidth = double(fieldWidth), outerHeight = fieldHeight + t;
    // For width 200, height 32 and thickness 2 the ring is 200 x 34 outside, with a hole of 196 x
    // 30 at (2, 2). A corner size of 10 becomes 12 outside and 8 inside, which keeps the line
    // evenly thick round the bend.
    if (outerWidth <= 0 || outerHeight <= 0) return {};
    platform::Shape ring;
    ring.beginFill(borderColour);
    roundedRectangle(ring, 0, 0, outerWidth, outerHeight, cornerSize + t);
    // When the two sides of the line would meet, no hole is cut and the border is a solid block.
    if (outerWidth > 2 * t && outerHeight > 2 * t)
        roundedRectangle(
            ring, t, t, outerWidth - 2 * t, outerHeight - 2 * t, std::max(0.0, double(cornerSize) - t));
    ring.endFill();
    platform::Bitmap picture(int(std::ceil(outerWidth)), int(std::ceil(outerHeight)));
    picture.draw(ring);
    return picture;
}

void NativeText::drawBorder()
{
    // The old border goes first, so that a thickness of 0 leaves none behind.
    if (borderShown) {
        borderShown->removeFromParent();
        borderShown.reset();
    }
    auto picture = borderPicture();
    if (picture.isEmpty()) return;
    borderShown = std::make_shared<scene::Image>(scene::Texture::fromBitmap(picture));
    borderShown->setName("nativeTextBorder");
    borderShown->setTouchable(false);
    const double half = thickness / 2.0;
    borderShown->setPosition(-half, -half);
    // Put at the bottom, so a snapshot already on the wrapper stays above a redrawn border.
    addChildAt(borderShown, 0);
}

void NativeText::freeze()
{
    if (!isOnStage()) return;
    // A repeated freeze drops the earlier snapshot and takes a new picture instead of stacking a
    // second one.
    unfreeze();
    const auto rectangle = inputRectangle();
    const double t = thickness;
    // At least one pixel each way, so a field with no width or height still gives a bitmap to draw
    // into.
    platform::Bitmap picture(
        std::max(1, int(rectangle.width)), std::max(1, int(rectangle.height)), 0xFFFFFFFF);
    inputField->drawToBitmap(picture);
    if (auto border = borderPicture(); !border.isEmpty()) {
        // The border picture starts t / 2 up and left of the wrapper, which lies at (-t, -t) here.
        const double shift = Sprite::x() - rectangle.x - t / 2;
        // Both shifts come to -1.5 times the thickness: -3 for a thickness of 2.
        const double shiftY = Sprite::y() - rectangle.y - t / 2;
        picture.draw(border, platform::Matrix::translation(shift, shiftY));
    }
    snapshot = std::make_shared<scene::Image>(scene::Texture::fromBitmap(picture));
    snapshot->setName("nativeTextSnapshot");
    snapshot->setTouchable(false);
    // The rectangle is in the parent's coordinates, so the wrapper's position is taken off again;
    // the snapshot lands at (thickness, thickness).
    snapshot->setPosition(rectangle.x - Sprite::x(), rectangle.y - Sprite::y());
    addChild(snapshot);
    inputField->setVisible(false);
}

void NativeText::unfreeze()
{
    if (!snapshot) return;
    snapshot->removeFromParent();
    snapshot.reset();
    // The field takes the wrapper's present visibility, so one hidden during the freeze stays
    // hidden.
    inputField->setVisible(Sprite::visible());
}

// This list must match the branches of addEventListener and removeEventListener: their last else
// takes whatever is left as KEY_UP, so a new notice needs a branch in both.
bool NativeText::isInputNotice(const std::string& type)
{
    static const std::array<std::string, 8> notices { CHANGE, FOCUS_IN, FOCUS_OUT, KEY_DOWN, KEY_UP,
        SOFT_KEYBOARD_ACTIVATING, SOFT_KEYBOARD_ACTIVATE, SOFT_KEYBOARD_DEACTIVATE };
    return std::find(notices.begin(), notices.end(), type) != notices.end();
}

scene::ListenerId NativeText::addEventListener(const std::string& type, scene::Listener listener)
{
    if (!isInputNotice(type)) return Sprite::addEventListener(type, std::move(listener));
    auto& field = *inputField;
    auto plain = [type, listener, &field] {
        // The event lives only for this call, so a listener must not keep a reference to it.
        NativeTextEvent event(type, field);
        listener(event);
    };
    platform::ListenerId signalId = 0;
    if (type == CHANGE)
        signalId = field.change.connect(plain);
    else if (type == FOCUS_IN)
        signalId = field.focusIn.connect(plain);
    else if (type == FOCUS_OUT)
        signalId = field.focusOut.connect(plain);
    else if (type == SOFT_KEYBOARD_ACTIVATING)
        signalId = field.softKeyboardActivating.connect(plain);
    else if (type == SOFT_KEYBOARD_ACTIVATE)
        signalId = field.softKeyboardActivate.connect(plain);
    else if (type == SOFT_KEYBOARD_DEACTIVATE)
        signalId = field.softKeyboardDeactivate.connect(plain);
    else if (type == KEY_DOWN)
        signalId = field.keyDown.connect([type, listener, &field](platform::KeyDownNotice& notice) {
            NativeTextEvent event(type, field, &notice);
            listener(event);
        });
    else
        signalId = field.keyUp.connect([type, listener, &field](int keyCode) {
            NativeTextEvent event(type, field, nullptr, keyCode);
            listener(event);
        });
    // The caller gets the wrapper's own id; the map keeps the type and the signal's id, as
    // disconnecting needs both.
    const auto id = nextForwardedId++;
    forwardedNotices[id] = { type, signalId };
    return id;
}

void NativeText::removeEventListener(const std::string& type, scene::ListenerId id)
{
    auto found = forwardedNotices.find(id);
    // The type is compared too, so an id that matches a forwarded one but comes with another type
    // goes to Sprite.
    if (found == forwardedNotices.end() || found->second.type != type) {
        Sprite::removeEventListener(type, id);
        return;
    }
    auto& field = *inputField;
    const auto signalId = found->second.signalId;
    if (type == CHANGE)
        field.change.disconnect(signalId);
    else if (type == FOCUS_IN)
        field.focusIn.disconnect(signalId);
    else if (type == FOCUS_OUT)
        field.focusOut.disconnect(signalId);
    else if (type == SOFT_KEYBOARD_ACTIVATING)
        field.softKeyboardActivating.disconnect(signalId);
    else if (type == SOFT_KEYBOARD_ACTIVATE)
        field.softKeyboardActivate.disconnect(signalId);
    else if (type == SOFT_KEYBOARD_DEACTIVATE)
        field.softKeyboardDeactivate.disconnect(signalId);
    else if (type == KEY_DOWN)
        field.keyDown.disconnect(signalId);
    else
        field.keyUp.disconnect(signalId);
    forwardedNotices.erase(found);
}

}
