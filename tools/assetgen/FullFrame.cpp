/*
 * Paints the full-screen pictures and the progress-bar atlas with cairo. The three full-frame
 * drawers save the context, call toArtPixels and then work in 1400 x 1000 art pixels, so their
 * numbers hold at whatever size the canvas has; the atlas does the same with its own 492 x 60
 * units. Paint order is depth: what comes later covers what came before. Scattered details draw
 * their places from a Random that several loops or helpers use in turn, so an extra draw in one
 * shifts what the later ones get.
 */
#include "FullFrame.h"

#include "Art.h"
#include "CairoHandles.h"

#include <cmath>

namespace assetgen {

namespace {

    // Scales the two axes independently, so a canvas that is not 7 : 5 stretches the art and does
    // not crop it. The scale multiplies into the current matrix, so callers save first.
    void toArtPixels(Canvas& canvas)
    {
        cairo_scale(canvas.cr(), canvas.width() / ART_WIDTH, canvas.height() / ART_HEIGHT);
    }

    // Fills one range of hills from its ridge to the bottom edge. The ridge starts at baseY and
    // runs through seven curves, each 200 art pixels wide and starting where the last one ended;
    // phase shifts the sines so that two ranges differ in outline.
    void hills(cairo_t* cr, double baseY, double amplitude, double phase, Rgba top, Rgba bottom)
    {
        cairo_move_to(cr, 0, ART_HEIGHT);
        cairo_line_to(cr, 0, baseY);
        const int steps = 7;
        for (int i = 0; i < steps; ++i) {
            const double x0 = ART_WIDTH * i / steps;
            const double x1 = ART_WIDTH * (i + 1) / steps;
            // Control points rise at most 1.8 amplitudes above baseY. For 700 and 35 the ridge
            // stays below y = 637, clear of the stars, which end near 622.
            const double y1 = baseY + amplitude * std::sin(phase + i * 1.7);
            cairo_curve_to(cr, x0 + (x1 - x0) * 0.4,
                baseY - amplitude * 0.8 + amplitude * std::cos(phase + i), x0 + (x1 - x0) * 0.6,
                y1 - amplitude * 0.5, x1, y1);
        }
        cairo_line_to(cr, ART_WIDTH, ART_HEIGHT);
        cairo_close_path(cr);
        setVerticalGradient(
            cr, { 0, baseY - amplitude, ART_WIDTH, ART_HEIGHT - baseY + amplitude }, top, bottom);
        cairo_fill(cr);
    }

    // Draws one straight side: two passes of needles, then the bulbs over them. A side 1070 long
    // gets int(1070 / 3) = 356 needles per pass, and the second pass is shorter so that the dark
    // needles show beyond the light ones.
    void garlandSide(cairo_t* cr, double x0, double y0, double x1, double y1, Random& random)
    {
        // Needles: short strokes fanning around the line, dark under light.
        const double length = std::hypot(x1 - x0, y1 - y0);
        const int count = int(length / 3);
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < count; ++i) {
                const double t = (i + random.next()) / count;
                const double x = x0 + (x1 - x0) * t;
                const double y = y0 + (y1 - y0) * t;
                const double angle = random.between(0, 2 * M_PI);
                const double reach = random.between(14, 30) * (pass == 0 ? 1.0 : 0.75);
                cairo_move_to(cr, x, y);
                cairo_line_to(cr, x + reach * std::cos(angle), y + reach * std::sin(angle));
            }
            setColour(cr, pass == 0 ? palette::pineDark : palette::pine);
            cairo_set_line_width(cr, pass == 0 ? 5 : 3.5);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }
        // A string of lights along the garland.
        const Rgba bulbs[]
            = { palette::red, palette::gold, palette::sky, palette::pineLight, palette::redLight };
        const int lights = int(length / 70);
        for (int i = 0; i <= lights; ++i) {
            // The half steps keep bulbs off the ends, where the bows sit. A side of 1070 gives
            // lights = 15, so 16 bulbs, the first at 1/32 of the way.
            const double t = (i + 0.5) / (lights + 1);
            const double x = x0 + (x1 - x0) * t;
            const double y = y0 + (y1 - y0) * t;
            // The start corner shifts the colour cycle: (165, 137) sums to 302, and 302 % 5 = 2,
            // so that side begins with sky. The sum must not be negative, or the index would be
            // too.
            const Rgba colour = bulbs[(i + int(x0 + y0)) % 5];
            const CairoPattern glow(cairo_pattern_create_radial(x, y, 2, x, y, 22));
            cairo_pattern_add_color_stop_rgba(glow.get(), 0, colour.r, colour.g, colour.b, 0.6);
            cairo_pattern_add_color_stop_rgba(glow.get(), 1, colour.r, colour.g, colour.b, 0);
            cairo_set_source(cr, glow.get());
            circlePath(cr, x, y, 22);
            cairo_fill(cr);
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, 1, 1.35);
            circlePath(cr, 0, 0, 7);
            // The restore may come before the fill because cairo keeps the path outside the saved
            // state: its points are already stretched into an oval.
            cairo_restore(cr);
            setColour(cr, colour);
            cairo_fill(cr);
            circlePath(cr, x - 2, y - 3, 2.2);
            setColour(cr, withAlpha(palette::white, 0.8));
            cairo_fill(cr);
        }
    }

    // Mirrors one half through side: a curve that leaves the centre and returns to it makes a
    // loop, and a thin triangle makes a tail. The path is kept after the fill so the outline
    // follows the same edges, and the knot goes on last to cover the point where they meet.
    void bow(cairo_t* cr, double cx, double cy, double size)
    {
        for (int side : { -1, 1 }) {
            cairo_move_to(cr, cx, cy);
            cairo_curve_to(
                cr, cx + side * size * 1.2, cy - size * 0.9, cx + side * size * 1.3, cy + size * 0.7, cx, cy);
            cairo_move_to(cr, cx, cy);
            cairo_line_to(cr, cx + side * size * 0.7, cy + size * 1.3);
            cairo_line_to(cr, cx + side * size * 0.35, cy + size * 1.2);
            cairo_close_path(cr);
        }
        setColour(cr, palette::red);
        cairo_fill_preserve(cr);
        setColour(cr, palette::redDark);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        circlePath(cr, cx, cy, size * 0.22);
        setColour(cr, palette::redDark);
        cairo_fill(cr);
    }

}

void drawBackground(Canvas& canvas)
{
    cairo_t* cr = canvas.cr();
    cairo_save(cr);
    toArtPixels(canvas);
    const CairoPattern sky(cairo_pattern_create_linear(0, 0, 0, ART_HEIGHT));
    cairo_pattern_add_color_stop_rgb(sky.get(), 0, palette::night.r, palette::night.g, palette::night.b);
    cairo_pattern_add_color_stop_rgb(
        sky.get(), 0.55, palette::deepBlue.r, palette::deepBlue.g, palette::deepBlue.b);
    cairo_pattern_add_color_stop_rgb(sky.get(), 0.8, 0.36, 0.6, 0.84);
    cairo_set_source(cr, sky.get());
    cairo_paint(cr);

    // Soft northern lights across the top.
    for (int band = 0; band < 3; ++band) {
        // The bands lie at 150, 220 and 290, with peak alphas of 0.10, 0.075 and 0.05. Each curve
        // starts and ends 50 art pixels outside the canvas, so its cut ends do not show.
        const double y = 150 + band * 70;
        cairo_move_to(cr, -50, y + 60);
        cairo_curve_to(cr, 350, y - 90, 800, y + 120, 1450, y - 30);
        const CairoPattern light(cairo_pattern_create_linear(0, y - 60, 0, y + 80));
        cairo_pattern_add_color_stop_rgba(light.get(), 0, 0.3, 0.9, 0.7, 0);
        cairo_pattern_add_color_stop_rgba(light.get(), 0.5, 0.3, 0.9, 0.7, 0.10 - band * 0.025);
        cairo_pattern_add_color_stop_rgba(light.get(), 1, 0.3, 0.9, 0.7, 0);
        cairo_set_source(cr, light.get());
        cairo_set_line_width(cr, 90);
        cairo_stroke(cr);
    }

    Random random(2024);
    for (int i = 0; i < 140; ++i) {
        const double x = random.between(0, ART_WIDTH);
        const double y = random.between(0, 620);
        circlePath(cr, x, y, random.between(0.8, 2.2));
        setColour(cr, withAlpha(palette::white, random.between(0.35, 0.9)));
        cairo_fill(cr);
    }

    // Back hills, back trees, front hills, front trees: in this order the nearer snow covers
    // whatever of the back row reaches below its ridge.
    hills(cr, 700, 35, 0.4, hex(0xBFDDF2), hex(0x94C2E6));
    for (double x : { 120.0, 215.0, 300.0, 1110.0, 1190.0, 1290.0 })
        pineTree(cr, x, 720 + std::sin(x) * 10, 95, 230 + std::cos(x) * 30, hex(0x1C5A3A), true);
    hills(cr, 790, 28, 2.1, palette::snow, hex(0xD5E8F7));
    for (double x : { 40.0, 1360.0 })
        pineTree(cr, x, 830, 140, 330, palette::pineDark, true);

    // Falling snow.
    for (int i = 0; i < 170; ++i) {
        const double x = random.between(0, ART_WIDTH);
        const double y = random.between(0, ART_HEIGHT);
        const double radius = random.between(2, 6);
        circlePath(cr, x, y, radius);
        setColour(cr, withAlpha(palette::white, random.between(0.3, 0.75)));
        cairo_fill(cr);
    }
    for (int i = 0; i < 14; ++i)
        snowflake(cr, random.between(0, ART_WIDTH), random.between(0, 650), random.between(10, 20),
            withAlpha(palette::white, 0.35), 2.5);
    cairo_restore(cr);
}

void drawForeground(Canvas& canvas)
{
    cairo_t* cr = canvas.cr();
    cairo_save(cr);
    toArtPixels(canvas);
    // The frame: deep blue with a faint snow pattern, and nothing at all where the screen shows.
    cairo_rectangle(cr, 0, 0, ART_WIDTH, ART_HEIGHT);
    cairo_rectangle(cr, ART_SAFE.x, ART_SAFE.y, ART_SAFE.width, ART_SAFE.height);
    // Under the even-odd rule a point inside both rectangles counts as outside, so the opening
    // gets no paint. The winding rule would fill it, because both rectangles run the same way
    // round.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    const CairoPattern frame(cairo_pattern_create_radial(700, 500, 300, 700, 500, 900));
    cairo_pattern_add_color_stop_rgb(
        frame.get(), 0, palette::deepBlue.r, palette::deepBlue.g, palette::deepBlue.b);
    cairo_pattern_add_color_stop_rgb(frame.get(), 1, palette::night.r, palette::night.g, palette::night.b);
    cairo_set_source(cr, frame.get());
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);

    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, ART_WIDTH, ART_HEIGHT);
    cairo_rectangle(cr, ART_SAFE.x, ART_SAFE.y, ART_SAFE.width, ART_SAFE.height);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // The clip takes the fill rule in force and consumes the path. Until the inner restore nothing
    // can paint in the opening, though snowflakes are scattered over the whole canvas.
    cairo_clip(cr);
    Random random(99);
    for (int i = 0; i < 90; ++i)
        snowflake(cr, random.between(0, ART_WIDTH), random.between(0, ART_HEIGHT), random.between(8, 18),
            withAlpha(palette::ice, 0.18), 2);

    // Garland hugging the opening, a little outside it so the screen stays clear.
    const double gap = 22;
    const Box ring { ART_SAFE.x - gap, ART_SAFE.y - gap, ART_SAFE.width + 2 * gap,
        ART_SAFE.height + 2 * gap };
    garlandSide(cr, ring.x, ring.y, ring.right(), ring.y, random);
    garlandSide(cr, ring.right(), ring.y, ring.right(), ring.bottom(), random);
    garlandSide(cr, ring.right(), ring.bottom(), ring.x, ring.bottom(), random);
    garlandSide(cr, ring.x, ring.bottom(), ring.x, ring.y, random);
    bow(cr, ring.x, ring.y, 34);
    bow(cr, ring.right(), ring.y, 34);
    bow(cr, ring.x, ring.bottom(), 34);
    bow(cr, ring.right(), ring.bottom(), 34);
    hollySprig(cr, 700, ring.y - 2, 34);
    hollySprig(cr, 700, ring.bottom() + 2, 34, M_PI);
    cairo_restore(cr);
    cairo_restore(cr);
}

void drawLaunchPicture(Canvas& canvas)
{
    drawBackground(canvas);
    cairo_t* cr = canvas.cr();
    cairo_save(cr);
    toArtPixels(canvas);
    // The centre is fitted to the 480 x 320 safe area: one safe unit is 1026 / 480 art pixels.
    const double unit = ART_SAFE.width / 480;
    // After these two calls x = 240 is the middle of the picture: 187 + 240 x 2.1375 = 700, half
    // of 1400.
    cairo_translate(cr, ART_SAFE.x, ART_SAFE.y);
    cairo_scale(cr, unit, unit);
    TextStyle title;
    title.size = 92;
    title.colour = palette::white;
    title.outline = 5;
    title.outlineColour = palette::red;
    title.shadow = 5;
    title.shadowColour = withAlpha(palette::night, 0.5);
    drawText(cr, "Snowtrot", 240, 120, title);
    TextStyle line;
    line.face = Face::Rounded;
    line.size = 17;
    line.colour = palette::white;
    line.shadow = 1.5;
    line.shadowColour = withAlpha(palette::night, 0.6);
    drawText(cr, "Warming up the elves...", 240, 215, line);
    for (int i = 0; i < 3; ++i)
        starPath(cr, 120 + i * 120, 258, 7, 3, 5);
    setColour(cr, withAlpha(palette::gold, 0.9));
    cairo_fill(cr);
    cairo_restore(cr);
}

// Gives both halves the same tube and rim, 30 units apart, and varies just the filling. uploading
// joins parts of the two at one position, so their outlines must match. No save surrounds the
// scale, so it is still on the context after the return.
void drawCandyBarAtlas(Canvas& canvas)
{
    cairo_t* cr = canvas.cr();
    cairo_scale(cr, canvas.width() / 492, canvas.height() / 60);
    for (int half = 0; half < 2; ++half) {
        const Box tube { 3, half * 30.0 + 3, 486, 24 };
        roundedRectPath(cr, { tube.x, tube.y + 1.5, tube.width, tube.height }, 12);
        setColour(cr, withAlpha(palette::night, 0.35));
        cairo_fill(cr);
        roundedRectPath(cr, tube, 12);
        setColour(cr, palette::white);
        cairo_fill(cr);
        const Box inside = tube.inset(3);
        cairo_save(cr);
        roundedRectPath(cr, inside, 9);
        cairo_clip(cr);
        if (half == 0) {
            setVerticalGradient(cr, inside, hex(0xC9E3F5), hex(0xEAF4FC));
            cairo_paint(cr);
        } else {
            setColour(cr, palette::white);
            cairo_paint(cr);
            // Stripes are 11 wide with 11 of white between, and lean 18 over the 18 units of
            // height, which makes 45 degrees. Starting at -30 puts the first one wholly left of
            // the tube, so the slant leaves no gap there.
            for (double x = -30; x < 500; x += 22) {
                cairo_move_to(cr, x, inside.bottom());
                cairo_line_to(cr, x + 11, inside.bottom());
                cairo_line_to(cr, x + 29, inside.y);
                cairo_line_to(cr, x + 18, inside.y);
                cairo_close_path(cr);
            }
            setColour(cr, palette::red);
            cairo_fill(cr);
        }
        const Box gloss { inside.x + 4, inside.y + 1, inside.width - 8, inside.height * 0.4 };
        roundedRectPath(cr, gloss, gloss.height / 2);
        setVerticalGradient(cr, gloss, withAlpha(palette::white, 0.7), withAlpha(palette::white, 0.1));
        cairo_fill(cr);
        cairo_restore(cr);
        roundedRectPath(cr, tube.inset(1.5), 10.5);
        setColour(cr, palette::ice);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

}
