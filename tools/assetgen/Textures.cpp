/*
 * Holds a table of named pictures for a holiday app's screens, from logos and buttons to panels,
 * labels and elf parts, and draws them with cairo. Each entry pairs a name and a size with a
 * callable that paints onto a canvas of that size. Plain functions do the one-off pictures, while
 * small factory functions return closures for the families that differ just in colour, icon or
 * caption. textureTable builds the list on its first call, findTexture looks a name up in it, and
 * drawTexture makes a fresh canvas and runs the entry's callable on it. Nothing is painted while
 * the table is built, so whatever a closure needs must be held by value until it is drawn.
 */
#include "Textures.h"

#include "Art.h"
#include "Elves.h"
#include "FullFrame.h"
#include "Scenes.h"

#include <cmath>

namespace assetgen {

namespace {

    using Draw = std::function<void(Canvas&)>;

    // Returns a drawer for a captioned button. As in the factories below, the closure copies its
    // arguments, because the caption is often a temporary string that is gone long before the
    // picture is drawn; capturing by reference would leave it dangling.
    Draw pill(Tone tone, const std::string& caption, Face face = Face::Display)
    {
        return [=](Canvas& canvas) { pillButton(canvas, tone, caption, face); };
    }
    // The icon is a plain function pointer that paints on a cairo context, so an icon needs no
    // state of its own and the same one can serve several entries, as iconHome does for the player
    // and the end card.
    Draw round(Tone tone, void (*icon)(cairo_t*))
    {
        return [=](Canvas& canvas) { roundButton(canvas, tone, icon); };
    }
    // Combines the two factories above: an icon and a caption on one button. The table uses it at
    // 88 x 88 for photo sources and at 88 x 64 for sharing, so the drawing has to follow the
    // canvas size.
    Draw tile(Tone tone, void (*icon)(cairo_t*), const std::string& caption)
    {
        return [=](Canvas& canvas) { tileButton(canvas, tone, icon, caption); };
    }
    // For captions that the table sets straight on the scene, drawn with an outline colour; title
    // and body below are the counterparts for text on a panel.
    Draw scene(const std::string& text, Rgba outline = palette::ink)
    {
        return [=](Canvas& canvas) { sceneLabel(canvas, text, outline); };
    }
    // A panel heading, in panelLabel's default face and alignment. Headings are red unless the
    // entry passes another colour, such as pine for "label-success".
    Draw title(const std::string& text, Rgba colour = palette::red)
    {
        return [=](Canvas& canvas) { panelLabel(canvas, text, colour); };
    }
    // Shares panelLabel with title but asks for the rounded face and lets the entry choose the
    // alignment: the "From:" and "To:" labels go left and the e-mail error goes right.
    Draw body(const std::string& text, Rgba colour = palette::ink, Align align = Align::Center)
    {
        return [=](Canvas& canvas) { panelLabel(canvas, text, colour, Face::Rounded, align); };
    }
    // An empty panel. The border colour carries the mood in the table: ice by default, light red
    // for deleting a head and for the network error, light pine for the e-mail success.
    Draw box(Rgba border = palette::ice)
    {
        return [=](Canvas& canvas) { panel(canvas, border); };
    }

    // A blue link-like caption for the small actions under the end card's share button.
    Draw link(const std::string& text)
    {
        // The text size comes from the canvas inside the closure, since the height is not known
        // when the entry is made: the 22-unit-high entries get a size of 18.7.
        return [=](Canvas& canvas) {
            TextStyle style;
            style.size = canvas.height() * 0.85;
            style.colour = palette::blue;
            style.outline = 1.2;
            style.outlineColour = palette::white;
            drawTextInBox(canvas.cr(), text, canvas.bounds(), style);
        };
    }

    // Sets the wordmark and a star side by side. All measures derive from the canvas, so changing
    // the table size rescales the picture, apart from the fixed outline and shadow widths.
    void drawLogo(Canvas& canvas)
    {
        cairo_t* cr = canvas.cr();
        TextStyle style;
        style.size = canvas.height() * 0.9;
        style.colour = palette::gold;
        style.outline = 1.6;
        style.outlineColour = palette::night;
        style.shadow = 1.2;
        // The text box gives up 1.6 star sizes on the right so that the letters stay clear of the
        // star. At 110 x 30 the star size is 9.6, the text gets 94.64 units and the star is
        // centred at x = 101.36.
        const double starSize = canvas.height() * 0.32;
        drawTextInBox(cr, "Quibbo", { 0, 0, canvas.width() - starSize * 1.6, canvas.height() }, style);
        starPath(
            cr, canvas.width() - starSize * 0.9, canvas.height() * 0.36, starSize * 0.8, starSize * 0.35, 5);
        setColour(cr, palette::gold);
        // A plain cairo_fill would consume the path; the preserving form keeps it for the outline
        // stroked next. The same fill-then-stroke pair recurs below, with the colour changed in
        // between.
        cairo_fill_preserve(cr);
        setColour(cr, palette::night);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }

    // A badge version for tight places, built from back to front: shadow, gradient plate, star,
    // then text. Unlike the larger logo it uses fixed offsets, so it suits its 80 x 50 table size
    // and would need new numbers at another one.
    void drawSmallLogo(Canvas& canvas)
    {
        cairo_t* cr = canvas.cr();
        const Box badge = canvas.bounds().inset(2);
        // The shadow is the badge's own shape moved down by 1.5 and must be painted first. The
        // inset of 2 above leaves room for it: on a 50-unit canvas the badge ends at 48 and the
        // shadow at 49.5.
        fillRoundedRect(
            cr, { badge.x, badge.y + 1.5, badge.width, badge.height }, 10, withAlpha(palette::night, 0.3));
        roundedRectPath(cr, badge, 10);
        setVerticalGradient(cr, badge, palette::deepBlue, palette::night);
        cairo_fill(cr);
        starPath(cr, badge.centerX(), badge.y + 12, 7, 3, 5);
        setColour(cr, palette::gold);
        cairo_fill(cr);
        TextStyle style;
        style.size = 20;
        style.colour = palette::white;
        drawTextInBox(cr, "Quibbo", { badge.x + 4, badge.y + 18, badge.width - 8, badge.height - 20 }, style);
    }

    void drawSpinner(Canvas& canvas)
    {
        // A ring of baubles fading round the circle; two copies turn against each other.
        cairo_t* cr = canvas.cr();
        const double cx = canvas.width() / 2;
        const double cy = canvas.height() / 2;
        const double radius = canvas.width() * 0.36;
        // Size and opacity both grow with i, which gives the ring its direction: from 5% of the
        // width and 0.3 alpha to 9.5% and 0.93. At width 48 the last bauble reaches 17.28 + 4.56 =
        // 21.84 units from the centre, plus half the outline, so it stays inside the 24 available.
        for (int i = 0; i < 10; ++i) {
            const double angle = i * 2 * M_PI / 10;
            const double size = canvas.width() * (0.05 + 0.005 * i);
            const double x = cx + radius * std::cos(angle);
            const double y = cy + radius * std::sin(angle);
            circlePath(cr, x, y, size);
            // Even baubles are gold and odd ones red; with ten of them the alternation also holds
            // where the last meets the first.
            setColour(cr, withAlpha(i % 2 ? palette::red : palette::gold, 0.3 + 0.07 * i));
            cairo_fill_preserve(cr);
            setColour(cr, withAlpha(palette::white, 0.3 + 0.07 * i));
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
    }

    void drawBanner(Canvas& canvas)
    {
        // A red ribbon banner with folded tails.
        cairo_t* cr = canvas.cr();
        const double w = canvas.width();
        const double h = canvas.height();
        // One set of points makes both tails: multiplying by side mirrors them, and x starts 2
        // units in from the matching edge. At width 260 the left tail runs from 2 to 38.4.
        for (int side : { -1, 1 }) {
            const double x = side < 0 ? 2 : w - 2;
            cairo_move_to(cr, x, h * 0.3);
            cairo_line_to(cr, x - side * w * 0.14, h * 0.3);
            cairo_line_to(cr, x - side * w * 0.14, h * 0.92);
            cairo_line_to(cr, x, h * 0.92);
            // The swallowtail notch: a point 5% of the width inwards, halfway between the tail's
            // top at 0.3 h and its bottom at 0.92 h.
            cairo_line_to(cr, x - side * w * 0.05, h * 0.61);
            cairo_close_path(cr);
            setColour(cr, palette::redDark);
            cairo_fill(cr);
        }
        // The band is painted after the tails and covers their inner ends, so that they seem to
        // come from behind it. At width 260 it starts at 23.4 while the left tail reaches 38.4;
        // narrowing the band too far would open a gap there.
        const Box band { w * 0.09, h * 0.06, w * 0.82, h * 0.72 };
        cairo_move_to(cr, band.x, band.y + 4);
        // Both long edges use the same horizontal control points and lift them 6 units above the
        // ends, so the ribbon arches while its height stays the same all along. Change the two
        // curves together.
        cairo_curve_to(cr, w * 0.35, band.y - 2, w * 0.65, band.y - 2, band.right(), band.y + 4);
        cairo_line_to(cr, band.right(), band.bottom());
        cairo_curve_to(cr, w * 0.65, band.bottom() - 6, w * 0.35, band.bottom() - 6, band.x, band.bottom());
        cairo_close_path(cr);
        setVerticalGradient(cr, band, palette::redLight, palette::red);
        cairo_fill_preserve(cr);
        setColour(cr, palette::redDark);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        TextStyle style;
        style.size = h * 0.62;
        style.colour = palette::white;
        style.outline = 1.2;
        style.outlineColour = palette::redDark;
        style.shadow = 1.5;
        style.shadowColour = withAlpha(palette::redDark, 0.7);
        drawTextInBox(cr, "Snowtrot", { band.x + 10, band.y, band.width - 20, band.height - 4 }, style);
        // The snow goes on last so that it lies over the ribbon's top edge, outline and lettering.
        // Its box has no height: just the position and width of the edge are given.
        snowCap(cr, { band.x + 6, band.y - 1, band.width - 12, 0 }, 5, 17);
    }

    // The large free-standing title, without a ribbon. The text box is inset by 2 to leave some
    // room for the thick outline, and the stars come after the lettering so they lie on top where
    // the two meet.
    void drawTitle(Canvas& canvas)
    {
        cairo_t* cr = canvas.cr();
        TextStyle style;
        style.size = canvas.height() * 0.9;
        style.colour = palette::white;
        style.outline = 3;
        style.outlineColour = palette::red;
        style.shadow = 3;
        style.shadowColour = withAlpha(palette::night, 0.5);
        drawTextInBox(cr, "Snowtrot", canvas.bounds().inset(2), style);
        starPath(cr, canvas.width() * 0.9, canvas.height() * 0.2, 9, 4, 5);
        starPath(cr, canvas.width() * 0.08, canvas.height() * 0.75, 6, 2.6, 5);
        setColour(cr, palette::gold);
        cairo_fill(cr);
    }

    void drawDottedFrame(Canvas& canvas)
    {
        cairo_t* cr = canvas.cr();
        roundedRectPath(cr, canvas.bounds().inset(4), 18);
        // With round caps, a dash of almost no length becomes a dot as wide as the line. Here that
        // gives dots 5 units across, repeating every 12.1 units; the cap style set below is what
        // makes them round.
        const double dash[] = { 0.1, 12 };
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 5);
        setColour(cr, palette::ice);
        cairo_stroke(cr);
        // A dash count of 0 turns dashing off again, so that later strokes on this context come
        // out solid.
        cairo_set_dash(cr, nullptr, 0, 0);
        // The two loops pair each x with each y, which puts a star near each of the four corners,
        // over the dots already drawn there.
        for (double x : { 14.0, canvas.width() - 14 })
            for (double y : { 14.0, canvas.height() - 14 }) {
                starPath(cr, x, y, 8, 3.4, 5);
                setColour(cr, palette::gold);
                cairo_fill(cr);
            }
    }

    // Drawn in fractions of the canvas: a tapering bin, ribs, a lid and a handle. The lid ends at
    // 0.27 h and the bin starts at 0.3 h, which leaves a narrow gap between them.
    void drawTrashCan(Canvas& canvas)
    {
        cairo_t* cr = canvas.cr();
        const double w = canvas.width();
        const double h = canvas.height();
        cairo_move_to(cr, w * 0.2, h * 0.3);
        cairo_line_to(cr, w * 0.8, h * 0.3);
        cairo_line_to(cr, w * 0.72, h * 0.94);
        cairo_line_to(cr, w * 0.28, h * 0.94);
        cairo_close_path(cr);
        setVerticalGradient(cr, { 0, h * 0.3, w, h * 0.64 }, palette::sky, palette::blue);
        cairo_fill_preserve(cr);
        setColour(cr, palette::deepBlue);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        // The ribs are collected as three separate lines in one path and stroked together after
        // the loop. They stand at 0.37, 0.5 and 0.63 of the width, evenly about the middle.
        for (int i = 0; i < 3; ++i) {
            const double x = w * (0.37 + 0.13 * i);
            cairo_move_to(cr, x, h * 0.42);
            cairo_line_to(cr, x, h * 0.84);
        }
        setColour(cr, withAlpha(palette::white, 0.8));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        roundedRectPath(cr, { w * 0.1, h * 0.16, w * 0.8, h * 0.11 }, 2);
        setColour(cr, palette::deepBlue);
        cairo_fill(cr);
        // The handle is outlined, not filled, in the lid's colour, which is still set. Its lower
        // edge at 0.18 h lies below the lid's top at 0.16 h, so the two join without a seam.
        roundedRectPath(cr, { w * 0.38, h * 0.06, w * 0.24, h * 0.12 }, 2);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }

    void drawCheckboxFrame(Canvas& canvas)
    {
        cairo_t* cr = canvas.cr();
        // The inset of 1.5 keeps the outline on the canvas: the stroke is 2 wide and half of it, 1
        // unit, falls outside the path.
        const Box frame = canvas.bounds().inset(1.5);
        roundedRectPath(cr, frame, 4);
        setColour(cr, palette::white);
        cairo_fill_preserve(cr);
        setColour(cr, palette::blue);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }

    // The tick is a picture of its own on a transparent ground, separate from the frame. Its table
    // size of 24 x 22 is larger than the 20 x 20 frame.
    void drawCheckboxCheck(Canvas& canvas)
    {
        cairo_t* cr = canvas.cr();
        const double w = canvas.width();
        const double h = canvas.height();
        cairo_move_to(cr, w * 0.18, h * 0.55);
        cairo_line_to(cr, w * 0.42, h * 0.8);
        cairo_line_to(cr, w * 0.86, h * 0.16);
        setColour(cr, palette::pine);
        cairo_set_line_width(cr, 3.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }

    // One shape in two colourings for the player's slider: red for the elapsed part, pale
    // blue-grey for the rest. The table gives both the same size, so their outlines match when one
    // is laid over the other.
    Draw sliderPart(bool elapsed)
    {
        return [=](Canvas& canvas) {
            cairo_t* cr = canvas.cr();
            const Box bar = canvas.bounds().inset(1);
            // A radius of half the height makes the ends full half circles; a 10-unit-high canvas
            // gives a bar 8 high with a radius of 4.
            roundedRectPath(cr, bar, bar.height / 2);
            if (elapsed)
                setVerticalGradient(cr, bar, palette::redLight, palette::redDark);
            else
                setVerticalGradient(cr, bar, hex(0xB8CCDD), hex(0xE4EEF6));
            cairo_fill_preserve(cr);
            setColour(cr, elapsed ? palette::redDark : palette::greyDark);
            cairo_set_line_width(cr, 0.8);
            cairo_stroke(cr);
        };
    }

    void drawSliderBall(Canvas& canvas)
    {
        cairo_t* cr = canvas.cr();
        // The margin of 1.5 leaves room for half of the 2.5 outline. At width 20 the radius is 8.5
        // and the ring reaches 9.75 of the 10 available; the shadow, 0.8 lower, ends at 19.3.
        const double r = canvas.width() / 2 - 1.5;
        circlePath(cr, canvas.width() / 2, canvas.height() / 2 + 0.8, r);
        setColour(cr, withAlpha(palette::night, 0.35));
        cairo_fill(cr);
        circlePath(cr, canvas.width() / 2, canvas.height() / 2, r);
        setColour(cr, palette::white);
        cairo_fill_preserve(cr);
        setColour(cr, palette::red);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        circlePath(cr, canvas.width() / 2, canvas.height() / 2, r * 0.35);
        setColour(cr, palette::red);
        cairo_fill(cr);
    }

    // A small instruction card. Its gestures and text sit at fixed heights, so it depends on its
    // 150 x 130 table size; the horizontal positions are taken from the centre line.
    void drawPreviewBox(Canvas& canvas)
    {
        panel(canvas, palette::ice, false);
        cairo_t* cr = canvas.cr();
        // A tiny head with the three gestures around it: move, pinch and turn.
        const double cx = canvas.width() / 2;
        // The head outline is in 400 x 600 art units and is shrunk here to 30 x 45, centred on cx
        // and running from y = 22 to 67. Cairo transforms points as they are added and a restore
        // leaves the path alone, so restoring before painting keeps the small shape but lets the
        // 1-unit outline below escape the scaling, which would make it 0.075 wide.
        cairo_save(cr);
        cairo_translate(cr, cx - 15, 22);
        cairo_scale(cr, 30.0 / 400, 45.0 / 600);
        headOutlinePath(cr);
        cairo_restore(cr);
        setColour(cr, palette::skin);
        cairo_fill_preserve(cr);
        setColour(cr, palette::skinShade);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // Adds a shaft and a two-sided head to the current path without painting, so several
        // arrows can share one stroke. The barbs go back 5 units from the tip, 0.6 radians to
        // either side of the shaft's direction.
        auto arrow = [&](double x0, double y0, double x1, double y1) {
            const double angle = std::atan2(y1 - y0, x1 - x0);
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y1);
            cairo_move_to(cr, x1 - 5 * std::cos(angle - 0.6), y1 - 5 * std::sin(angle - 0.6));
            cairo_line_to(cr, x1, y1);
            cairo_line_to(cr, x1 - 5 * std::cos(angle + 0.6), y1 - 5 * std::sin(angle + 0.6));
        };
        // The level pair stands for moving, the slanting pair for pinching. Each starts outside
        // the head, which reaches 15 units to either side of cx, and points away from it.
        arrow(cx - 22, 44, cx - 40, 44);
        arrow(cx + 22, 44, cx + 40, 44);
        arrow(cx - 22, 30, cx - 34, 20);
        arrow(cx + 22, 58, cx + 34, 68);
        setColour(cr, palette::red);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        // The turning gesture. Cairo's y axis points down, so these negative angles lie above the
        // centre and the arc runs clockwise over the upper right of the head, from about 76 to 22
        // degrees above the horizontal. The stroke before it has emptied the path; otherwise cairo
        // would join the arc to the last arrow.
        cairo_arc(cr, cx, 44, 27, -M_PI * 0.42, -M_PI * 0.12);
        setColour(cr, palette::pine);
        cairo_stroke(cr);
        // The end point of the arc, worked out from the same centre, radius and end angle so that
        // the arrowhead meets it: about cx + 25.1, 34.1. Change these together with the arc; the
        // barb offsets below are set by hand for this angle.
        const double tipX = cx + 27 * std::cos(-M_PI * 0.12);
        const double tipY = 44 + 27 * std::sin(-M_PI * 0.12);
        cairo_move_to(cr, tipX - 5, tipY - 3);
        cairo_line_to(cr, tipX, tipY);
        cairo_line_to(cr, tipX + 2, tipY - 5.5);
        cairo_stroke(cr);
        TextStyle style;
        style.face = Face::Rounded;
        style.size = 12;
        style.colour = palette::ink;
        style.lineHeight = 1.25;
        drawTextInBox(cr, "Drag, pinch and turn your photo until your face fills the hole.",
            { 10, 72, canvas.width() - 20, canvas.height() - 82 }, style);
    }

    void drawAddPhotoBackground(Canvas& canvas)
    {
        // A snowy white stage the source buttons stand on; its lower edge runs off the screen.
        cairo_t* cr = canvas.cr();
        const double w = canvas.width();
        const double h = canvas.height();
        // The body is 20 units taller than the canvas and starts at 4, so at height 160 its lower
        // edge lies at 184 and is cut off, which makes the sides run straight off the picture.
        const Box body { 4, 4, w - 8, h + 20 };
        roundedRectPath(cr, { body.x, body.y + 3, body.width, body.height }, 26);
        setColour(cr, withAlpha(palette::night, 0.3));
        cairo_fill(cr);
        roundedRectPath(cr, body, 26);
        setColour(cr, palette::ice);
        cairo_fill(cr);
        // The white face is 3 units smaller all round and its radius drops from 26 to 23 to match,
        // so the ice border keeps an even width round the corners.
        roundedRectPath(cr, body.inset(3), 23);
        setVerticalGradient(cr, { 0, 0, w, h }, palette::white, hex(0xE3F0FA));
        cairo_fill(cr);
        // The clip holds the snow inside the rounded top corners. Clips in cairo can just be
        // narrowed, so the save and restore are needed to lift it again before the holly, which
        // may then overlap the edge.
        cairo_save(cr);
        roundedRectPath(cr, body, 26);
        cairo_clip(cr);
        snowCap(cr, { body.x, body.y, body.width, 0 }, 12, 31);
        cairo_restore(cr);
        hollySprig(cr, 26, 18, 16, -0.3);
        hollySprig(cr, w - 26, 18, 16, 0.3);
    }

    // Vertical positions are measured from the middle of the panel. Just the lead-in words of the
    // links are drawn here; the FAQ, privacy and terms buttons are table entries of their own.
    void drawInfoBox(Canvas& canvas)
    {
        panel(canvas);
        cairo_t* cr = canvas.cr();
        const double cx = canvas.width() / 2;
        const double cy = canvas.height() / 2;
        TextStyle heading;
        heading.size = 30;
        heading.colour = palette::red;
        drawText(cr, "Snowtrot", cx, cy - 118, heading);
        TextStyle text;
        text.face = Face::Rounded;
        text.size = 12.5;
        text.colour = palette::ink;
        text.lineHeight = 1.35;
        drawTextInBox(cr,
            "Put your face and your friends' faces on five dancing elves, then share the dance with "
            "everyone you know. Happy holidays!",
            { 30, cy - 95, canvas.width() - 60, 78 }, text);
        // Five little hats, one per elf, between the text and the links.
        for (int i = 0; i < 5; ++i) {
            // Hats stand 50 units apart, from cx - 100 to cx + 100, which centres the row. Colour
            // and tilt alternate with i, and the middle hat alone gets the last flag.
            const double x = cx - 100 + i * 50;
            drawHat(cr, x, cy + 22, 13, 0, cy - 2, (i % 2 ? -1 : 1) * 8,
                { i % 2 ? palette::pine : palette::red, i % 2 ? palette::pineDark : palette::redDark,
                    i == 2 });
        }
        // Gifts fill the corner left of the links.
        giftBox(cr, { 30, cy + 104, 38, 40 }, palette::red, palette::gold);
        // The smaller gift starts 12 units lower and is 12 units shorter than the first, so both
        // stand on the same line at cy + 144.
        giftBox(cr, { 74, cy + 116, 28, 28 }, palette::pineLight, palette::red);
        TextStyle small;
        small.face = Face::Rounded;
        small.size = 11;
        small.colour = palette::greyDark;
        // Right alignment fixes where these words end, near the centre, so a change of wording
        // grows to the left, towards the gifts.
        drawText(cr, "Questions? See the", cx + 5, cy + 94, small, Align::Right);
        drawText(cr, "Read our", cx + 2, cy + 141, small, Align::Right);
    }

}

// The table is a function-local static: it is filled by the lambda on the first call, once even
// with several threads, and then stays unchanged until the program ends. References and pointers
// to its entries therefore remain valid between calls.
const std::vector<TextureSpec>& textureTable()
{
    // Sizes follow the layouts that place each picture; see each screen's and modal's layout.
    static const std::vector<TextureSpec> table = [] {
        // Entries give name, width, height and drawer, in that order. A drawer may be a plain
        // function or the result of a factory above, as both convert to the same callable type.
        std::vector<TextureSpec> t = {
            // Full-frame canvases: 1400 x 1000 art pixels at half size, so 2x is the art itself.
            { "background", 700, 500, drawBackground },
            { "foreground", 700, 500, drawForeground },
            { "quibbo-logo", 110, 30, drawLogo },
            { "Quibbo-small", 80, 50, drawSmallLogo },
            { "spinner", 48, 48, drawSpinner },

            // Elves and heads.
            { "happy-face", 100, 150, drawHappyFace },
            { "head-btn-back", 66, 92, drawHeadButtonBack },
            { "head-btn-front", 66, 92, drawHeadButtonFront },
            { "white-frame", 223, 205, drawWhiteFrame },
            { "white-frame-hat", 150, 80, drawWhiteFrameHat },
            { "preview-box", 150, 130, drawPreviewBox },

            // Boxes and panels.
            { "add-photo-bg", 460, 160, drawAddPhotoBackground },
            { "add-photo-box", 420, 200, box() },
            { "add-photo-box-medium", 320, 200, box() },
            { "add-photo-box-small", 230, 200, box() },
            { "add-photo-box-mini", 170, 200, box() },
            { "user-library-box", 440, 300, box() },
            { "box-delete-head", 300, 200, box(palette::redLight) },
            { "box-share-now", 280, 180, box() },
            { "share-email-success", 300, 200, box(palette::pineLight) },
            { "box-network-error", 280, 150, box(palette::redLight) },
            { "info-box", 400, 316, drawInfoBox },
            { "carousel-box", 470, 270, box() },
            { "frame-dotted", 528, 280, drawDottedFrame },

            // Round and icon buttons.
            { "close-btn", 32, 32, round(Tone::Red, iconCross) },
            { "info-btn", 40, 40, round(Tone::Blue, iconQuestion) },
            { "arrow-back", 40, 40, round(Tone::Green, iconArrowBack) },
            { "player-play-btn", 44, 44, round(Tone::Red, iconPlay) },
            { "player-pause-btn", 44, 44, round(Tone::Red, iconPause) },
            { "player-home-btn", 40, 40, round(Tone::Blue, iconHome) },
            { "player-fb-btn", 40, 40, round(Tone::Blue, iconSpeech) },
            { "player-email-btn", 40, 40, round(Tone::Green, iconEnvelope) },
            { "endcard-home-btn", 40, 40, round(Tone::Blue, iconHome) },
            { "camera-rotate-btn", 32, 32, round(Tone::Dark, iconSwitchCamera) },
            { "player-slider-bar", 200, 10, sliderPart(true) },
            { "player-slider-gage", 200, 10, sliderPart(false) },
            { "player-slider-btn", 20, 20, drawSliderBall },
            { "trash-can", 36, 40, drawTrashCan },
            { "checkbox-frame", 20, 20, drawCheckboxFrame },
            { "checkbox-check", 24, 22, drawCheckboxCheck },

            // Photo-source tiles and share tiles.
            { "square-btn-camera-roll", 88, 88, tile(Tone::Blue, iconPhotos, "Camera Roll") },
            { "square-btn-take-photo", 88, 88, tile(Tone::Green, iconCamera, "Take Photo") },
            { "square-btn-facebook-photos", 88, 88, tile(Tone::Dark, iconSpeech, "Facebook Photos") },
            { "square-btn-saved-heads", 88, 88, tile(Tone::Red, iconElfHead, "Saved Elves") },
            { "btn-facebook-it", 88, 64, tile(Tone::Dark, iconSpeech, "Facebook") },
            { "btn-email-it", 88, 64, tile(Tone::Green, iconEnvelope, "E-mail") },

            // Captioned buttons.
            { "next-btn", 110, 40, pill(Tone::Red, "Next") },
            { "btn-dance", 110, 42, pill(Tone::Red, "Dance!") },
            { "btn-add-elf", 110, 42, pill(Tone::Green, "Add elf") },
            { "btn-add-elf-disabled", 110, 42, pill(Tone::Grey, "Add elf") },
            { "close-dark-btn", 100, 34, pill(Tone::Dark, "OK") },
            { "ok-green-btn", 100, 36, pill(Tone::Green, "OK") },
            { "delete-btn", 110, 36, pill(Tone::Red, "Delete") },
            { "cancel-btn", 110, 36, pill(Tone::Blue, "Cancel") },
            { "autocast-btn", 170, 36, pill(Tone::Green, "Auto-cast") },
            { "small-add-elf-btn", 130, 30, pill(Tone::Red, "Add an elf") },
            { "small-go-btn", 56, 22, pill(Tone::Green, "Go!") },
            { "see-all-btn", 150, 30, pill(Tone::Red, "See all videos") },
            { "share-video", 150, 40, pill(Tone::Red, "Share video") },
            { "replay-blue", 110, 22, link("Replay") },
            { "makeanother-blue", 150, 22, link("Make another") },
            { "create-more-btn", 220, 36, pill(Tone::Red, "More holiday videos") },
            { "info-faq-btn", 90, 28, pill(Tone::Blue, "FAQ") },
            { "info-privacy-btn", 62, 22, pill(Tone::White, "Privacy", Face::Rounded) },
            { "info-terms-btn", 62, 22, pill(Tone::White, "Terms", Face::Rounded) },
            { "camera-take-photo-btn", 120, 36, pill(Tone::Red, "Take photo") },
            { "camera-retake-btn", 120, 36, pill(Tone::Blue, "Retake") },
            { "camera-use-photo-btn", 120, 36, pill(Tone::Green, "Use photo") },

            // Titles on the scene.
            { "snowtrot-title", 300, 64, drawTitle },
            { "banner-snowtrot", 260, 56, drawBanner },
            { "headliner-title", 360, 30, scene("Starring you and your friends!") },
            { "cast-up-to-5", 240, 26, scene("Cast up to 5 elves") },
            { "label-position-your-face", 260, 36, scene("Position your face") },
            { "title-uploading", 260, 40, scene("Uploading") },
            { "caption-uploading", 300, 22, scene("Saving your dance, please wait...") },
            { "loading-label", 160, 30, scene("Loading...") },

            // Labels inside panels.
            { "add-photo-to-get-started", 300, 28, title("Add a photo to get started") },
            { "label-device-not-supported", 300, 28,
                title("Sorry, this device is not supported", palette::ink) },
            { "add-photo-label", 160, 32, title("Add a photo") },
            { "label-cast-a-saved-elf", 300, 30, title("Cast a saved elf") },
            { "delete-a-saved-elf", 300, 30, title("Delete a saved elf") },
            { "delete-a-saved-elf-compulsory", 380, 30, title("Delete a saved elf to make room") },
            { "note-max-10-heads", 300, 18, body("You can keep up to 10 heads") },
            { "delete-face-label", 220, 30, title("Delete this face?") },
            { "autocast-prompt-title", 260, 30, title("Some elves need a face!") },
            { "too-many-elves-text", 260, 64,
                body("All ten heads are in use. Delete one to make room for a new face.") },
            { "label-share-now", 200, 34, title("Share now!") },
            { "label-success", 200, 28, title("Success!", palette::pine) },
            { "facebook-success-message", 260, 40, body("Your dance is posted. Your friends will love it!") },
            { "sublabel-email-success", 240, 14, body("Your dance is on its way to:") },
            { "share-email-title", 240, 28, title("Share by e-mail") },
            { "checkbox-caption", 300, 18, scene("Send me holiday news and updates") },
            { "form-label-from", 90, 16, body("From:", palette::ink, Align::Left) },
            { "form-label-to", 90, 16, body("To:", palette::ink, Align::Left) },
            { "invalid-email-address", 150, 16, body("Invalid e-mail address", palette::red, Align::Right) },
            { "network-error-message", 250, 44,
                body("Network error. Please check your connection and try again.") },
            { "image-error-text", 250, 44, body("Sorry, this photo could not be opened.") },
            { "carousel-title", 320, 30, title("Make more holiday videos!") },
        };
        // Names count from 1 while the drawing functions count from 0, so i = 0 yields "elf-1" and
        // "elf-hat-1". Widths are asked for per elf, whereas the height is shared.
        for (int i = 0; i < 5; ++i) {
            const std::string number = std::to_string(i + 1);
            // The index is captured by value because the closure runs long after this loop has
            // ended.
            t.push_back(
                { "elf-" + number, elfBodyWidth(i), ELF_BODY_HEIGHT, [i](Canvas& c) { drawElfBody(c, i); } });
            t.push_back({ "elf-hat-" + number, elfHatWidth(i), ELF_HAT_HEIGHT,
                [i](Canvas& c) { drawElfHat(c, i); } });
        }
        // The bound must stay in step with the size of the carouselRows array, which is 4. Each
        // row adds two pictures, the scene and its title, such as "box-fg-frost-run" and
        // "box-title-frost-run".
        for (int row = 0; row < 4; ++row) {
            const CarouselRow& place = carouselRows()[size_t(row)];
            // The key is a string_view, so it is turned into a string before it can be appended to
            // the prefixes; the title below needs the same for the factory's parameter.
            const std::string key(place.key);
            t.push_back({ "box-fg-" + key, CAROUSEL_BOX_WIDTH, CAROUSEL_BOX_HEIGHT,
                [row](Canvas& c) { drawCarouselScene(c, row); } });
            t.push_back({ "box-title-" + key, CAROUSEL_BOX_WIDTH, 18,
                title(std::string(place.title), palette::ink) });
        }
        return t;
    }();
    return table;
}

// Searches from the front for an exact, case-sensitive match, so "Quibbo-small" is found with its
// capital alone. With a repeated name the first entry wins, and an unknown name gives a null
// pointer that the caller has to check for.
const TextureSpec* findTexture(std::string_view name)
{
    // The loop variable must be a reference: the address returned is that of the entry in the
    // table, and a copy would be gone on return.
    for (const auto& recipe : textureTable())
        if (recipe.name == name) return &recipe;
    return nullptr;
}

// Paints one entry on a new canvas and hands the canvas to the caller. The drawer works in the
// table's units whatever the scale: "background" is 700 x 500 in the table and comes out at 1400 x
// 1000 pixels for scale 2.
Canvas drawTexture(const TextureSpec& recipe, int scale)
{
    Canvas canvas(recipe.width, recipe.height, scale);
    // Drawers leave their colours, line widths, caps and joins set. The save and restore around
    // the call put the context's settings back, so the caller gets a canvas in the state it was
    // created with.
    cairo_save(canvas.cr());
    recipe.draw(canvas);
    cairo_restore(canvas.cr());
    return canvas;
}

}
