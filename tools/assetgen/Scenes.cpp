/*
 * Paints four small cartoon scenes of an elf, each with a transparent hole where a face can show
 * through. drawCarouselScene() looks up the head's place for a row, moves the origin to the middle
 * of the canvas, clips to a rounded 146 x 110 box and hands over to one scene function. The scenes
 * hang ears, hole and hat on the same HeadPlace, so these follow the head when the table changes.
 * Painting order matters: the hole erases what is already there, so backdrop and ears come before
 * it, and the hat after it to overlap its edge.
 */
#include "Scenes.h"

#include "Art.h"
#include "CairoHandles.h"
#include "Elves.h"

#include <cmath>

namespace assetgen {

namespace {

    // Places the 400 x 600 head picture with its centre (200, 300) at (x, y). A scale of 0.13
    // makes it 52 x 78 box units. map() and apply() are the same transform: map() converts single
    // points and leaves cairo's units alone, while apply() changes the matrix for whole paths.
    // They must be changed together.
    struct HeadPlace {
        double x, y, scale, turn; // turn in radians

        // A point of the 400 x 600 head picture, in box units.
        void map(double px, double py, double& outX, double& outY) const
        {
            const double u = (px - 200) * scale;
            const double v = (py - 300) * scale;
            outX = x + u * std::cos(turn) - v * std::sin(turn);
            outY = y + u * std::sin(turn) + v * std::cos(turn);
        }
        void apply(cairo_t* cr) const
        {
            // Cairo applies the last call to a point first: the picture's centre goes to the
            // origin, then it is scaled, turned and moved into place.
            cairo_translate(cr, x, y);
            cairo_rotate(cr, turn);
            cairo_scale(cr, scale, scale);
            cairo_translate(cr, -200, -300);
        }
    };

    // Sizes the tunic from the head: a scale of 0.13 gives a width of 67.6, so the tunic spreads
    // 50.7 to each side at the bottom. It starts slightly above the chin point, and cutFaceHole()
    // later removes what covers the face.
    void shoulders(cairo_t* cr, const HeadPlace& head, Rgba tunic, Rgba trim)
    {
        double chinX, chinY;
        head.map(200, 590, chinX, chinY);
        const double width = 400 * head.scale * 1.3;
        cairo_save(cr);
        cairo_translate(cr, chinX, chinY);
        // The body takes 0.6 of the head's turn: a head at -12 degrees gets shoulders at -7.2.
        cairo_rotate(cr, head.turn * 0.6);
        cairo_move_to(cr, -width * 0.3, -4);
        cairo_curve_to(cr, -width * 0.6, 0, -width * 0.7, width * 0.2, -width * 0.75, width * 0.6);
        cairo_line_to(cr, width * 0.75, width * 0.6);
        cairo_curve_to(cr, width * 0.7, width * 0.2, width * 0.6, 0, width * 0.3, -4);
        cairo_close_path(cr);
        setColour(cr, tunic);
        cairo_fill(cr);
        // The collar is a zigzag of 6 points, each 0.14 of the width across.
        const int points = 6;
        cairo_move_to(cr, -width * 0.42, -3);
        for (int i = 0; i < points; ++i) {
            const double x0 = -width * 0.42 + width * 0.84 * i / points;
            const double x1 = -width * 0.42 + width * 0.84 * (i + 1) / points;
            cairo_line_to(cr, (x0 + x1) / 2, width * 0.16);
            cairo_line_to(cr, x1, -3);
        }
        cairo_close_path(cr);
        setColour(cr, trim);
        cairo_fill(cr);
        cairo_restore(cr);
    }

    void ears(cairo_t* cr, const HeadPlace& head)
    {
        for (int side : { -1, 1 }) {
            double baseX, baseY, lowX, lowY, tipX, tipY;
            head.map(200 + side * 195, 270, baseX, baseY);
            head.map(200 + side * 192, 390, lowX, lowY);
            head.map(200 + side * 290, 220, tipX, tipY);
            cairo_move_to(cr, baseX, baseY);
            cairo_curve_to(cr, baseX, baseY, tipX, tipY + 1, tipX, tipY);
            // The bend under the ear is 6 units at scale 0.13 and shrinks with the head, to 3.6 at
            // 0.078.
            cairo_curve_to(cr, tipX, tipY + 6 * head.scale / 0.13, lowX, lowY, lowX, lowY);
            cairo_close_path(cr);
            setColour(cr, palette::skin);
            cairo_fill_preserve(cr);
            setColour(cr, palette::skinShade);
            cairo_set_line_width(cr, 0.8);
            cairo_stroke(cr);
        }
    }

    void cutFaceHole(cairo_t* cr, const HeadPlace& head)
    {
        // The hole is a little smaller than the head, so the scene frames the face.
        cairo_save(cr);
        head.apply(cr);
        // Shrinks the outline about the picture's centre and moves it 10 units down. A point at
        // height 0 goes to 28 and one at 600 to 592, so the hole gives up more at the top than at
        // the chin.
        cairo_translate(cr, 200, 310);
        cairo_scale(cr, 0.93, 0.94);
        cairo_translate(cr, -200, -300);
        headOutlinePath(cr);
        cairo_restore(cr);
        // The fill below uses up the path, so a copy is kept for the rim. It is taken after the
        // restore, in box units, and has to be appended under that same matrix.
        const CairoPath hole(cairo_copy_path(cr));
        cairo_save(cr);
        // CLEAR makes the pixels transparent instead of painting them. The save around it matters,
        // because the rim and the hat would otherwise erase as well.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_append_path(cr, hole.get());
        setColour(cr, withAlpha(palette::night, 0.35));
        cairo_set_line_width(cr, 0.9);
        cairo_stroke(cr);
    }

    // Sets the brim at height 172 of the head picture, 128 units above its centre, and takes the
    // head's half-width at that same height so that the two fit. The height passed after the turn
    // lies 225 picture units above the brim, which is 29.25 box units at scale 0.13.
    void hat(cairo_t* cr, const HeadPlace& head, Rgba cloth, Rgba dark, bool stripes, double lean)
    {
        double brimX, brimY;
        head.map(200, 172, brimX, brimY);
        const double halfWidth = headHalfWidthAt(172) * head.scale;
        drawHat(cr, brimX, brimY, halfWidth, head.turn, brimY - 300 * head.scale * 0.75, lean,
            { cloth, dark, stripes });
    }

    void frostRun(cairo_t* cr, const HeadPlace& head)
    {
        setVerticalGradient(cr, { -73, -55, 146, 110 }, hex(0x8CC8F0), palette::frost);
        cairo_paint(cr);
        Random random(11);
        // The trees come before the snow bank, which covers whatever of them reaches below its
        // edge.
        for (double x : { -60.0, -45.0, 50.0, 64.0 })
            pineTree(cr, x, 22, 20, 44, palette::pine, true);
        cairo_move_to(cr, -73, 55);
        cairo_line_to(cr, -73, 24);
        cairo_curve_to(cr, -30, 14, 30, 30, 73, 18);
        cairo_line_to(cr, 73, 55);
        cairo_close_path(cr);
        setColour(cr, palette::snow);
        cairo_fill(cr);
        // Speed lines behind the runner.
        for (int i = 0; i < 4; ++i) {
            const double y = -14 + i * 12;
            cairo_move_to(cr, -68, y);
            cairo_line_to(cr, -38 - i * 3, y);
        }
        setColour(cr, withAlpha(palette::white, 0.9));
        cairo_set_line_width(cr, 2.2);
        cairo_stroke(cr);
        // Arms pumping: one forward and up, one back.
        cairo_move_to(cr, -14, 44);
        cairo_curve_to(cr, -34, 42, -40, 32, -44, 22);
        cairo_move_to(cr, 14, 44);
        cairo_curve_to(cr, 32, 50, 40, 44, 48, 34);
        setColour(cr, palette::pine);
        cairo_set_line_width(cr, 8);
        cairo_stroke(cr);
        circlePath(cr, -44, 21, 4.5);
        circlePath(cr, 48, 33, 4.5);
        setColour(cr, palette::skin);
        cairo_fill(cr);
        shoulders(cr, head, palette::pine, palette::red);
        // The flakes fall before the hole is cut, so none is left hanging over the face.
        for (int i = 0; i < 24; ++i) {
            circlePath(cr, random.between(-73, 73), random.between(-55, 20), random.between(0.6, 1.6));
            setColour(cr, withAlpha(palette::white, 0.9));
            cairo_fill(cr);
        }
        ears(cr, head);
        cutFaceHole(cr, head);
        hat(cr, head, palette::red, palette::redDark, false, 16);
    }

    void bellWaltz(cairo_t* cr, const HeadPlace& head)
    {
        // The corners of the box lie about 91.4 units from the middle, just beyond the outer
        // radius of 90; there cairo carries on the last colour of a radial gradient.
        const CairoPattern warm(cairo_pattern_create_radial(0, -10, 5, 0, 0, 90));
        cairo_pattern_add_color_stop_rgb(warm.get(), 0, 0.95, 0.55, 0.35);
        cairo_pattern_add_color_stop_rgb(warm.get(), 1, 0.45, 0.07, 0.12);
        cairo_set_source(cr, warm.get());
        cairo_paint(cr);
        // Golden bells on ribbons in the top corners.
        for (int side : { -1, 1 }) {
            const double x = side * 56;
            cairo_move_to(cr, x, -55);
            cairo_line_to(cr, x, -34);
            setColour(cr, palette::red);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            cairo_move_to(cr, x - 9, -18);
            cairo_curve_to(cr, x - 8, -30, x - 7, -36, x, -36);
            cairo_curve_to(cr, x + 7, -36, x + 8, -30, x + 9, -18);
            cairo_close_path(cr);
            setColour(cr, palette::gold);
            // The path is kept so that the outline follows the same bell shape. The bell's top at
            // -36 covers the end of the ribbon at -34.
            cairo_fill_preserve(cr);
            setColour(cr, palette::goldDark);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            circlePath(cr, x, -16, 2.5);
            setColour(cr, palette::goldDark);
            cairo_fill(cr);
            hollySprig(cr, x, -38, 8);
        }
        Random random(5);
        for (int i = 0; i < 12; ++i) {
            starPath(cr, random.between(-70, 70), random.between(-50, 50), 2.6, 1, 4);
            setColour(cr, withAlpha(palette::gold, 0.85));
            cairo_fill(cr);
        }
        // A partner's hand in the elf's: a waltz hold.
        cairo_move_to(cr, 12, 44);
        cairo_curve_to(cr, 34, 40, 44, 20, 50, 4);
        setColour(cr, palette::red);
        cairo_set_line_width(cr, 8);
        cairo_stroke(cr);
        circlePath(cr, 51, 2, 4.5);
        setColour(cr, palette::skin);
        cairo_fill(cr);
        shoulders(cr, head, palette::red, palette::gold);
        ears(cr, head);
        cutFaceHole(cr, head);
        hat(cr, head, palette::pine, palette::pineDark, false, -18);
    }

    void tinselBeat(cairo_t* cr, const HeadPlace& head)
    {
        setVerticalGradient(cr, { -73, -55, 146, 110 }, hex(0x1B1446), palette::night);
        cairo_paint(cr);
        const Rgba beams[] = { withAlpha(palette::redLight, 0.35), withAlpha(palette::sky, 0.35),
            withAlpha(palette::gold, 0.35), withAlpha(palette::pineLight, 0.35) };
        // The beams fan out from one point at the top edge. At the bottom they are 24 units wide
        // and centred on -60, -20, 20 and 60.
        for (int i = 0; i < 4; ++i) {
            const double x = -60 + i * 40;
            cairo_move_to(cr, 0, -55);
            cairo_line_to(cr, x - 12, 55);
            cairo_line_to(cr, x + 12, 55);
            cairo_close_path(cr);
            setColour(cr, beams[i]);
            cairo_fill(cr);
        }
        // Tinsel strands hanging from the top edge.
        for (int strand = 0; strand < 9; ++strand) {
            const double x = -70 + strand * 17.5;
            cairo_move_to(cr, x, -55);
            // Six steps swing 2.5 units to either side of the strand. Odd strands drop 6 * 3.2 =
            // 19.2 units and even ones 25.2, which makes the fringe uneven.
            for (int k = 1; k <= 6; ++k)
                cairo_line_to(cr, x + (k % 2 ? 2.5 : -2.5), -55 + k * (strand % 2 ? 3.2 : 4.2));
            setColour(cr,
                strand % 3 == 0       ? palette::gold
                    : strand % 3 == 1 ? hex(0xD9E2EA)
                                      : palette::redLight);
            cairo_set_line_width(cr, 1.6);
            cairo_stroke(cr);
        }
        circlePath(cr, 56, -38, 10);
        setColour(cr, hex(0xC9D3DC));
        cairo_fill(cr);
        // Squares whose row and column add up to an even number go into one path, 13 of the 25,
        // for a chequered pattern.
        for (int row = -2; row <= 2; ++row)
            for (int column = -2; column <= 2; ++column)
                if ((row + column) % 2 == 0)
                    cairo_rectangle(cr, 56 + column * 4 - 1.5, -38 + row * 4 - 1.5, 3, 3);
        setColour(cr, palette::white);
        cairo_fill(cr);
        // Arms up: dancing.
        cairo_move_to(cr, -16, 44);
        cairo_curve_to(cr, -38, 36, -44, 20, -50, 2);
        cairo_move_to(cr, 16, 44);
        cairo_curve_to(cr, 38, 36, 44, 20, 50, 2);
        setColour(cr, palette::blue);
        cairo_set_line_width(cr, 8);
        cairo_stroke(cr);
        circlePath(cr, -50, 0, 4.5);
        circlePath(cr, 50, 0, 4.5);
        setColour(cr, palette::skin);
        cairo_fill(cr);
        shoulders(cr, head, palette::blue, palette::gold);
        TextStyle note;
        note.face = Face::Sans;
        note.size = 14;
        note.colour = palette::gold;
        drawText(cr, "\xE2\x99\xAA", -58, 30, note);
        drawText(cr, "\xE2\x99\xAB", 60, 26, note);
        ears(cr, head);
        cutFaceHole(cr, head);
        hat(cr, head, palette::red, palette::redDark, true, 14);
    }

    void chimneyDrop(cairo_t* cr, const HeadPlace& head)
    {
        setVerticalGradient(cr, { -73, -55, 146, 110 }, palette::night, palette::deepBlue);
        cairo_paint(cr);
        Random random(3);
        for (int i = 0; i < 30; ++i) {
            circlePath(cr, random.between(-73, 73), random.between(-55, 20), random.between(0.4, 1.1));
            setColour(cr, withAlpha(palette::white, random.between(0.5, 1)));
            cairo_fill(cr);
        }
        circlePath(cr, -48, -32, 12);
        setColour(cr, hex(0xFFF3C4));
        cairo_fill(cr);
        // A smaller disc in sky colours covers part of the moon and leaves a crescent, about 6.8
        // units thick at the lower left. It has a gradient because the sky behind it has one; a
        // change to the sky's colours needs a matching change here.
        circlePath(cr, -43, -35, 11);
        setVerticalGradient(cr, { -73, -55, 146, 60 }, palette::night, hex(0x102E55));
        cairo_fill(cr);
        // The roof slope and its snow.
        cairo_move_to(cr, -73, 55);
        cairo_line_to(cr, -73, 30);
        cairo_line_to(cr, 73, 10);
        cairo_line_to(cr, 73, 55);
        cairo_close_path(cr);
        setColour(cr, hex(0x7A2E24));
        cairo_fill(cr);
        // The tile lines keep the slope of the roof, falling 20 units from right to left. What
        // runs below the box is clipped.
        for (int row = 0; row < 6; ++row) {
            cairo_move_to(cr, -73, 36 + row * 8);
            cairo_line_to(cr, 73, 16 + row * 8);
        }
        setColour(cr, hex(0x5A1F18));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_move_to(cr, -73, 30);
        cairo_line_to(cr, 73, 10);
        setColour(cr, palette::snow);
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
        giftBox(cr, { -52, 14, 16, 16 }, palette::pineLight, palette::gold);
        giftBox(cr, { -34, 12, 12, 14 }, palette::sky, palette::red);
        // The head pops out of the chimney: the hole is drawn first, the chimney goes over the neck.
        ears(cr, head);
        cutFaceHole(cr, head);
        hat(cr, head, palette::red, palette::redDark, false, -10);
        double chinX, chinY;
        // The chimney starts above the bottom of the hole, so its opaque bricks close the hole
        // there. With this scene's place in the table the edge is near y = 41.2, which leaves
        // about 13.8 units down to the bottom of the box.
        head.map(200, 560, chinX, chinY);
        const Box chimney { head.x - 19, chinY, 38, 55 - chinY };
        cairo_rectangle(cr, chimney.x, chimney.y, chimney.width, chimney.height);
        setColour(cr, hex(0xA63D2E));
        cairo_fill(cr);
        for (int row = 0; row * 6 < chimney.height; ++row) {
            for (int column = 0; column < 4; ++column) {
                // Odd rows are shifted half a brick to the left, and the max() below keeps their
                // first brick from starting outside the wall. The rows begin 6 units down, where
                // the cap ends.
                const double x = chimney.x + column * 10 - (row % 2) * 5;
                cairo_rectangle(cr, std::max(chimney.x, x) + 0.5, chimney.y + 6 + row * 6 + 0.5, 9, 5);
            }
        }
        setColour(cr, hex(0x8A3024));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        roundedRectPath(cr, { chimney.x - 3, chimney.y - 1, chimney.width + 6, 7 }, 2);
        setColour(cr, hex(0x8A3024));
        cairo_fill(cr);
        roundedRectPath(cr, { chimney.x - 4, chimney.y - 3, chimney.width + 8, 4 }, 2);
        setColour(cr, palette::snow);
        cairo_fill(cr);
    }

}

const std::array<CarouselRow, 4>& carouselRows()
{
    // The order is tied to the switch in drawCarouselScene(), which picks a scene by the same
    // index; moving an entry means moving its case. The numbers are the head's x and y from the
    // middle of the box, its scale, and its turn in degrees.
    static const std::array<CarouselRow, 4> rows = { {
        { "frost-run", "Frost Run", 0, -2, 0.13, 0 },
        { "bell-waltz", "Bell Waltz", 4.2, -9, 0.127, -12 },
        { "tinsel-beat", "Tinsel Beat", 2, -11, 0.128, 0 },
        { "chimney-drop", "Chimney Drop", 25, 21, 0.078, -6 },
    } };
    return rows;
}

void drawCarouselScene(Canvas& canvas, int row)
{
    cairo_t* cr = canvas.cr();
    // The row must be from 0 to 3. The lookup is not checked and comes before the switch, so the
    // default case serves row 3 and does not catch other values.
    const CarouselRow& place = carouselRows()[size_t(row)];
    const HeadPlace head { place.headX, place.headY, place.headScale, place.headTurn * M_PI / 180 };
    // This move comes before the save, so the restore at the end does not undo it and the origin
    // stays in the middle of the canvas.
    cairo_translate(cr, canvas.width() / 2, canvas.height() / 2);
    cairo_save(cr);
    roundedRectPath(cr, { -73, -55, 146, 110 }, 6);
    // The clip bounds the full-surface paints of the backdrops and the parts that run past the
    // box. It also uses up the path, so a scene starts with an empty one.
    cairo_clip(cr);
    switch (row) {
    case 0:
        frostRun(cr, head);
        break;
    case 1:
        bellWaltz(cr, head);
        break;
    case 2:
        tinselBeat(cr, head);
        break;
    default:
        chimneyDrop(cr, head);
        break;
    }
    cairo_restore(cr);
}

}
