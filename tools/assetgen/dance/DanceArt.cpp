/*
 * Draws the elves and their scenery with cairo, from ElfPose values worked out elsewhere. drawElf
 * applies a pose's body matrix, then its head matrix, and the same drawing code serves each Pass:
 * colours for the picture, white with black face holes for the matte, cleared holes for the
 * cutout. drawColourFrame and drawMatteFrame must get the same poses in the same order, because
 * later elves cover earlier ones and the matte has to match the picture. Star and snow positions
 * come from hashed seeds, so repeated drawings agree.
 */
#include "DanceArt.h"

#include "../Art.h"
#include "../Canvas.h"
#include "CairoHandles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace assetgen::dance {

namespace {

    struct Look {
        Rgba tunic;
        Rgba hat;
        Rgba stocking;
        Rgba shoe;
    };

    // One outfit per elf, matching the elves of the casting screen: greens and reds in turn.
    constexpr Look LOOKS[ELF_COUNT] = {
        { hex(0x2E8B3E), hex(0xC8283C), hex(0xB22234), hex(0x5A3A1E) },
        { hex(0xC62F3A), hex(0x23804A), hex(0x2E8B3E), hex(0x2E2A6B) },
        { hex(0x2A6FA8), hex(0xD23A2E), hex(0xF0F0F4), hex(0x7A1F1F) },
        { hex(0x2A7F62), hex(0xC41E3A), hex(0xE0A526), hex(0x4A2C16) },
        { hex(0xB8232F), hex(0x1F6E43), hex(0x1E5C9B), hex(0x3A2A1A) },
    };
    constexpr Rgba SKIN = hex(0xF3C9A5);
    constexpr Rgba SKIN_LINE = hex(0xC98F6B);
    constexpr Rgba INNER_EAR = hex(0xE8A58A);
    constexpr Rgba HAIR = hex(0x7A4A2A);
    constexpr Rgba FEATURES = hex(0x3B2A20);
    constexpr Rgba CHEEK = hex(0xF29C9C);
    constexpr Rgba FUR = hex(0xF6F8FB);
    constexpr Rgba FUR_LINE = hex(0xB9C8DA);
    constexpr Rgba GOLD = hex(0xF2C14E);
    constexpr Rgba BELT = hex(0x2B2B2B);

    // In the matte pass every colour turns white, so the ordinary drawing code leaves a white
    // silhouette that covers holes drawn earlier. Code that needs a real colour in that pass, such
    // as fillHole, calls assetgen::setColour directly.
    void setColour(cairo_t* cr, Pass pass, Rgba colour)
    {
        assetgen::setColour(cr, pass == Pass::Matte ? palette::white : colour);
    }

    // Each 0..255 channel scaled and cut to a whole step, as the outlines have always been drawn.
    Rgba darker(Rgba colour, double factor = 0.68)
    {
        // A channel of 46/255 becomes 31/255: 46 * 0.68 is 31.28, cut to 31. Rounding first keeps
        // a stored value just under 46 from being taken as 45.
        auto channel = [&](double value) { return std::floor(std::round(value * 255) * factor) / 255; };
        return { channel(colour.r), channel(colour.g), channel(colour.b), colour.a };
    }

    // Uses up the current path, so the next shape starts afresh. The stroke comes second and is
    // centred on the edge, so half its width lies outside the filled shape.
    void fillAndStroke(cairo_t* cr, Pass pass, Rgba fill, Rgba line, double width)
    {
        setColour(cr, pass, fill);
        cairo_fill_preserve(cr);
        setColour(cr, pass, line);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    }

    void drawLegs(cairo_t* cr, const Look& look, double dip, Pass pass)
    {
        // Body units have their origin between the shoes, with y growing downwards. A dip of 1
        // lowers the hips from -34 to -27 while the feet stay put, and the first control points
        // move from 11 to 21 units out, so the knees bow outwards.
        const double hipY = -34 + 7 * dip;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int side : { -1, 1 }) {
            cairo_move_to(cr, side * 9, hipY);
            cairo_curve_to(cr, side * (11 + 10 * dip), hipY + 12, side * (11 + 8 * dip), -10, side * 10, -5);
        }
        setColour(cr, pass, darker(look.stocking));
        // The outline is a wider dark stroke under a narrower one along the same path, which
        // leaves (11 - 8.5) / 2 = 1.25 units showing on each side. The first stroke must preserve
        // the path for the second.
        cairo_set_line_width(cr, 11);
        cairo_stroke_preserve(cr);
        setColour(cr, pass, look.stocking);
        cairo_set_line_width(cr, 8.5);
        cairo_stroke(cr);

        // Curled elf shoes pointing outwards, a bell on each toe.
        for (int side : { -1, 1 }) {
            cairo_move_to(cr, side * 4, -8);
            cairo_curve_to(cr, side * 14, -9, side * 22, -6, side * 27, -14);
            cairo_curve_to(cr, side * 25, -3, side * 17, 1, side * 5, 1);
            cairo_line_to(cr, side * 2, -3);
            cairo_close_path(cr);
        }
        fillAndStroke(cr, pass, look.shoe, darker(look.shoe), 1.2);
        for (int side : { -1, 1 }) {
            // Without a new sub-path, cairo would join the second bell to the first with a
            // straight line.
            cairo_new_sub_path(cr);
            cairo_arc(cr, side * 27, -14, 2.6, 0, 2 * std::numbers::pi);
        }
        setColour(cr, pass, GOLD);
        cairo_fill(cr);
    }

    void tunicPath(cairo_t* cr, double dip)
    {
        // Top and hem sink by the same amount, so the tunic moves as a whole and keeps its height
        // of 61 units; the belt, arms and collar use the same 7 * dip to stay attached.
        const double top = -93 + 7 * dip;
        const double hem = -32 + 7 * dip;
        cairo_move_to(cr, -15, top);
        cairo_curve_to(cr, -24, top + 18, -29, hem - 20, -31, hem);
        const double points[][2]
            = { { -21, hem + 9 }, { -11, hem }, { 0, hem + 9 }, { 11, hem }, { 21, hem + 9 }, { 31, hem } };
        for (const auto& point : points)
            cairo_line_to(cr, point[0], point[1]);
        cairo_curve_to(cr, 29, hem - 20, 24, top + 18, 15, top);
        cairo_close_path(cr);
    }

    void drawTorso(cairo_t* cr, const Look& look, const ElfPose& pose, Pass pass)
    {
        tunicPath(cr, pose.dip);
        fillAndStroke(cr, pass, look.tunic, darker(look.tunic), 1.4);
        const double beltY = -57 + 7 * pose.dip;
        // The belt spans the tunic's width at that height (the tunic widens downwards).
        cairo_rectangle(cr, -27.2, beltY, 54.4, 7);
        setColour(cr, pass, BELT);
        cairo_fill(cr);
        // Buckle and buttons sit on the front only, so a back view ends with the plain belt.
        if (!pose.backView) {
            cairo_rectangle(cr, -5, beltY - 1, 10, 9);
            cairo_rectangle(cr, -2.5, beltY + 1.5, 5, 4);
            for (double y : { -72.0, -82.0 }) {
                cairo_new_sub_path(cr);
                cairo_arc(cr, 0, y + 7 * pose.dip, 2.2, 0, 2 * std::numbers::pi);
            }
            // The small rectangle lies inside the large one, so the even-odd rule leaves the
            // buckle's middle open and the belt shows through. The rule is part of the context's
            // state and has to go back to winding for the shapes that follow.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            setColour(cr, pass, GOLD);
            cairo_fill(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        }
    }

    void drawArms(cairo_t* cr, const Look& look, const ElfPose& pose, Pass pass)
    {
        const double shoulderY = -87 + 7 * pose.dip;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        double hands[2][2];
        for (int side : { -1, 1 }) {
            // Angles are in radians from hanging straight down, mirrored for the two sides. At 0
            // the right hand is 33 units below its shoulder; at a quarter turn it is level with
            // the shoulder at x = 16 + 33 = 49; at half a turn it points up.
            const double angle = side < 0 ? pose.armLeft : pose.armRight;
            const double shoulderX = side * 16;
            const double handX = shoulderX + side * 33 * std::sin(angle);
            const double handY = shoulderY + 33 * std::cos(angle);
            // A slight bend at the elbow, away from the body.
            const double elbowX = (shoulderX + handX) / 2 + side * 4 * std::cos(angle);
            const double elbowY = (shoulderY + handY) / 2 - 4 * std::sin(angle);
            cairo_move_to(cr, shoulderX, shoulderY);
            // Both control points are the elbow, so the curve is pulled towards it without
            // reaching it: a 4-unit offset bends the middle of the arm by 3 units.
            cairo_curve_to(cr, elbowX, elbowY, elbowX, elbowY, handX, handY);
            hands[side < 0 ? 0 : 1][0] = handX;
            hands[side < 0 ? 0 : 1][1] = handY;
        }
        setColour(cr, pass, darker(look.tunic));
        cairo_set_line_width(cr, 11);
        cairo_stroke_preserve(cr);
        setColour(cr, pass, look.tunic);
        cairo_set_line_width(cr, 8.5);
        cairo_stroke(cr);
        // Hands are drawn after the sleeves to cover their round ends, and take the hat's colour.
        for (const auto& hand : hands) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, hand[0], hand[1], 6, 0, 2 * std::numbers::pi);
        }
        fillAndStroke(cr, pass, look.hat, darker(look.hat), 1.2);
    }

    void drawCollar(cairo_t* cr, const Look& look, double dip, Pass pass)
    {
        const double y = -95 + 7 * dip;
        cairo_move_to(cr, -23, y);
        const double points[][2] = { { -17, y + 13 }, { -10, y + 4 }, { -4, y + 15 }, { 0, y + 5 },
            { 4, y + 15 }, { 10, y + 4 }, { 17, y + 13 }, { 23, y } };
        for (const auto& point : points)
            cairo_line_to(cr, point[0], point[1]);
        cairo_close_path(cr);
        fillAndStroke(cr, pass, look.hat, darker(look.hat), 1);
    }

    // The hat's fur band; it hides the top edge of the face hole.
    void drawBrim(cairo_t* cr, Pass pass)
    {
        // The band runs from -35 to 435, exactly the width of the hat's dome in drawHead.
        roundedRectPath(cr, { -35, 135, 470, 80 }, 40);
        fillAndStroke(cr, pass, FUR, FUR_LINE, 7);
    }

    // Works in head pixels. The hole uses the head outline at 0.94 while drawHead paints the head
    // at 1.06, so a rim of skin stays around it: a point 100 from the centre gives an edge at 94
    // inside one at 106.
    void fillHole(cairo_t* cr, Pass pass)
    {
        appendHeadOutline(cr, 0.94);
        if (pass == Pass::Cutout) {
            // CLEAR erases to transparent whatever the source colour is. The operator would
            // otherwise stay set and erase the shapes drawn next, hence the save and restore.
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_fill(cr);
            cairo_restore(cr);
            return;
        }
        if (pass == Pass::Matte)
            assetgen::setColour(cr, { 0, 0, 0 });
        else
            assetgen::setColour(cr, SKIN);
        cairo_fill(cr);
    }

    struct Box {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
        // The comparisons are strict, so boxes that only share an edge do not meet.
        bool meets(const Box& other) const
        {
            return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
        }
    };

    Box boundsOf(const cairo_matrix_t& matrix, double left, double top, double right, double bottom)
    {
        // Starting inside out lets the first corner set all four sides. All corners are
        // transformed because under a rotation any of them may become the outermost; the result is
        // an upright box around the turned one.
        Box box { 1e9, 1e9, -1e9, -1e9 };
        for (double x : { left, right })
            for (double y : { top, bottom }) {
                double px = x;
                double py = y;
                cairo_matrix_transform_point(&matrix, &px, &py);
                box = { std::min(box.left, px), std::min(box.top, py), std::max(box.right, px),
                    std::max(box.bottom, py) };
            }
        return box;
    }

    // Generous bounds of everything an elf draws, and of its face hole.
    Box elfBounds(const ElfPose& pose)
    {
        // These limits must contain all that drawElf paints, or drawMatteFrame can miss an elf
        // that covers a hole. For example, a raised hand reaches -87 - 33 - 6 = -126, within -140,
        // and an upright hat's pompom reaches -325 - 48 = -373, within -420.
        const Box body = boundsOf(pose.body, -70, -140, 70, 5);
        const Box head = boundsOf(pose.head, -160, -420, 560, 620);
        return { std::min(body.left, head.left), std::min(body.top, head.top),
            std::max(body.right, head.right), std::max(body.bottom, head.bottom) };
    }

    Box holeBounds(const ElfPose& pose) { return boundsOf(pose.head, -10, 120, 410, 610); }

    // A cap that hugs the skull, so that a head behind and above it stays in view.
    void drawBeanie(cairo_t* cr, const Look& look, Pass pass)
    {
        // The clip keeps only the part of the enlarged head outline above y = 180. It is lifted
        // before the fur band, which spans 140 to 215 and so hides the cut edge.
        cairo_save(cr);
        cairo_rectangle(cr, -100, -100, 600, 280);
        cairo_clip(cr);
        appendHeadOutline(cr, 1.08);
        fillAndStroke(cr, pass, look.hat, darker(look.hat), 7);
        cairo_restore(cr);
        roundedRectPath(cr, { -10, 140, 420, 75 }, 36);
        fillAndStroke(cr, pass, FUR, FUR_LINE, 7);
        cairo_arc(cr, 200, -40, 52, 0, 2 * std::numbers::pi);
        fillAndStroke(cr, pass, FUR, FUR_LINE, 7);
    }

    // Everything above the neck, in head pixels.
    void drawHead(cairo_t* cr, const Look& look, const ElfPose& pose, Pass pass)
    {
        // Pointed ears sticking out beside the hat's brim.
        for (int side : { -1, 1 }) {
            // Mirrors about the head's centre line at x = 200: 25 stays 25 on one side and becomes
            // 375 on the other, so both ears share one set of numbers.
            auto x = [&](double value) { return 200 + side * (value - 200); };
            cairo_move_to(cr, x(25), 290);
            cairo_curve_to(cr, x(-40), 250, x(-100), 200, x(-140), 165);
            cairo_curve_to(cr, x(-95), 290, x(-40), 385, x(30), 415);
            cairo_close_path(cr);
        }
        fillAndStroke(cr, pass, SKIN, SKIN_LINE, 7);
        for (int side : { -1, 1 }) {
            auto x = [&](double value) { return 200 + side * (value - 200); };
            cairo_move_to(cr, x(20), 310);
            cairo_curve_to(cr, x(-30), 280, x(-70), 240, x(-95), 215);
            cairo_curve_to(cr, x(-60), 300, x(-20), 360, x(25), 385);
            cairo_close_path(cr);
        }
        setColour(cr, pass, INNER_EAR);
        cairo_fill(cr);

        // The head goes over the ears' inner ends, so the ears appear to grow from behind it.
        appendHeadOutline(cr, 1.06);
        fillAndStroke(cr, pass, pose.backView ? HAIR : SKIN, pose.backView ? darker(HAIR) : SKIN_LINE, 7);
        if (pose.faceVisible) {
            fillHole(cr, pass);
        } else if (!pose.backView) {
            // A cartoon face stands in while the real one is turned away or hidden behind a friend.
            const double shift = 120 * std::sin(pose.turn);
            // All features slide sideways by the same shift. With a turn of pi/6 it is 60, which
            // moves the eyes from 140 and 260 to 200 and 320.
            for (double x : { 120.0, 280.0 }) {
                cairo_new_sub_path(cr);
                cairo_arc(cr, x + shift, 430, 34, 0, 2 * std::numbers::pi);
            }
            setColour(cr, pass, CHEEK);
            cairo_fill(cr);
            for (double x : { 140.0, 260.0 }) {
                cairo_new_sub_path(cr);
                cairo_arc(cr, x + shift, 340, 17, 0, 2 * std::numbers::pi);
            }
            setColour(cr, pass, FEATURES);
            cairo_fill(cr);
            cairo_set_line_width(cr, 12);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            // With y growing downwards, angles between 0 and pi lie below the centre, which makes
            // this arc a smile.
            cairo_arc(cr, 200 + shift, 420, 70, 0.2 * std::numbers::pi, 0.8 * std::numbers::pi);
            cairo_stroke(cr);
        }

        if (pose.beanie) {
            drawBeanie(cr, look, pass);
            return;
        }

        // Floppy cone on a dome, outlined along its outer edge only, then the fur brim and pompom.
        const double swing = pose.hatSwing;
        // The tip moves on an ellipse around (200, 175): upright it is at (200, -325), and a swing
        // of 0.2 takes it to about (266, -315). There bend is about -28, pushing the cone's sides
        // the opposite way so that it curves instead of leaning stiffly.
        const double tipX = 200 + 330 * std::sin(swing);
        const double tipY = 175 - 500 * std::cos(swing);
        const double bend = -140 * std::sin(swing);
        auto conePath = [&] {
            cairo_move_to(cr, 20, 100);
            cairo_curve_to(cr, 60 + bend, -60, (60 + tipX) / 2 + bend, (tipY - 60) / 2, tipX, tipY);
            cairo_curve_to(cr, (340 + tipX) / 2 + bend, (tipY - 60) / 2, 340 + bend, -60, 380, 100);
        };
        auto domePath = [&] {
            // The half ellipse runs from (-35, 178) over (200, -27) to (435, 178). The path keeps
            // these points after the restore, so the later stroke has an even width instead of
            // being stretched by the scale.
            cairo_save(cr);
            cairo_translate(cr, 200, 178);
            cairo_scale(cr, 235, 205);
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0, 0, 1, std::numbers::pi, 2 * std::numbers::pi);
            cairo_restore(cr);
        };
        // Cone and dome both run from left to right over the top, so their overlap is filled under
        // the winding rule. The fill uses up the path, so it is built again for the stroke, this
        // time unclosed to leave the base without a line.
        conePath();
        cairo_close_path(cr);
        domePath();
        cairo_close_path(cr);
        setColour(cr, pass, look.hat);
        cairo_fill(cr);
        conePath();
        domePath();
        setColour(cr, pass, darker(look.hat));
        cairo_set_line_width(cr, 7);
        cairo_stroke(cr);

        drawBrim(cr, pass);
        cairo_arc(cr, tipX, tipY, 48, 0, 2 * std::numbers::pi);
        fillAndStroke(cr, pass, FUR, FUR_LINE, 7);
    }

    // Mixes the bits of a seed so that neighbouring seeds give unrelated values. Unsigned overflow
    // wraps by definition, so the result is the same on each run; 0 maps to 0.
    uint32_t hashOf(uint32_t value)
    {
        value ^= value >> 16;
        value *= 0x7FEB352Du;
        value ^= value >> 15;
        value *= 0x846CA68Bu;
        value ^= value >> 16;
        return value;
    }

    // Keeps 24 bits and divides by 2^24, giving a value from 0 up to but not including 1.
    double unitOf(uint32_t seed) { return double(hashOf(seed) & 0xFFFFFF) / double(0x1000000); }

    void drawPine(cairo_t* cr, double x, double baseY, double height)
    {
        const double width = height * 0.62;
        assetgen::setColour(cr, hex(0x5A3A22));
        cairo_rectangle(cr, x - width * 0.06, baseY - height * 0.12, width * 0.12, height * 0.14);
        cairo_fill(cr);
        for (int tier = 0; tier < 3; ++tier) {
            // For a height of 100 the tiers start 10, 37 and 64 above the base and rise 42 each,
            // so the top is at 106. Going upwards, each tier is painted over the tip of the one
            // below.
            const double tierBase = baseY - height * (0.1 + 0.27 * tier);
            const double tierWidth = width * (1 - 0.25 * tier);
            const double tierTop = tierBase - height * 0.42;
            cairo_move_to(cr, x - tierWidth / 2, tierBase);
            cairo_line_to(cr, x, tierTop);
            cairo_line_to(cr, x + tierWidth / 2, tierBase);
            cairo_close_path(cr);
            assetgen::setColour(cr, hex(tier % 2 ? 0x1F5B3A : 0x24683F));
            cairo_fill(cr);
            // Snow lying on the branches.
            cairo_move_to(cr, x - tierWidth * 0.28, tierTop + height * 0.42 * 0.56);
            // The snow ends 0.56 of the way down the tier, where the half width is 0.56 * 0.5 =
            // 0.28 of the tier's width, so its corners sit exactly on the branches' edges.
            cairo_line_to(cr, x, tierTop);
            cairo_line_to(cr, x + tierWidth * 0.28, tierTop + height * 0.42 * 0.56);
            cairo_curve_to(cr, x + tierWidth * 0.1, tierTop + height * 0.2, x - tierWidth * 0.1,
                tierTop + height * 0.3, x - tierWidth * 0.28, tierTop + height * 0.42 * 0.56);
            assetgen::setColour(cr, hex(0xF2F7FC));
            cairo_fill(cr);
        }
    }

}

void appendHeadOutline(cairo_t* cr, double scale)
{
    // The saved heads' own outline, scaled about (200, 330); the path keeps the scaled points
    // after the transform is put back.
    cairo_matrix_t saved;
    // Only the transform is put back, and the path goes on being built by the caller. Points are
    // scaled about the centre: with 0.94, (100, 330) moves to (106, 330).
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, 200, 330);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -200, -330);
    headOutlinePath(cr);
    cairo_set_matrix(cr, &saved);
}

void drawElf(cairo_t* cr, const ElfPose& pose, Pass pass)
{
    // The remainder keeps elf numbers past the end of the table valid by reusing outfits from the
    // start.
    const Look& look = LOOKS[pose.elf % ELF_COUNT];
    cairo_save(cr);
    cairo_transform(cr, &pose.body);
    // The squash applies before the body matrix, so it narrows the elf about its own upright axis
    // even when the body is tilted.
    cairo_scale(cr, pose.squash, 1);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    drawLegs(cr, look, pose.dip, pass);
    drawTorso(cr, look, pose, pass);
    drawArms(cr, look, pose, pass);
    drawCollar(cr, look, pose.dip, pass);
    cairo_restore(cr);

    cairo_save(cr);
    cairo_transform(cr, &pose.head);
    if (!pose.faceVisible) {
        // A face turned away narrows with the body; one in view keeps the head's exact shape.
        const double narrowing = std::min(1.0, pose.squash / 0.8);
        // Narrowing is about the centre line x = 200, so the head does not slide sideways. A
        // squash of 0.4 halves the width; from 0.8 upwards it stays full.
        cairo_translate(cr, 200, 0);
        cairo_scale(cr, narrowing, 1);
        cairo_translate(cr, -200, 0);
    }
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    drawHead(cr, look, pose, pass);
    cairo_restore(cr);
}

void drawBackdrop(cairo_t* cr)
{
    const CairoPattern sky(cairo_pattern_create_linear(0, 0, 0, 235));
    constexpr Rgba skyTop = hex(0x163A6B), skyLow = hex(0x7FB0DE);
    cairo_pattern_add_color_stop_rgb(sky.get(), 0, skyTop.r, skyTop.g, skyTop.b);
    cairo_pattern_add_color_stop_rgb(sky.get(), 1, skyLow.r, skyLow.g, skyLow.b);
    cairo_rectangle(cr, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT);
    cairo_set_source(cr, sky.get());
    cairo_fill(cr);

    assetgen::setColour(cr, hex(0xF6F2D2));
    cairo_arc(cr, 486, 58, 20, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    for (uint32_t star = 0; star < 40; ++star) {
        // Each star takes three seeds of its own, so x, y and size are independent. Heights fall
        // between 30 and 160, in the sky.
        const double x = unitOf(star * 3 + 1) * PICTURE_WIDTH;
        const double y = 30 + unitOf(star * 3 + 2) * 130;
        cairo_arc(cr, x, y, 0.5 + unitOf(star * 3 + 3), 0, 2 * std::numbers::pi);
        assetgen::setColour(cr, { 1, 1, 0.9, 0.85 });
        cairo_fill(cr);
    }

    // Far hills, a row of pines, then the snowfield the elves stand on.
    cairo_move_to(cr, 0, 210);
    cairo_curve_to(cr, 90, 180, 180, 200, 260, 196);
    cairo_curve_to(cr, 340, 190, 430, 172, 568, 200);
    cairo_line_to(cr, 568, 320);
    cairo_line_to(cr, 0, 320);
    cairo_close_path(cr);
    assetgen::setColour(cr, hex(0xC9DCEF));
    cairo_fill(cr);
    const double pines[][3] = { { 22, 236, 70 }, { 118, 228, 54 }, { 150, 236, 80 }, { 232, 226, 48 },
        { 338, 230, 60 }, { 420, 236, 84 }, { 458, 226, 50 }, { 548, 234, 66 } };
    for (const auto& pine : pines)
        drawPine(cr, pine[0], pine[1], pine[2]);
    // Painted after the pines so that it hides trunks reaching below its edge.
    cairo_move_to(cr, 0, 232);
    cairo_curve_to(cr, 140, 222, 420, 240, 568, 228);
    cairo_line_to(cr, 568, 320);
    cairo_line_to(cr, 0, 320);
    cairo_close_path(cr);
    assetgen::setColour(cr, hex(0xEEF5FC));
    cairo_fill(cr);
    assetgen::setColour(cr, hex(0xDCE9F6));
    for (const auto& drift :
        { std::array { 90.0, 312.0, 120.0 }, { 330.0, 316.0, 150.0 }, { 520.0, 310.0, 90.0 } }) {
        cairo_save(cr);
        cairo_translate(cr, drift[0], drift[1]);
        cairo_scale(cr, drift[2], 10);
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        // The scale is undone before the fill; the flattened circle is already in the path.
        cairo_restore(cr);
        cairo_fill(cr);
    }

    // A garland of lights across the top.
    cairo_move_to(cr, -10, 6);
    // Four loops of 147 run from -10 to 578, past both sides of the scenery, so no end of the cord
    // shows.
    for (int loop = 0; loop < 4; ++loop) {
        const double x0 = -10 + loop * 147;
        cairo_curve_to(cr, x0 + 40, 34, x0 + 107, 34, x0 + 147, 6);
    }
    assetgen::setColour(cr, hex(0x1F4F2F));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    constexpr Rgba bulbs[] = { hex(0xE8403A), hex(0xF2C14E), hex(0x4FB3E8), hex(0x5CCB6A) };
    for (int bulb = 0; bulb < 24; ++bulb) {
        const int loop = bulb / 6;
        // Six bulbs per loop, set half a step in so that none sits on a join. Bulb 7 is on loop 1
        // with u = 0.25, which puts the cord at about (171, 21.8) and the bulb 4 units lower. The
        // control points repeat those of the cord above and must change with them.
        const double u = (bulb % 6 + 0.5) / 6;
        const double x0 = -10 + loop * 147;
        // A point on the loop's curve (end points at height 6, controls at 34).
        const double v = 1 - u;
        const double x = v * v * v * x0 + 3 * v * v * u * (x0 + 40) + 3 * v * u * u * (x0 + 107)
            + u * u * u * (x0 + 147);
        const double y = v * v * v * 6 + 3 * v * v * u * 34 + 3 * v * u * u * 34 + u * u * u * 6;
        cairo_save(cr);
        cairo_translate(cr, x, y + 4);
        cairo_scale(cr, 3, 4.5);
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_restore(cr);
        assetgen::setColour(cr, bulbs[bulb % 4]);
        cairo_fill(cr);
    }
}

void drawSnowfall(cairo_t* cr, int frame)
{
    // Positions depend on the frame number alone, so frames can be painted in any order and by
    // different workers.
    const double t = double(frame) / FRAMES_PER_SECOND;
    assetgen::setColour(cr, { 1, 1, 1, 0.9 });
    for (uint32_t flake = 0; flake < 70; ++flake) {
        const double speed = 10 + 22 * unitOf(flake * 5 + 11);
        const double x = unitOf(flake * 5 + 12) * (PICTURE_WIDTH + 20) - 10
            + 7 * std::sin(t * (0.6 + unitOf(flake * 5 + 13)) + flake);
        // Flakes wrap round a 340-unit column from -10 to 330. One that starts at 300 and falls 20
        // units a second has covered 360 after 3 seconds, which wraps to 20 and gives y = 10.
        const double y = std::fmod(unitOf(flake * 5 + 14) * 340 + t * speed, 340) - 10;
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, 0.9 + 1.6 * unitOf(flake * 5 + 15), 0, 2 * std::numbers::pi);
    }
    // One fill for all flakes keeps overlapping ones from adding up their opacity.
    cairo_fill(cr);
}

void drawBarCode(cairo_t* cr, int number)
{
    cairo_rectangle(cr, 0, PICTURE_HEIGHT, PICTURE_WIDTH, STRIP_HEIGHT);
    assetgen::setColour(cr, { 0, 0, 0 });
    cairo_fill(cr);
    assetgen::setColour(cr, { 1, 1, 1 });
    // The highest bit is leftmost and set bits are white: 5 ends in white, black, white. Bits
    // beyond BAR_CELLS are dropped.
    for (int cell = 0; cell < BAR_CELLS; ++cell)
        if ((number >> (BAR_CELLS - 1 - cell)) & 1)
            cairo_rectangle(cr, cell * BAR_CELL_WIDTH, PICTURE_HEIGHT, BAR_CELL_WIDTH, STRIP_HEIGHT);
    cairo_fill(cr);
}

void drawColourFrame(cairo_t* cr, int frame, const std::vector<ElfPose>& poses, cairo_pattern_t* backdrop)
{
    // The clip keeps snow and elves out of the strip. It has to be lifted before drawBarCode,
    // which draws entirely outside it.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT);
    cairo_clip(cr);
    cairo_set_source(cr, backdrop);
    cairo_paint(cr);
    drawSnowfall(cr, frame);
    for (const ElfPose& pose : poses) {
        // The shadow shrinks and pales as the elf leaves the ground.
        const double lift = std::clamp(pose.hop / 40, 0.0, 0.6);
        cairo_save(cr);
        // Adding the hop back keeps the shadow at ground level while the body rises. A hop of 20
        // gives a lift of 0.5, so radii of 15 by 3 and an opacity of 0.35; from 24 upwards the
        // lift stays at 0.6.
        cairo_translate(cr, pose.body.x0, pose.body.y0 + pose.hop + 1);
        cairo_scale(cr, 30 * (1 - lift), 6 * (1 - lift));
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_restore(cr);
        assetgen::setColour(cr, withAlpha(hex(0x9FB9D6), 0.7 * (1 - lift)));
        cairo_fill(cr);
    }
    // A separate loop after all the shadows, so that no shadow falls on an elf.
    for (const ElfPose& pose : poses)
        drawElf(cr, pose, Pass::Colour);
    cairo_restore(cr);
    drawBarCode(cr, frame);
}

void drawMatteFrame(cairo_t* cr, const std::vector<ElfPose>& poses)
{
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, PICTURE_WIDTH, FRAME_HEIGHT);
    // White covers the strip's rows as well; the clip that follows then keeps the elves out of
    // them.
    assetgen::setColour(cr, { 1, 1, 1 });
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT);
    cairo_clip(cr);
    // White on white changes nothing: an elf needs its whole silhouette only where it may cover a
    // hole drawn before it; otherwise its own hole and the brim over the hole's top are enough.
    std::vector<Box> holes;
    for (const ElfPose& pose : poses) {
        const Box bounds = elfBounds(pose);
        // Only holes of elves drawn earlier count. The boxes are generous, and a needless match
        // merely costs a full drawing, while a missed one would leave a hole open through an elf
        // standing in front.
        const bool coversHole
            = std::any_of(holes.begin(), holes.end(), [&](const Box& hole) { return hole.meets(bounds); });
        if (coversHole) {
            drawElf(cr, pose, Pass::Matte);
        } else if (pose.faceVisible) {
            cairo_save(cr);
            cairo_transform(cr, &pose.head);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            fillHole(cr, Pass::Matte);
            drawBrim(cr, Pass::Matte);
            cairo_restore(cr);
        }
        // Added after the test, so that an elf is not compared with its own hole, and in both
        // cases, since later elves may cover it.
        if (pose.faceVisible) holes.push_back(holeBounds(pose));
    }
    cairo_restore(cr);
}

}
