/*
 * Paints buttons, panels, labels, ornaments and icons with cairo, sized mostly as fractions of the
 * canvas or box they are given. The button functions turn a tone into four colours, paint a shared
 * glossy body, then shift and scale the context so that an icon function can draw in its own small
 * unit space. Shapes follow cairo's rhythm: build a path, set a colour, then fill or stroke, which
 * uses the path up. Transforms and clips are undone with save and restore, but colour and line
 * width often stay set afterwards, and some icons rely on that between their own steps.
 */
#include "Art.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

    // The body gradient runs from `light` at the top to `base` at the bottom. `dark` is the rim
    // and also the caption's outline or shadow, and `text` is the caption itself.
    struct ToneSet {
        Rgba light, base, dark, text;
    };

    // Gold and White pair with dark `ink` text because their bodies are pale. pillButton looks at
    // that text colour to decide whether to outline the caption, so changing it here changes more
    // than the letters.
    ToneSet toneSet(Tone tone)
    {
        using namespace palette;
        switch (tone) {
        case Tone::Red:
            return { redLight, red, redDark, white };
        case Tone::Green:
            return { pineLight, pine, pineDark, white };
        case Tone::Blue:
            return { sky, blue, deepBlue, white };
        case Tone::Gold:
            return { hex(0xFFDD7A), gold, goldDark, ink };
        case Tone::Dark:
            return { deepBlue, night, hex(0x071628), white };
        case Tone::Grey:
            return { hex(0xC4CDD6), grey, greyDark, hex(0xF0F3F6) };
        case Tone::White:
            return { white, frost, ice, ink };
        }
        // Reached only by a value outside the enumerators, which is then drawn like White. Having
        // no `default` in the switch lets a compiler warn when a new tone is left out.
        return { white, frost, ice, ink };
    }

    // The shared glossy body of every button: shadow, dark rim, gradient and a soft highlight.
    void glossyBody(cairo_t* cr, Box box, double radius, const ToneSet& tone)
    {
        // The shadow is the same shape 2 units lower, so only a sliver shows beneath the body.
        // Callers must leave that room: pillButton's box ends 3 units above the canvas edge and
        // its shadow 1 unit above.
        roundedRectPath(cr, { box.x, box.y + 2, box.width, box.height }, radius);
        setColour(cr, withAlpha(palette::night, 0.3));
        cairo_fill(cr);
        // The rim is a full dark shape that the inset gradient covers except for a 2-unit border,
        // which keeps the rim wholly inside `box`.
        roundedRectPath(cr, box, radius);
        setColour(cr, tone.dark);
        cairo_fill(cr);
        const Box inner = box.inset(2);
        // The radius shrinks by the same 2 units as the box, so the rim keeps an even width round
        // the corners. The floor of 0 covers nearly square boxes.
        roundedRectPath(cr, inner, std::max(0.0, radius - 2));
        setVerticalGradient(cr, inner, tone.light, tone.base);
        cairo_fill(cr);
        const Box gloss { inner.x + 3, inner.y + 1.5, inner.width - 6, inner.height * 0.45 };
        // The cap at half the height stops the corner arcs from overlapping in this low strip. A
        // pill 40 high with radius 20 has a gloss 16.2 high, so the radius is 8.1 rather than 17.
        roundedRectPath(cr, gloss, std::max(0.0, std::min(radius - 3, gloss.height / 2)));
        setVerticalGradient(cr, gloss, withAlpha(palette::white, 0.45), withAlpha(palette::white, 0.05));
        cairo_fill(cr);
    }

    // Strokes and uses up the current path. The width is in the caller's units, so under a
    // button's scale it grows with the icon. White stays set as the colour, which iconQuestion
    // uses for its dot.
    void strokeWhite(cairo_t* cr, double width)
    {
        setColour(cr, palette::white);
        cairo_set_line_width(cr, width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }

}

Rgba toneColour(Tone tone) { return toneSet(tone).base; }

// All six arms go into one path that is stroked once, so a translucent colour, as appIcon passes,
// does not build up where the arms meet.
void snowflake(cairo_t* cr, double cx, double cy, double radius, Rgba colour, double lineWidth)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    for (int arm = 0; arm < 6; ++arm) {
        // Each arm starts again from the unrotated frame. Without this pair the turns would add up
        // to 0, 60, 180 degrees and so on. Points already in the path keep their place after the
        // restore.
        cairo_save(cr);
        cairo_rotate(cr, arm * M_PI / 3);
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, 0, -radius);
        // Two barbs fork from 55% of the way out. With radius 10 they run from (0, -5.5) to (-2.8,
        // -8) and (2.8, -8).
        cairo_move_to(cr, 0, -radius * 0.55);
        cairo_line_to(cr, -radius * 0.28, -radius * 0.8);
        cairo_move_to(cr, 0, -radius * 0.55);
        cairo_line_to(cr, radius * 0.28, -radius * 0.8);
        cairo_restore(cr);
    }
    setColour(cr, colour);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// `baseY` is the foot of the trunk, and y grows downwards, so heights are subtracted from it.
// Tiers are painted from the lowest up, each overlapping the one below.
void pineTree(cairo_t* cr, double cx, double baseY, double width, double height, Rgba colour, bool snowy)
{
    const double trunk = width * 0.12;
    cairo_rectangle(cr, cx - trunk / 2, baseY - height * 0.12, trunk, height * 0.12);
    setColour(cr, mix(hex(0x5B3A1E), colour, 0.3));
    cairo_fill(cr);
    const int tiers = 3;
    for (int tier = 0; tier < tiers; ++tier) {
        // The cast keeps the fraction; integer division would give 0 for each tier. For a height
        // of 100 the tiers span 10 to 55, 19.3 to 60 and 28.7 to 95 above the base, the last one
        // stretched by the extra 30 to form the tip.
        const double t = double(tier) / tiers;
        const double tierBottom = baseY - height * (0.1 + 0.28 * t);
        const double tierTop = baseY - height * (0.55 + 0.15 * t) - (tier == tiers - 1 ? height * 0.3 : 0);
        const double half = width / 2 * (1 - 0.28 * t);
        cairo_move_to(cr, cx - half, tierBottom);
        cairo_curve_to(
            cr, cx - half * 0.4, tierBottom - height * 0.04, cx, tierBottom - height * 0.02, cx, tierBottom);
        cairo_curve_to(cr, cx, tierBottom - height * 0.02, cx + half * 0.4, tierBottom - height * 0.04,
            cx + half, tierBottom);
        cairo_line_to(cr, cx, tierTop);
        cairo_close_path(cr);
        setColour(cr, colour);
        cairo_fill(cr);
        if (snowy) {
            // The tier's sides are straight, so 35% of the way down its half width is 35% of
            // `half`. This factor and the one for `snowHalf` must match, or the snow would leave
            // the tier's edge.
            const double snowY = tierTop + (tierBottom - tierTop) * 0.35;
            const double snowHalf = half * 0.35;
            cairo_move_to(cr, cx, tierTop);
            cairo_line_to(cr, cx + snowHalf, snowY);
            cairo_curve_to(cr, cx + snowHalf * 0.5, snowY + height * 0.03, cx - snowHalf * 0.3,
                snowY - height * 0.01, cx - snowHalf, snowY + height * 0.015);
            cairo_close_path(cr);
            setColour(cr, withAlpha(palette::snow, 0.9));
            cairo_fill(cr);
        }
    }
}

// (cx, cy) is the point where the two leaves meet, and `turn` is in radians, clockwise when
// positive.
void hollySprig(cairo_t* cr, double cx, double cy, double size, double turn)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, turn);
    for (int side : { -1, 1 }) {
        cairo_save(cr);
        // Mirroring comes before the tilt so that both leaves point up and outwards. In the other
        // order the left leaf would tip downwards.
        cairo_scale(cr, side, 1);
        cairo_rotate(cr, -0.35);
        // A holly leaf: a pointed oval with three notches a side.
        cairo_move_to(cr, 0, 0);
        const double length = size;
        const double half = size * 0.28;
        // The upper edge runs from stem to tip in four curves. With size 16 they end at x = 4, 8
        // and 12, 3.36 above the midline, and then at the tip (16, 0).
        for (int i = 1; i <= 4; ++i) {
            const double x = length * i / 4;
            cairo_curve_to(cr, x - length / 8, -half * (i == 4 ? 0.3 : 1.1), x - length / 16, -half * 0.6, x,
                i == 4 ? 0 : -half * 0.75);
        }
        // The lower edge runs back from tip to stem, so the control points now lie to the right of
        // each end point.
        for (int i = 3; i >= 0; --i) {
            const double x = length * i / 4;
            cairo_curve_to(
                cr, x + length / 8, half * 1.1, x + length / 16, half * 0.6, x, i == 0 ? 0 : half * 0.75);
        }
        cairo_close_path(cr);
        setColour(cr, palette::pine);
        // Keeps the path for the outline stroke below; a plain fill would clear it.
        cairo_fill_preserve(cr);
        setColour(cr, palette::pineDark);
        cairo_set_line_width(cr, size * 0.05);
        cairo_stroke(cr);
        cairo_move_to(cr, size * 0.1, 0);
        cairo_line_to(cr, size * 0.85, 0);
        setColour(cr, palette::pineLight);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    // The berries come after the leaves so that they cover the joint. They follow the sprig's turn
    // but not the mirroring, so each highlight sits to the upper left of its berry.
    const double berry = size * 0.17;
    const double berries[3][2] = { { -0.16, -0.05 }, { 0.16, -0.05 }, { 0, 0.15 } };
    for (const auto& b : berries) {
        circlePath(cr, b[0] * size, b[1] * size, berry);
        setColour(cr, palette::red);
        cairo_fill_preserve(cr);
        setColour(cr, palette::redDark);
        cairo_set_line_width(cr, size * 0.04);
        cairo_stroke(cr);
        circlePath(cr, b[0] * size - berry * 0.3, b[1] * size - berry * 0.35, berry * 0.3);
        setColour(cr, withAlpha(palette::white, 0.7));
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Only the box's top edge matters, and its height is ignored. `depth` must be above zero because
// it divides the width. There is about one bump per 2.2 depths and at least three: width 300 and
// depth 12 give 11. The snow can hang lower than `depth`, up to about 1.35 times it.
void snowCap(cairo_t* cr, Box box, double depth, uint32_t seed)
{
    // A wavy drift along the top edge of `box`, with a faint blue shade under it.
    const int bumps = std::max(3, int(box.width / (depth * 2.2)));
    // Leaves a closed outline as the current path for the caller to fill. `dy` lowers just the
    // wavy edge, while the top stays on the box.
    auto drift = [&](double dy) {
        // Drops any path still pending, which would otherwise be filled along with the snow.
        cairo_new_path(cr);
        cairo_move_to(cr, box.x, box.y);
        // Seeding afresh in each call gives both passes the same waves, so the shade follows the
        // snow exactly. One generator shared by the two would give them different edges.
        Random local(seed);
        const double step = box.width / bumps;
        double x = box.x;
        double y = box.y + depth * 0.5;
        cairo_line_to(cr, box.x, y + dy);
        for (int i = 0; i < bumps; ++i) {
            // The sag is drawn before the next height. Swapping the two draws would change the
            // drift for a given seed.
            const double sag = depth * local.between(0.55, 1.0);
            const double nextX = x + step;
            const double nextY = box.y + depth * local.between(0.3, 0.6);
            cairo_curve_to(
                cr, x + step * 0.3, y + sag + dy, x + step * 0.7, nextY + sag + dy, nextX, nextY + dy);
            x = nextX;
            y = nextY;
        }
        cairo_line_to(cr, box.right(), box.y);
        cairo_close_path(cr);
    };
    // The shade goes first, 18% of the depth lower, and the snow then covers all but a thin strip
    // of it.
    drift(depth * 0.18);
    setColour(cr, withAlpha(palette::ice, 0.8));
    cairo_fill(cr);
    drift(0);
    setColour(cr, palette::snow);
    cairo_fill(cr);
}

// The lid starts 15% down and overlaps the body, which starts at 25%. It sticks out 5% of the
// width on each side, so the drawing is wider than `box`.
void giftBox(cairo_t* cr, Box box, Rgba paper, Rgba ribbon)
{
    const Box body { box.x, box.y + box.height * 0.25, box.width, box.height * 0.75 };
    fillRoundedRect(cr, body, box.width * 0.06, paper);
    const Box lid { box.x - box.width * 0.05, box.y + box.height * 0.15, box.width * 1.1, box.height * 0.18 };
    fillRoundedRect(cr, lid, box.width * 0.05, mix(paper, palette::white, 0.15));
    // Painted after the lid and body so that one band crosses both.
    cairo_rectangle(cr, box.centerX() - box.width * 0.08, lid.y, box.width * 0.16, box.bottom() - lid.y);
    setColour(cr, ribbon);
    cairo_fill(cr);
    for (int side : { -1, 1 }) {
        cairo_save(cr);
        cairo_translate(cr, box.centerX(), lid.y);
        // Mirrors one loop into the two halves of the bow. The loop rises about 12% of the box
        // height, within the 15% left above the lid.
        cairo_scale(cr, side, 1);
        cairo_move_to(cr, 0, 0);
        cairo_curve_to(cr, box.width * 0.1, -box.height * 0.2, box.width * 0.38, -box.height * 0.12,
            box.width * 0.18, 0);
        cairo_close_path(cr);
        setColour(cr, ribbon);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

// Only adds to the current path. The caller sets the transform beforehand and fills or strokes
// afterwards, as iconElfHead does.
void headOutlinePath(cairo_t* cr)
{
    // Start, control and end of each curve; cairo wants cubics, so each quadratic is raised.
    static const double curves[6][6] = {
        { 200, 0, 410, 13, 400, 238 },
        { 400, 238, 388.5, 362.5, 387, 385 },
        { 387, 385, 362.5, 599.5, 200, 600 },
        { 200, 600, 36, 599.5, 12, 385 },
        { 12, 385, 12, 362.5, 0, 238 },
        { 0, 238, -10, 13, 200, 0 },
    };
    cairo_new_sub_path(cr);
    cairo_move_to(cr, 200, 0);
    for (const auto& c : curves) {
        // Each cubic control lies two thirds of the way from an end point to the quadratic's
        // control, which reproduces the curve exactly. The first curve gets (340, 8.67) and
        // (406.67, 88). Writing `2.0` matters, since `2 / 3` in integers is 0.
        cairo_curve_to(cr, c[0] + 2.0 / 3 * (c[2] - c[0]), c[1] + 2.0 / 3 * (c[3] - c[1]),
            c[4] + 2.0 / 3 * (c[2] - c[4]), c[5] + 2.0 / 3 * (c[3] - c[5]), c[4], c[5]);
    }
    cairo_close_path(cr);
}

// Paints from back to front: shadow, border, white face, thin inner line, snow, holly. The 4-unit
// inset leaves room for the shadow, which falls 3 units lower.
void panel(Canvas& canvas, Rgba border, bool holly)
{
    cairo_t* cr = canvas.cr();
    const Box outer = canvas.bounds().inset(4);
    // Corners are a quarter of the height up to 18. A canvas 48 high gives an outer box of 40 and
    // a radius of 10; the cap applies from an outer height of 72.
    const double radius = std::min(18.0, outer.height / 4);
    roundedRectPath(cr, { outer.x, outer.y + 3, outer.width, outer.height }, radius);
    setColour(cr, withAlpha(palette::night, 0.35));
    cairo_fill(cr);
    roundedRectPath(cr, outer, radius);
    setColour(cr, border);
    cairo_fill(cr);
    const Box inner = outer.inset(3);
    roundedRectPath(cr, inner, radius - 3);
    setVerticalGradient(cr, inner, palette::white, hex(0xEAF4FC));
    cairo_fill(cr);
    roundedRectPath(cr, inner.inset(4), radius - 6);
    setColour(cr, withAlpha(palette::ice, 0.6));
    cairo_set_line_width(cr, 1);
    // Clears any dash pattern left on the context, so the line is solid.
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
    // The snow drift hangs over the top edge, inside the rounded corners.
    cairo_save(cr);
    // A cairo clip can only be narrowed, so the surrounding save and restore are what lift it
    // again.
    roundedRectPath(cr, outer, radius);
    cairo_clip(cr);
    // The seed is the width, so panels of equal width get the same drift on each run. The depth
    // reaches its limit of 12 at an outer height of 150.
    snowCap(
        cr, { outer.x, outer.y, outer.width, 0 }, std::min(12.0, outer.height * 0.08), uint32_t(outer.width));
    cairo_restore(cr);
    // Drawn after the restore, so the leaves may hang over the panel's corner without being
    // clipped.
    if (holly) hollySprig(cr, outer.x + 18, outer.y + 12, std::min(16.0, outer.height * 0.12), -0.3);
}

void pillButton(Canvas& canvas, Tone tone, std::string_view caption, Face face)
{
    cairo_t* cr = canvas.cr();
    const ToneSet set = toneSet(tone);
    const Box box { 1, 1, canvas.width() - 2, canvas.height() - 4 };
    // A radius of half the height turns the ends into half circles.
    glossyBody(cr, box, box.height / 2, set);
    if (caption.empty()) return;
    TextStyle style;
    style.face = face;
    style.size = box.height * (face == Face::Display ? 0.62 : 0.5);
    style.colour = set.text;
    // The red channel stands in for brightness. White text passes the test and gets an outline and
    // shadow; `ink`, with red 0x16, does not, so Gold and White buttons have plain captions. On a
    // canvas 64 high the body is 60, the display text 37.2, the outline 2.1 and the shadow 2.4.
    style.outline = set.text.r > 0.5 ? box.height * 0.035 : 0;
    style.outlineColour = set.dark;
    style.shadow = set.text.r > 0.5 ? box.height * 0.04 : 0;
    style.shadowColour = withAlpha(set.dark, 0.6);
    // Keeps the caption 0.4 of the height away from each side, clear of most of the rounded ends.
    drawTextInBox(
        cr, caption, { box.x + box.height * 0.4, box.y, box.width - box.height * 0.8, box.height }, style);
}

// `icon` is called without a check, so it must not be null.
void roundButton(Canvas& canvas, Tone tone, void (*icon)(cairo_t*))
{
    cairo_t* cr = canvas.cr();
    const ToneSet set = toneSet(tone);
    // The extra 2 taken from the height is for the shadow. A 64 by 64 canvas gives a disc of 60 at
    // (2, 1), whose shadow ends at 63. A taller canvas leaves the disc at the top, while a wider
    // one centres it.
    const double size = std::min(canvas.width(), canvas.height() - 2) - 2;
    const Box box { (canvas.width() - size) / 2, 1, size, size };
    glossyBody(cr, box, size / 2, set);
    cairo_save(cr);
    cairo_translate(cr, box.centerX(), box.centerY());
    // One icon unit becomes 0.3 of the disc, so a disc of 60 holds an icon about 36 across.
    cairo_scale(cr, size * 0.3, size * 0.3);
    icon(cr);
    cairo_restore(cr);
}

// The icon's inset takes 10% to 60% of the tile's height and the caption 63% to 97%, so the two do
// not meet. `icon` must not be null.
void tileButton(Canvas& canvas, Tone tone, void (*icon)(cairo_t*), std::string_view caption)
{
    cairo_t* cr = canvas.cr();
    const ToneSet set = toneSet(tone);
    const Box box { 2, 1, canvas.width() - 4, canvas.height() - 4 };
    glossyBody(cr, box, 16, set);
    // A frosted inset behind the icon makes the tiles read as one family.
    const Box well { box.x + box.width * 0.2, box.y + box.height * 0.1, box.width * 0.6, box.height * 0.5 };
    roundedRectPath(cr, well, 10);
    setColour(cr, withAlpha(palette::white, 0.18));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, well.centerX(), well.centerY());
    // Both axes use the inset's height, so the icon keeps its proportions whatever the tile's
    // width.
    cairo_scale(cr, well.height * 0.36, well.height * 0.36);
    icon(cr);
    cairo_restore(cr);
    TextStyle style;
    style.face = Face::Rounded;
    style.size = box.height * 0.15;
    style.colour = set.text;
    style.shadow = 0.8;
    style.shadowColour = withAlpha(set.dark, 0.8);
    style.lineHeight = 1.05;
    drawTextInBox(
        cr, caption, { box.x + 4, box.y + box.height * 0.63, box.width - 8, box.height * 0.34 }, style);
}

void sceneLabel(Canvas& canvas, std::string_view text, Rgba outline)
{
    TextStyle style;
    style.face = Face::Display;
    style.size = canvas.height() * 0.78;
    style.colour = palette::white;
    // The floors here and on the shadow take over below a canvas height of 20, where the fractions
    // would make the edges too thin to set the text off from the scene.
    style.outline = std::max(1.2, canvas.height() * 0.06);
    style.outlineColour = outline;
    style.shadow = std::max(1.0, canvas.height() * 0.05);
    style.shadowColour = withAlpha(palette::night, 0.45);
    style.lineHeight = 1.0;
    drawTextInBox(canvas.cr(), text, canvas.bounds(), style);
}

// Sets no outline or shadow, so those keep the defaults of TextStyle. The display face gets
// tighter lines than the others.
void panelLabel(Canvas& canvas, std::string_view text, Rgba colour, Face face, Align align)
{
    TextStyle style;
    style.face = face;
    style.size = canvas.height() * 0.8;
    style.colour = colour;
    style.lineHeight = face == Face::Display ? 1.0 : 1.2;
    drawTextInBox(canvas.cr(), text, canvas.bounds().inset(1), style, align);
}

void iconCross(cairo_t* cr)
{
    cairo_move_to(cr, -0.8, -0.8);
    cairo_line_to(cr, 0.8, 0.8);
    cairo_move_to(cr, 0.8, -0.8);
    cairo_line_to(cr, -0.8, 0.8);
    strokeWhite(cr, 0.42);
}

void iconQuestion(cairo_t* cr)
{
    cairo_move_to(cr, -0.6, -0.5);
    cairo_curve_to(cr, -0.6, -1.25, 0.7, -1.25, 0.7, -0.5);
    cairo_curve_to(cr, 0.7, 0.0, 0.0, -0.05, 0.0, 0.45);
    strokeWhite(cr, 0.36);
    // The dot has no colour of its own and relies on the white left by strokeWhite.
    circlePath(cr, 0, 0.95, 0.22);
    cairo_fill(cr);
}

void iconArrowBack(cairo_t* cr)
{
    cairo_move_to(cr, 0.9, 0);
    // The shaft stops at -0.7, short of the tip at -0.8, so its round cap stays within the
    // arrowhead.
    cairo_line_to(cr, -0.7, 0);
    cairo_move_to(cr, -0.05, -0.7);
    cairo_line_to(cr, -0.8, 0);
    cairo_line_to(cr, -0.05, 0.7);
    strokeWhite(cr, 0.38);
}

void iconHome(cairo_t* cr)
{
    cairo_move_to(cr, -0.95, 0.05);
    cairo_line_to(cr, 0, -0.85);
    cairo_line_to(cr, 0.95, 0.05);
    // The roof must be stroked before the walls are begun, or it would join their path and be
    // filled with them.
    strokeWhite(cr, 0.28);
    cairo_move_to(cr, -0.62, -0.1);
    cairo_line_to(cr, -0.62, 0.85);
    cairo_line_to(cr, -0.18, 0.85);
    // The outline steps inwards here to leave the doorway open, so the button's colour shows
    // through.
    cairo_line_to(cr, -0.18, 0.3);
    cairo_line_to(cr, 0.18, 0.3);
    cairo_line_to(cr, 0.18, 0.85);
    cairo_line_to(cr, 0.62, 0.85);
    cairo_line_to(cr, 0.62, -0.1);
    cairo_line_to(cr, 0, -0.65);
    cairo_close_path(cr);
    setColour(cr, palette::white);
    cairo_fill(cr);
}

void iconPlay(cairo_t* cr)
{
    cairo_move_to(cr, -0.5, -0.85);
    cairo_line_to(cr, 0.85, 0);
    cairo_line_to(cr, -0.5, 0.85);
    cairo_close_path(cr);
    setColour(cr, palette::white);
    cairo_set_line_width(cr, 0.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Filling and then stroking the same path rounds the corners and grows the triangle by 0.1 all
    // round.
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

void iconPause(cairo_t* cr)
{
    roundedRectPath(cr, { -0.7, -0.8, 0.5, 1.6 }, 0.12);
    roundedRectPath(cr, { 0.2, -0.8, 0.5, 1.6 }, 0.12);
    setColour(cr, palette::white);
    cairo_fill(cr);
}

void iconEnvelope(cairo_t* cr)
{
    roundedRectPath(cr, { -0.95, -0.62, 1.9, 1.24 }, 0.15);
    setColour(cr, palette::white);
    cairo_fill(cr);
    cairo_move_to(cr, -0.85, -0.5);
    cairo_line_to(cr, 0, 0.15);
    cairo_line_to(cr, 0.85, -0.5);
    setColour(cr, palette::greyDark);
    cairo_set_line_width(cr, 0.14);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void iconSpeech(cairo_t* cr)
{
    // A speech bubble with a heart: "tell your friends".
    cairo_save(cr);
    // The squash applies only while the circle is added, giving an ellipse 0.95 by 0.76 centred at
    // y = -0.12. It is undone before the tail, whose points are in plain icon units.
    cairo_scale(cr, 1, 0.8);
    circlePath(cr, 0, -0.15, 0.95);
    cairo_restore(cr);
    cairo_move_to(cr, -0.55, 0.45);
    cairo_line_to(cr, -0.8, 0.95);
    cairo_line_to(cr, -0.1, 0.6);
    cairo_close_path(cr);
    setColour(cr, palette::white);
    cairo_fill(cr);
    cairo_move_to(cr, 0, 0.3);
    cairo_curve_to(cr, -0.75, -0.2, -0.35, -0.85, 0, -0.4);
    cairo_curve_to(cr, 0.35, -0.85, 0.75, -0.2, 0, 0.3);
    setColour(cr, palette::red);
    cairo_fill(cr);
}

void iconCamera(cairo_t* cr)
{
    roundedRectPath(cr, { -0.95, -0.5, 1.9, 1.3 }, 0.2);
    roundedRectPath(cr, { -0.4, -0.8, 0.8, 0.4 }, 0.1);
    setColour(cr, palette::white);
    cairo_fill(cr);
    // The lens is built from discs of shrinking size, so the dark one must come before the pale
    // one.
    circlePath(cr, 0, 0.15, 0.45);
    setColour(cr, palette::greyDark);
    cairo_fill(cr);
    circlePath(cr, 0, 0.15, 0.27);
    setColour(cr, palette::ice);
    cairo_fill(cr);
    circlePath(cr, 0.6, -0.28, 0.1);
    setColour(cr, palette::gold);
    cairo_fill(cr);
}

void iconPhotos(cairo_t* cr)
{
    cairo_save(cr);
    // Only the rear photo is tilted; the restore puts the front one upright on top of it.
    cairo_rotate(cr, -0.2);
    roundedRectPath(cr, { -0.9, -0.75, 1.5, 1.25 }, 0.1);
    setColour(cr, withAlpha(palette::white, 0.6));
    cairo_fill(cr);
    cairo_restore(cr);
    roundedRectPath(cr, { -0.65, -0.55, 1.6, 1.35 }, 0.1);
    setColour(cr, palette::white);
    cairo_fill(cr);
    // Leaves an even white frame of 0.13 on all four sides. The hills below stand on this
    // rectangle's bottom edge, y = 0.67, so the two must move together.
    cairo_rectangle(cr, -0.52, -0.42, 1.34, 1.09);
    setColour(cr, palette::sky);
    cairo_fill(cr);
    cairo_move_to(cr, -0.52, 0.67);
    cairo_line_to(cr, -0.1, 0.05);
    cairo_line_to(cr, 0.2, 0.4);
    cairo_line_to(cr, 0.45, 0.15);
    cairo_line_to(cr, 0.82, 0.67);
    cairo_close_path(cr);
    setColour(cr, palette::snow);
    cairo_fill(cr);
    circlePath(cr, 0.5, -0.15, 0.14);
    setColour(cr, palette::gold);
    cairo_fill(cr);
}

void iconElfHead(cairo_t* cr)
{
    // A face under a pointed hat: the saved heads.
    cairo_save(cr);
    // The transforms act on the outline in reverse order: its centre (200, 300) moves to the
    // origin, it shrinks to 1.32 by 1.98, then drops by 0.3. The face spans y from -0.69 to 1.29,
    // so the chin goes below the usual unit box.
    cairo_translate(cr, 0, 0.3);
    cairo_scale(cr, 0.0033, 0.0033);
    cairo_translate(cr, -200, -300);
    headOutlinePath(cr);
    cairo_restore(cr);
    setColour(cr, palette::skin);
    cairo_fill(cr);
    cairo_move_to(cr, -0.7, -0.35);
    cairo_curve_to(cr, -0.4, -1.2, 0.5, -1.3, 0.95, -0.95);
    cairo_curve_to(cr, 0.5, -0.8, 0.6, -0.5, 0.7, -0.35);
    cairo_close_path(cr);
    setColour(cr, palette::red);
    cairo_fill(cr);
    roundedRectPath(cr, { -0.8, -0.45, 1.6, 0.28 }, 0.14);
    setColour(cr, palette::white);
    cairo_fill(cr);
    // The bobble is filled with the white still set from the hat's brim.
    circlePath(cr, 0.98, -0.95, 0.16);
    cairo_fill(cr);
    for (int side : { -1, 1 }) {
        circlePath(cr, side * 0.25, 0.15, 0.08);
        setColour(cr, palette::ink);
        cairo_fill(cr);
    }
    // The mouth is stroked in the `ink` left by the eye loop.
    cairo_move_to(cr, -0.25, 0.45);
    cairo_curve_to(cr, -0.1, 0.65, 0.1, 0.65, 0.25, 0.45);
    cairo_set_line_width(cr, 0.09);
    cairo_stroke(cr);
}

void iconSwitchCamera(cairo_t* cr)
{
    // With y pointing down this is the upper arc, from 198 to 342 degrees. It is stroked before
    // the lower one is added because cairo_arc would otherwise draw a line joining the two.
    cairo_arc(cr, 0, 0, 0.7, M_PI * 1.1, M_PI * 1.9);
    strokeWhite(cr, 0.22);
    cairo_arc(cr, 0, 0, 0.7, M_PI * 0.1, M_PI * 0.9);
    strokeWhite(cr, 0.22);
    // The arrowheads sit where the arcs end, at about (0.67, -0.22) and (-0.67, 0.22).
    const double tips[2][2] = { { 0.7 * std::cos(M_PI * 1.9), 0.7 * std::sin(M_PI * 1.9) },
        { 0.7 * std::cos(M_PI * 0.9), 0.7 * std::sin(M_PI * 0.9) } };
    for (int i = 0; i < 2; ++i) {
        // The second arrowhead is the first turned by half a circle, so flipping the sign of each
        // offset is enough.
        const double s = i == 0 ? 1 : -1;
        cairo_move_to(cr, tips[i][0] + 0.3 * s, tips[i][1] - 0.05 * s);
        cairo_line_to(cr, tips[i][0] - 0.05 * s, tips[i][1] + 0.35 * s);
        cairo_line_to(cr, tips[i][0] - 0.3 * s, tips[i][1] - 0.15 * s);
        cairo_close_path(cr);
        setColour(cr, palette::white);
        cairo_fill(cr);
    }
}

void iconPlus(cairo_t* cr)
{
    cairo_move_to(cr, -0.75, 0);
    cairo_line_to(cr, 0.75, 0);
    cairo_move_to(cr, 0, -0.75);
    cairo_line_to(cr, 0, 0.75);
    strokeWhite(cr, 0.4);
}

}

namespace assetgen {

// Sizes are fractions of the shorter side, so the picture scales as a whole. On an oblong canvas
// it stays in the top left corner.
void appIcon(Canvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double size = std::min(canvas.width(), canvas.height());
    const Box tile { size * 0.04, size * 0.04, size * 0.92, size * 0.92 };
    roundedRectPath(cr, tile, size * 0.2);
    setVerticalGradient(cr, tile, palette::pineLight, palette::pineDark);
    cairo_fill(cr);
    snowflake(cr, size * 0.24, size * 0.26, size * 0.12, withAlpha(palette::white, 0.55), size * 0.025);
    snowflake(cr, size * 0.8, size * 0.74, size * 0.09, withAlpha(palette::white, 0.45), size * 0.02);
    cairo_save(cr);
    // The centre is below the middle to make room for the hat. With 0.3 of the size per icon unit,
    // the chin lands at about 0.95, just inside the tile's edge at 0.96.
    cairo_translate(cr, size * 0.5, size * 0.56);
    cairo_scale(cr, size * 0.3, size * 0.3);
    iconElfHead(cr);
    cairo_restore(cr);
}

}
