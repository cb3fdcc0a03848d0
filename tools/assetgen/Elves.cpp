/*
 * Draws the five elves as separate bodies and hats, the placeholder face, the two layers of the
 * head button and the positioning frame with its hat. The elf slots tie the elves together:
 * `headPoint` maps a place on the tilted head to slot units, and body width, chin, ears and hat
 * are derived from it, so editing a slot moves them all. Hats share `drawHat`, sized through
 * `headHalfWidthAt` to fit the head outline at the brim. Shapes are painted back to front on one
 * cairo context, so call order decides what covers what.
 */
#include "Elves.h"

#include "Art.h"
#include "CairoHandles.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

    struct Point {
        double x, y;
    };

    // A point of the head given in head units (77 x 115.5 box), on the slot.
    Point headPoint(const ElfSlot& slot, double u, double v)
    {
        // The turn is about the head's top-left corner. With y pointing down, a positive angle is
        // clockwise.
        const double c = std::cos(slot.rotation);
        const double s = std::sin(slot.rotation);
        return { slot.headX + u * c - v * s, slot.headY + u * s + v * c };
    }

    constexpr double HEAD_WIDTH_UNITS = 400 * SLOT_HEAD_SCALE;
    constexpr double HEAD_HEIGHT_UNITS = 600 * SLOT_HEAD_SCALE;

    // The height down the head (in head units) at which the clip line crosses its middle.
    double clipDepth(const ElfSlot& slot)
    {
        // Solves headY + 38.5 * sin + v * cos = clipTop for v, the second line of `headPoint` at
        // half the head's width. Slot 0 gives (50 - 17 + 2.46) / 0.998, about 35.5 units.
        return (slot.clipTop - slot.headY - HEAD_WIDTH_UNITS / 2 * std::sin(slot.rotation))
            / std::cos(slot.rotation);
    }

    // `outfit` fills this by position, so a field added or moved here has to be added or moved in
    // each of its rows too.
    struct Outfit {
        Rgba tunic, tunicDark, trim, hat, hatDark, legs, shoes;
        bool stripedHat;
    };

    Outfit outfit(int index)
    {
        using namespace palette;
        switch (index) {
        case 0:
            return { pine, pineDark, red, red, redDark, red, pineDark, false };
        case 1:
            return { red, redDark, pineLight, pine, pineDark, pine, redDark, false };
        case 2:
            return { blue, deepBlue, snow, red, redDark, red, night, true };
        case 3:
            return { pineLight, pine, gold, red, redDark, red, hex(0x6B3E1F), false };
        // Elf 4 is dressed here, as is any index without a case of its own.
        default:
            return { redLight, red, snow, pine, pineDark, pine, pineDark, true };
        }
    }

    // A limb bent smoothly towards its middle joint.
    void strokeLimb(cairo_t* cr, Point from, Point joint, Point to, double width, Rgba colour)
    {
        cairo_move_to(cr, from.x, from.y);
        // Both control points sit on the joint, so the curve is pulled towards it without reaching
        // it: its middle lies three quarters of the way from the midpoint of the ends to the
        // joint.
        cairo_curve_to(cr, joint.x, joint.y, joint.x, joint.y, to.x, to.y);
        setColour(cr, colour);
        cairo_set_line_width(cr, width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }

    void hand(cairo_t* cr, Point at, double radius, Rgba colour)
    {
        circlePath(cr, at.x, at.y, radius);
        setColour(cr, colour);
        cairo_fill_preserve(cr);
        setColour(cr, withAlpha(palette::night, 0.25));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }

    void ear(cairo_t* cr, const ElfSlot& slot, int side)
    {
        // Pointed elf ears peek out from behind the head at its widest point.
        // The two narrow elves leave only 12 units beside the head, so the ears stay within that.
        const double u = side < 0 ? 4 : HEAD_WIDTH_UNITS - 4;
        // The base lies 4 units inside the head's box, where the face covers it, so no gap shows
        // between ear and head.
        const Point base1 = headPoint(slot, u, 52);
        const Point base2 = headPoint(slot, u, 76);
        // The tip goes 14 units outwards from there, to u = -10 or 87, which is 10 units beyond
        // the 77-unit box.
        const Point tip = headPoint(slot, u + side * 14, 42);
        cairo_move_to(cr, base1.x, base1.y);
        cairo_curve_to(cr, base1.x + side * 6, base1.y - 3, tip.x - side * 3, tip.y + 2, tip.x, tip.y);
        cairo_curve_to(cr, tip.x - side * 2, tip.y + 14, base2.x + side * 9, base2.y, base2.x, base2.y);
        cairo_close_path(cr);
        setColour(cr, palette::skin);
        cairo_fill_preserve(cr);
        setColour(cr, palette::skinShade);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }

    void tinsel(cairo_t* cr, Point from, Point to, double sag)
    {
        // `sag` counts from the lower end and sets the depth of the control points, not of the
        // string. With level ends and a sag of 26 the middle hangs 0.75 * 26 = 19.5 units down.
        const Point middle { (from.x + to.x) / 2, std::max(from.y, to.y) + sag };
        cairo_move_to(cr, from.x, from.y);
        cairo_curve_to(cr, from.x + 10, middle.y, to.x - 10, middle.y, to.x, to.y);
        setColour(cr, palette::gold);
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
        for (int i = 1; i < 6; ++i) {
            const double t = i / 6.0;
            // The same cubic worked out by hand at sixths of its length, so its control points
            // must stay equal to those stroked above or the baubles leave the string. Both control
            // points share one y, which is why the two middle terms merge into 3(1 - t)t below.
            const double x = (1 - t) * (1 - t) * (1 - t) * from.x + 3 * (1 - t) * (1 - t) * t * (from.x + 10)
                + 3 * (1 - t) * t * t * (to.x - 10) + t * t * t * to.x;
            const double y
                = (1 - t) * (1 - t) * (1 - t) * from.y + 3 * (1 - t) * t * middle.y + t * t * t * to.y;
            circlePath(cr, x, y + 5, 4.2);
            setColour(cr, i % 2 ? palette::red : palette::sky);
            cairo_fill(cr);
            circlePath(cr, x - 1.3, y + 3.7, 1.2);
            setColour(cr, withAlpha(palette::white, 0.8));
            cairo_fill(cr);
        }
    }

}

const std::array<ElfSlot, 5>& elfSlots()
{
    // Each row holds the hat corner, head corner, turn and clip line. Slot 0 has its hat at (42.5,
    // 0) and its head at (48, 17), turned about 3.7 degrees anticlockwise and cut off at y 50.
    static const std::array<ElfSlot, 5> slots = { {
        { 42.5, 0, 48, 17, -0.064, 50 },
        { 0, 0, 12, 13, -0.026, 50 },
        { 52.5, 0, 64, 14, -0.006, 50 },
        { 0, 0, 14, 13, 0.026, 52 },
        { 40, 0, 51, 11, 0.07, 53 },
    } };
    return slots;
}

double elfBodyWidth(int index)
{
    // `index` goes into the array unchecked, so it must be 0 to 4. For elf 0 the head's centre
    // falls at x 90.1, which rounds up to 91 and gives a width of 182.
    const Point centre = headPoint(elfSlots()[size_t(index)], HEAD_WIDTH_UNITS / 2, HEAD_HEIGHT_UNITS / 2);
    return 2 * std::ceil(centre.x);
}

double elfHatWidth(int index)
{
    const ElfSlot& slot = elfSlots()[size_t(index)];
    const Point centre = headPoint(slot, HEAD_WIDTH_UNITS / 2, clipDepth(slot));
    // Measured from the hat's own left edge, so the middle of the hat picture falls on the head's
    // centre at the clip line. For elf 0 that is 88.7 - 42.5 = 46.2, rounded up to 47, giving a
    // width of 94.
    return 2 * std::ceil(centre.x - slot.hatX);
}

double headHalfWidthAt(double y)
{
    // The right-hand half of the outline, top to chin: three quadratics with rising y.
    static const double curves[3][6] = {
        { 200, 0, 410, 13, 400, 238 },
        { 400, 238, 388.5, 362.5, 387, 385 },
        { 387, 385, 362.5, 599.5, 200, 600 },
    };
    // Heights off the head count as its top or chin, where the half width comes out as 0. The
    // clamp also ensures that one of the curves is found.
    y = std::clamp(y, 0.0, 600.0);
    for (const auto& c : curves) {
        if (y > c[5]) continue;
        // Bisects for the t at which the curve reaches `y`; 40 halvings narrow it to about 1e-12.
        // At y 238, for instance, t runs up to 1 on the first curve.
        double low = 0, high = 1;
        for (int i = 0; i < 40; ++i) {
            const double t = (low + high) / 2;
            const double curveY = (1 - t) * (1 - t) * c[1] + 2 * t * (1 - t) * c[3] + t * t * c[5];
            (curveY < y ? low : high) = t;
        }
        const double t = (low + high) / 2;
        // The outline's middle is at x 200, so subtracting it leaves the half width: 400 - 200 =
        // 200 at y 238, the widest place.
        return (1 - t) * (1 - t) * c[0] + 2 * t * (1 - t) * c[2] + t * t * c[4] - 200;
    }
    return 0;
}

// Paints the cone, its stripes, the brim and the pom-pom in that order, so the fur hides the
// cone's base and the pom-pom its tip. `tipY` must be less than `brimY`, since the curves and the
// stripe spacing scale with the difference. Colours, clip and line width are restored at the end,
// so the caller keeps its own.
void drawHat(cairo_t* cr, double centreX, double brimY, double halfWidth, double turn, double tipY,
    double lean, const HatStyle& style)
{
    cairo_save(cr);
    // The cone, in the scene's upright frame: its base follows the tilted brim, its tip flops over.
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    // Maps a place along (u) and across (v) the tilted brim to the canvas, with the brim's centre
    // as origin.
    auto along = [&](double u, double v) { return Point { centreX + u * c - v * s, brimY + u * s + v * c }; };
    // The base is a unit wider than the head on both sides and 4 units above the brim line, so its
    // edge lies under the fur.
    const Point baseLeft = along(-halfWidth - 1, -4);
    const Point baseRight = along(halfWidth + 1, -4);
    const Point tip { centreX + lean, tipY };
    const double height = brimY - tipY;
    cairo_move_to(cr, baseLeft.x, baseLeft.y);
    cairo_curve_to(cr, baseLeft.x + halfWidth * 0.1, baseLeft.y - height * 0.75,
        tip.x - lean * 0.9 - halfWidth * 0.2, tip.y - height * 0.05, tip.x, tip.y);
    cairo_curve_to(cr, tip.x - lean * 0.35 + halfWidth * 0.25, tip.y + height * 0.3,
        baseRight.x - halfWidth * 0.05, baseRight.y - height * 0.55, baseRight.x, baseRight.y);
    cairo_close_path(cr);
    // Filling clears the path, so a copy is kept for the stripe clip and the outline.
    const CairoPath cone(cairo_copy_path(cr));
    const CairoPattern shade(cairo_pattern_create_linear(centreX - halfWidth, 0, centreX + halfWidth, 0));
    cairo_pattern_add_color_stop_rgba(shade.get(), 0, style.cloth.r, style.cloth.g, style.cloth.b, 1);
    cairo_pattern_add_color_stop_rgba(
        shade.get(), 1, style.clothDark.r, style.clothDark.g, style.clothDark.b, 1);
    cairo_set_source(cr, shade.get());
    cairo_fill(cr);
    if (style.stripes) {
        cairo_save(cr);
        cairo_append_path(cr, cone.get());
        cairo_clip(cr);
        for (int i = -6; i < 12; ++i) {
            // Slanted bands, height / 14 thick and height / 6 apart: a cone 84 high gets bands of
            // 6 every 14 units. They start below the brim and run past the tip because each rises
            // by half the height from left to right; the clip trims the excess.
            const double y = brimY - i * height / 6;
            cairo_move_to(cr, centreX - halfWidth * 2, y);
            cairo_line_to(cr, centreX + halfWidth * 2, y - height * 0.5);
            cairo_line_to(cr, centreX + halfWidth * 2, y - height * 0.5 - height / 14);
            cairo_line_to(cr, centreX - halfWidth * 2, y - height / 14);
            cairo_close_path(cr);
        }
        setColour(cr, withAlpha(palette::snow, 0.9));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // The outline goes on after the stripes, which would otherwise paint over its inner half.
    cairo_append_path(cr, cone.get());
    setColour(cr, withAlpha(style.clothDark, 0.9));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);

    // A fluffy fur brim: a band of overlapping puffs.
    const double puff = std::clamp(halfWidth * 0.19, 2.2, 7.2);
    const double brimHalf = halfWidth + puff * 0.7;
    // Puffs sit about 1.4 radii apart, so neighbours overlap. A half width of 35 gives a radius of
    // 6.65, a half brim of 39.7 and 8 steps, hence 9 puffs. The minimum of 5 keeps a very small
    // brim closed.
    const int puffs = std::max(5, int(brimHalf / (puff * 0.7)));
    // The first pass lays larger, slightly lowered puffs in the ice colour; the smaller snow ones
    // on top leave them showing as a shaded lower edge.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i <= puffs; ++i) {
            const double u = -brimHalf + 2 * brimHalf * i / puffs;
            const double radius = pass == 0 ? puff : puff * 0.86;
            const Point at = along(u, pass == 0 ? puff * 0.14 : 0);
            circlePath(cr, at.x, at.y, radius);
        }
        setColour(cr, pass == 0 ? palette::ice : palette::snow);
        cairo_fill(cr);
    }
    const double pompom = std::clamp(halfWidth * 0.2, 2.6, 7.5);
    circlePath(cr, tip.x, tip.y, pompom);
    setColour(cr, palette::ice);
    cairo_fill(cr);
    // The same layering as the brim: a smaller ball, shifted up and left, leaves a shaded rim at
    // the lower right.
    circlePath(cr, tip.x - pompom * 0.08, tip.y - pompom * 0.08, pompom * 0.87);
    setColour(cr, palette::snow);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawElfBody(Canvas& canvas, int index)
{
    cairo_t* cr = canvas.cr();
    const ElfSlot& slot = elfSlots()[size_t(index)];
    const Outfit look = outfit(index);
    // The canvas is expected to be `elfBodyWidth(index)` wide, so that its middle lies under the
    // face.
    const double cx = canvas.width() / 2;
    // On a tilted head the chin is off the body's middle: for elf 0 it is at x 93.7 against a `cx`
    // of 91. Collar, neck and the top of the tunic follow the chin, while hem, belt and legs stay
    // on `cx`.
    const Point chin = headPoint(slot, HEAD_WIDTH_UNITS / 2, HEAD_HEIGHT_UNITS - 2);
    const double shoulderY = chin.y + 4;
    const double hemY = 198;
    const double beltY = 178;

    // Legs and shoes first, the tunic covers their tops.
    for (int side : { -1, 1 }) {
        const double legX = cx + side * 10;
        // The leg starts 6 units above the hem points, so no gap opens in the zigzag, whose
        // notches rise 8 units beside it.
        cairo_rectangle(cr, legX - 5.5, hemY - 6, 11, 224 - hemY + 6);
        setColour(cr, palette::snow);
        cairo_fill(cr);
        // Stripes start at 196, 204, 212 and 220; the last ends at 224, exactly where the leg
        // does.
        for (double y = hemY - 2; y < 222; y += 8) {
            cairo_rectangle(cr, legX - 5.5, y, 11, 4);
            setColour(cr, look.legs);
            cairo_fill(cr);
        }
        // Multiplying each x offset by `side` mirrors the shoe, so both toes curl outwards.
        cairo_move_to(cr, legX - side * 7, 231);
        cairo_curve_to(cr, legX - side * 8, 221, legX + side * 6, 219, legX + side * 14, 224);
        cairo_curve_to(cr, legX + side * 19, 226, legX + side * 22, 221, legX + side * 19, 217);
        cairo_curve_to(cr, legX + side * 26, 220, legX + side * 26, 231, legX + side * 14, 231);
        cairo_close_path(cr);
        setColour(cr, look.shoes);
        cairo_fill(cr);
        circlePath(cr, legX + side * 19, 216, 2.6);
        setColour(cr, palette::gold);
        cairo_fill(cr);
    }

    // Arms by pose; they are drawn before the tunic so the sleeves come out of it.
    const double sleeve = 13;
    const Point leftShoulder { cx - 20, shoulderY + 8 };
    const Point rightShoulder { cx + 20, shoulderY + 8 };
    auto arm = [&](Point shoulder, Point elbow, Point wrist) {
        // The same limb twice, 13 units wide in the dark cloth and then 10 in the light, leaves a
        // dark edge of 1.5 units on both sides. The hand comes last, over the sleeve's round end.
        strokeLimb(cr, shoulder, elbow, wrist, sleeve, look.tunicDark);
        strokeLimb(cr, shoulder, elbow, wrist, sleeve - 3, look.tunic);
        hand(cr, wrist, 6.5, palette::skin);
    };
    // Wrist positions are tied to the props further down: the tinsel of elf 2 is hung from the
    // same two points, and the gold balls of elf 4 float 12 units above the hands. Move them
    // together.
    switch (index) {
    case 0: // waving
        arm(leftShoulder, { cx - 44, shoulderY + 18 }, { cx - 70, shoulderY - 18 });
        arm(rightShoulder, { cx + 44, shoulderY + 26 }, { cx + 68, shoulderY + 44 });
        break;
    case 1: // a gift in both arms
        arm(leftShoulder, { cx - 28, shoulderY + 34 }, { cx - 14, shoulderY + 48 });
        arm(rightShoulder, { cx + 28, shoulderY + 34 }, { cx + 14, shoulderY + 48 });
        break;
    case 2: // arms wide with a string of tinsel
        arm(leftShoulder, { cx - 50, shoulderY + 14 }, { cx - 86, shoulderY + 4 });
        arm(rightShoulder, { cx + 50, shoulderY + 14 }, { cx + 86, shoulderY + 4 });
        break;
    case 3: // hands on hips
        arm(leftShoulder, { cx - 38, shoulderY + 28 }, { cx - 25, shoulderY + 46 });
        arm(rightShoulder, { cx + 38, shoulderY + 28 }, { cx + 25, shoulderY + 46 });
        break;
    default: // cheering, arms up
        arm(leftShoulder, { cx - 48, shoulderY }, { cx - 62, shoulderY - 44 });
        arm(rightShoulder, { cx + 48, shoulderY }, { cx + 62, shoulderY - 44 });
        break;
    }

    // The tunic: narrow at the shoulders, flared to a zigzag hem.
    cairo_move_to(cr, chin.x - 22, shoulderY);
    cairo_line_to(cr, chin.x + 22, shoulderY);
    cairo_curve_to(cr, cx + 28, shoulderY + 20, cx + 30, hemY - 30, cx + 34, hemY);
    const int teeth = 5;
    // The outline has come down the right side, so the teeth run from right to left. Each is 68 /
    // 5 = 13.6 units wide: the first goes from cx + 34 up to a notch at cx + 27.2 and down again
    // at cx + 20.4.
    for (int i = 0; i < teeth; ++i) {
        const double x0 = cx + 34 - 68.0 * i / teeth;
        const double x1 = cx + 34 - 68.0 * (i + 1) / teeth;
        cairo_line_to(cr, (x0 + x1) / 2, hemY - 8);
        cairo_line_to(cr, x1, hemY);
    }
    cairo_curve_to(cr, cx - 30, hemY - 30, cx - 28, shoulderY + 20, chin.x - 22, shoulderY);
    cairo_close_path(cr);
    // Kept for the outline, as the fill below uses up the current path.
    const CairoPath tunic(cairo_copy_path(cr));
    const CairoPattern shade(cairo_pattern_create_linear(cx - 34, 0, cx + 34, 0));
    cairo_pattern_add_color_stop_rgba(shade.get(), 0, look.tunic.r, look.tunic.g, look.tunic.b, 1);
    cairo_pattern_add_color_stop_rgba(
        shade.get(), 1, look.tunicDark.r, look.tunicDark.g, look.tunicDark.b, 1);
    cairo_set_source(cr, shade.get());
    cairo_fill(cr);
    cairo_append_path(cr, tunic.get());
    setColour(cr, look.tunicDark);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // Trim along the hem, belt with a gold buckle, three buttons.
    cairo_move_to(cr, cx - 33, hemY - 3);
    // Follows the hem's zigzag 3 units higher, this time from left to right. It has to use the
    // same `teeth` and width of 68, or trim and hem drift apart.
    for (int i = 0; i < teeth; ++i) {
        const double x0 = cx - 34 + 68.0 * i / teeth;
        const double x1 = cx - 34 + 68.0 * (i + 1) / teeth;
        cairo_line_to(cr, (x0 + x1) / 2, hemY - 11);
        cairo_line_to(cr, x1, hemY - 3);
    }
    setColour(cr, look.trim);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_rectangle(cr, cx - 31, beltY, 62, 8);
    setColour(cr, palette::night);
    cairo_fill(cr);
    roundedRectPath(cr, { cx - 7, beltY - 2, 14, 12 }, 2);
    setColour(cr, palette::gold);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    for (int i = 0; i < 2; ++i) {
        // Two buttons, 14 units apart, set 30 % of the way from the body's middle to the chin, so
        // they lean a little with the head.
        circlePath(cr, cx + (chin.x - cx) * 0.3, shoulderY + 24 + i * 14, 2.4);
        setColour(cr, look.trim);
        cairo_fill(cr);
    }

    // Props go on after the tunic so that they lie in front of it. The gift is 34 units wide
    // around `cx`, which puts the wrists at 14 to either side behind its edges.
    if (index == 1) giftBox(cr, { cx - 17, shoulderY + 26, 34, 36 }, palette::gold, palette::red);
    if (index == 2) tinsel(cr, { cx - 86, shoulderY + 4 }, { cx + 86, shoulderY + 4 }, 26);
    if (index == 4) {
        for (int side : { -1, 1 }) {
            circlePath(cr, cx + side * 62, shoulderY - 56, 6);
            setColour(cr, palette::gold);
            cairo_fill_preserve(cr);
            setColour(cr, palette::goldDark);
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
        }
    }

    // A pointed collar and the neck, both behind the face.
    cairo_rectangle(cr, chin.x - 9, chin.y - 9, 18, 13);
    setColour(cr, palette::skinShade);
    cairo_fill(cr);
    const int points = 6;
    cairo_move_to(cr, chin.x - 30, shoulderY - 5);
    for (int i = 0; i < points; ++i) {
        const double x0 = chin.x - 30 + 60.0 * i / points;
        const double x1 = chin.x - 30 + 60.0 * (i + 1) / points;
        // The points grow longer towards the middle: the outer two reach 7.25 units below the
        // shoulder line, the middle two 10.25.
        cairo_line_to(cr, (x0 + x1) / 2, shoulderY + 11 - std::abs(i - 2.5) * 1.5);
        cairo_line_to(cr, x1, shoulderY - 5);
    }
    cairo_curve_to(cr, chin.x + 20, shoulderY - 10, chin.x - 20, shoulderY - 10, chin.x - 30, shoulderY - 5);
    cairo_close_path(cr);
    setColour(cr, look.trim);
    cairo_fill_preserve(cr);
    setColour(cr, withAlpha(palette::night, 0.3));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    ear(cr, slot, -1);
    ear(cr, slot, 1);
}

void drawElfHat(Canvas& canvas, int index)
{
    cairo_t* cr = canvas.cr();
    const ElfSlot& slot = elfSlots()[size_t(index)];
    const Outfit look = outfit(index);
    const double depth = clipDepth(slot);
    const Point centre = headPoint(slot, HEAD_WIDTH_UNITS / 2, depth);
    // `headHalfWidthAt` works in pixels of the 400 x 600 head, so units are converted on the way
    // in and back on the way out. For elf 0 a depth of 35.5 units is 184.6 pixels, where the half
    // width is 199 pixels or 38.3 units.
    const double halfWidth = headHalfWidthAt(depth / SLOT_HEAD_SCALE) * SLOT_HEAD_SCALE;
    // Lets the hat be drawn in slot coordinates on a canvas that begins at the hat's corner. The
    // shift is not undone, so anything drawn on this canvas afterwards is in slot coordinates too.
    cairo_translate(cr, -slot.hatX, -slot.hatY);
    // Leaves 10 units beside the tip, enough for the pom-pom, whose radius is at most 7.5.
    const double room = canvas.width() / 2 - 10;
    // Even elves' hats flop to the right, odd ones' to the left. At elf 0's width of 94 the room
    // is 37, so the limit of 22 applies.
    const double lean = (index % 2 == 0 ? 1 : -1) * std::min(room, 22.0);
    // The brim lies 1 unit above the clip line and its puffs reach well to both sides of it, so
    // the cut edge of the head stays covered.
    drawHat(cr, centre.x, centre.y - 1, halfWidth, slot.rotation, 8, lean,
        { look.hat, look.hatDark, look.stripedHat });
}

void drawHappyFace(Canvas& canvas)
{
    cairo_t* cr = canvas.cr();
    // From here on everything, line widths included, is in pixels of the 400 x 600 head. The scale
    // stays on the context after the call.
    cairo_scale(cr, canvas.width() / 400, canvas.height() / 600);
    headOutlinePath(cr);
    const CairoPattern shade(cairo_pattern_create_radial(170, 300, 40, 200, 300, 320));
    cairo_pattern_add_color_stop_rgb(shade.get(), 0, 0.98, 0.84, 0.72);
    cairo_pattern_add_color_stop_rgb(
        shade.get(), 1, palette::skinShade.r, palette::skinShade.g, palette::skinShade.b);
    cairo_set_source(cr, shade.get());
    cairo_fill(cr);
    // Features sit below the hat line, about the upper third of the head.
    for (int side : { -1, 1 }) {
        cairo_save(cr);
        // The circle is built under a stretched scale and becomes an ellipse. Restoring before the
        // fill leaves the path as it is, since cairo does not save paths with its state.
        cairo_translate(cr, 200 + side * 95, 430);
        cairo_scale(cr, 1.3, 1);
        circlePath(cr, 0, 0, 38);
        cairo_restore(cr);
        setColour(cr, withAlpha(palette::cheek, 0.55));
        cairo_fill(cr);
        // An arch with round ends instead of an open eye: both ends are at y 318 and the middle
        // rises to 291.
        cairo_move_to(cr, 200 + side * 120, 318);
        cairo_curve_to(cr, 200 + side * 100, 282, 200 + side * 60, 282, 200 + side * 40, 318);
        setColour(cr, palette::ink);
        cairo_set_line_width(cr, 14);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        cairo_move_to(cr, 200 + side * 125, 255);
        cairo_curve_to(cr, 200 + side * 100, 238, 200 + side * 65, 240, 200 + side * 45, 252);
        setColour(cr, hex(0x8A5A3C));
        cairo_set_line_width(cr, 11);
        cairo_stroke(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, 200, 385);
    cairo_scale(cr, 1, 0.8);
    circlePath(cr, 0, 0, 22);
    cairo_restore(cr);
    setColour(cr, palette::skinShade);
    cairo_fill(cr);
    // The lower lip curves down to about y 521 and the upper one back through 465, which makes an
    // open smile.
    cairo_move_to(cr, 115, 450);
    cairo_curve_to(cr, 140, 545, 260, 545, 285, 450);
    cairo_curve_to(cr, 230, 470, 170, 470, 115, 450);
    cairo_close_path(cr);
    setColour(cr, hex(0x8E2A2A));
    cairo_fill_preserve(cr);
    setColour(cr, palette::ink);
    cairo_set_line_width(cr, 8);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    // The tongue is painted after the mouth's outline and ends at about y 520 in the middle, just
    // above the lower lip.
    cairo_move_to(cr, 150, 505);
    cairo_curve_to(cr, 180, 525, 220, 525, 250, 505);
    cairo_curve_to(cr, 220, 490, 180, 490, 150, 505);
    setColour(cr, palette::redLight);
    cairo_fill(cr);
}

void drawHeadButtonBack(Canvas& canvas)
{
    cairo_t* cr = canvas.cr();
    // The margin is 1 unit at the left, top and right and 2 at the bottom, just enough for the
    // shadow, which is the same card moved 2 down. `drawHeadButtonFront` uses the same card, so
    // the two layers line up.
    const Box card { 1, 1, canvas.width() - 2, canvas.height() - 3 };
    roundedRectPath(cr, { card.x, card.y + 2, card.width, card.height }, 10);
    setColour(cr, withAlpha(palette::night, 0.3));
    cairo_fill(cr);
    roundedRectPath(cr, card, 10);
    setVerticalGradient(cr, card, palette::sky, palette::deepBlue);
    cairo_fill(cr);
    Random random(7);
    for (int i = 0; i < 9; ++i)
        snowflake(cr, random.between(6, card.right() - 6), random.between(30, card.bottom() - 8),
            random.between(2, 4), withAlpha(palette::white, 0.5), 0.8);
    // A drift at the bottom for the head to stand in.
    cairo_move_to(cr, card.x, card.bottom() - 12);
    cairo_curve_to(cr, card.x + 20, card.bottom() - 20, card.right() - 24, card.bottom() - 8, card.right(),
        card.bottom() - 16);
    cairo_line_to(cr, card.right(), card.bottom() - 10);
    // The arcs repeat the card's corner radius of 10, so the snow does not spill past its rounded
    // bottom corners.
    cairo_arc(cr, card.right() - 10, card.bottom() - 10, 10, 0, M_PI / 2);
    cairo_arc(cr, card.x + 10, card.bottom() - 10, 10, M_PI / 2, M_PI);
    cairo_close_path(cr);
    setColour(cr, palette::snow);
    cairo_fill(cr);
}

void drawHeadButtonFront(Canvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const Box card { 1, 1, canvas.width() - 2, canvas.height() - 3 };
    // A frame around the card; inside it stays clear so the head shows.
    roundedRectPath(cr, card, 10);
    // With two nested outlines in one path, the even-odd rule fills just the 3-unit ring between
    // them. The rule is then set back, because it would stay in force for later fills.
    roundedRectPath(cr, card.inset(3), 8);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    setColour(cr, palette::snow);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    roundedRectPath(cr, card, 10);
    setColour(cr, palette::ice);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The head is shown from 34 units down; the hat's brim hides that edge.
    const double headCentre = 8 + 25;
    const double brimY = 34.5;
    // Treats the head as 50 x 75 units with its top at y 12. The brim is 22.5 units down, which is
    // 180 of 600 pixels; the half width there is 198.6 pixels, or 24.8 units.
    const double halfWidth = headHalfWidthAt((brimY - 12) / 75 * 600) * 50 / 400;
    cairo_save(cr);
    roundedRectPath(cr, card, 10);
    // The leftmost puff would reach x 0.2, past the card's edge at 1, so the hat is clipped to the
    // card.
    cairo_clip(cr);
    drawHat(cr, headCentre, brimY, halfWidth, 0, 8, 16, { palette::red, palette::redDark, false });
    cairo_restore(cr);
}

void drawWhiteFrame(Canvas& canvas)
{
    cairo_t* cr = canvas.cr();
    // The 3 units left free below the frame are taken up by its shadow, drawn 3 units lower.
    const Box frame { 2, 2, canvas.width() - 4, canvas.height() - 5 };
    roundedRectPath(cr, { frame.x, frame.y + 3, frame.width, frame.height }, 14);
    setColour(cr, withAlpha(palette::night, 0.35));
    cairo_fill(cr);
    roundedRectPath(cr, frame, 14);
    setColour(cr, palette::white);
    cairo_fill(cr);
    // Candy-stripe border around the photo window.
    cairo_save(cr);
    roundedRectPath(cr, frame.inset(2), 12);
    roundedRectPath(cr, frame.inset(7), 9);
    // The ring between the two outlines, 5 units wide, becomes the clip. The rule is set inside
    // the save, so the restore below resets it along with the clip.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    setColour(cr, palette::white);
    cairo_paint(cr);
    // Each stripe is 7 units wide, repeats every 14 and moves right by the canvas height on its
    // way down. Starting at minus that height is what brings stripes to the lower left corner.
    for (double x = -canvas.height(); x < canvas.width() + canvas.height(); x += 14) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x + 7, 0);
        cairo_line_to(cr, x + 7 + canvas.height(), canvas.height());
        cairo_line_to(cr, x + canvas.height(), canvas.height());
        cairo_close_path(cr);
    }
    setColour(cr, palette::red);
    cairo_fill(cr);
    cairo_restore(cr);
    // Where no photo covers the window, a soft check pattern shows the empty space.
    const Box window { 12, 10.4, canvas.width() - 27, canvas.height() - 26 };
    cairo_save(cr);
    cairo_rectangle(cr, window.x, window.y, window.width, window.height);
    cairo_clip(cr);
    setColour(cr, palette::frost);
    cairo_paint(cr);
    // Squares of 10 units on every other column, shifted by one on odd rows; the clip cuts those
    // at the right and bottom edges.
    for (int row = 0; row * 10 < window.height; ++row)
        for (int column = row % 2; column * 10 < window.width; column += 2)
            cairo_rectangle(cr, window.x + column * 10, window.y + row * 10, 10, 10);
    setColour(cr, withAlpha(palette::white, 0.8));
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawWhiteFrameHat(Canvas& canvas)
{
    // The hat sits where an elf's hat will cut the head: about 29 % down the head hole.
    cairo_t* cr = canvas.cr();
    const double holeTop = 21;
    const double holeHeight = 168;
    const double holeWidth = 112;
    // The hole has the head's proportions (168 / 600 = 112 / 400 = 0.28), so one scale serves both
    // ways. The brim is 48.7 units down, or 174 pixels, where the half width is 197.9 pixels or
    // 55.4 units.
    const double depth = holeHeight * 0.29;
    const double halfWidth = headHalfWidthAt(depth / holeHeight * 600) * holeWidth / 400;
    const double brimY = holeTop + depth;
    // The hat is centred on the canvas and 2 % wider than the head, so the brim overlaps the sides
    // of the hole.
    drawHat(cr, canvas.width() / 2, brimY, halfWidth * 1.02, 0, 12, 44,
        { palette::red, palette::redDark, false });
}

}
