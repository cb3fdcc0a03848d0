#include "OverlaySheet.h"

#include "CairoHandles.h"
#include "Canvas.h"
#include "DanceArt.h"
#include "Files.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace assetgen::dance {

namespace {

    constexpr int SHEET_WIDTH = 920;
    constexpr int SHEET_HEIGHT = 1035;
    constexpr int THUMB_WIDTH = THUMBNAIL_WIDTH;
    constexpr int THUMB_HEIGHT = THUMBNAIL_HEIGHT;
    constexpr double THUMB_STRETCH = formats::THUMBNAIL_HEAD_STRETCH;
    constexpr double THUMB_PIVOT_X = formats::THUMBNAIL_HEAD_ANCHOR_X;
    constexpr double THUMB_PIVOT_Y = formats::THUMBNAIL_HEAD_ANCHOR_Y;
    // The frame round each picture; its outer rows are one flat colour so that the two regions that
    // share rows of the sheet (two heads and the first layer of one head) agree there.
    constexpr double BORDER = 16;
    constexpr double BORDER_FLAT = 12;

    using Spot = ThumbnailSpot;

    using Region = SheetRegion;
    // Drawn in this order; the one-head picture's first layer shares rows with the two-head picture.
    const Region REGIONS[5] = { { 460, 679 }, { 460, 345 }, { 0, 345 }, { 460, 0 }, { 0, 0 } };
    const Region ONE_HEAD_TOP { 0, 690 };

    // The thumbnail lays a head out with its top-left corner at (x - 203 s, y - 468 s), turned about
    // that corner and scaled by 1.04 s; the elf is built around that head.
    ElfPose poseFor(const Spot& spot, int index)
    {
        ElfPose pose;
        pose.elf = index;
        const double rotation = spot.degrees * std::numbers::pi / 180;
        pose.head = thumbnailHeadMatrix(spot);
        double chinX = 200;
        double chinY = 590;
        cairo_matrix_transform_point(&pose.head, &chinX, &chinY);
        const double size = spot.scale * THUMB_STRETCH / 0.158;
        cairo_matrix_init_translate(&pose.body, chinX, chinY);
        cairo_matrix_rotate(&pose.body, rotation);
        cairo_matrix_scale(&pose.body, size, size);
        cairo_matrix_translate(&pose.body, 0, 96);
        const bool waving = index % 2 == 1;
        pose.armLeft = waving ? 2.4 : 0.5;
        pose.armRight = waving ? 0.5 : 2.2;
        pose.beanie = true;
        return pose;
    }

    void drawScene(cairo_t* cr)
    {
        // The dance's winter backdrop, scaled to the picture's height and centred.
        const double scale = double(THUMB_HEIGHT) / PICTURE_HEIGHT;
        cairo_save(cr);
        cairo_translate(cr, (THUMB_WIDTH - PICTURE_WIDTH * scale) / 2, 0);
        cairo_scale(cr, scale, scale);
        drawBackdrop(cr);
        cairo_restore(cr);
    }

    void drawBorder(cairo_t* cr)
    {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr, 0, 0, THUMB_WIDTH, THUMB_HEIGHT);
        cairo_rectangle(cr, BORDER, BORDER, THUMB_WIDTH - 2 * BORDER, THUMB_HEIGHT - 2 * BORDER);
        setColour(cr, hex(0x1F5B3A));
        cairo_fill(cr);
        cairo_rectangle(
            cr, BORDER_FLAT, BORDER_FLAT, THUMB_WIDTH - 2 * BORDER_FLAT, THUMB_HEIGHT - 2 * BORDER_FLAT);
        cairo_rectangle(cr, BORDER, BORDER, THUMB_WIDTH - 2 * BORDER, THUMB_HEIGHT - 2 * BORDER);
        setColour(cr, hex(0xF2C14E));
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }

    void clipInsideBorder(cairo_t* cr)
    {
        cairo_rectangle(cr, BORDER, BORDER, THUMB_WIDTH - 2 * BORDER, THUMB_HEIGHT - 2 * BORDER);
        cairo_clip(cr);
    }

    // Back row first, so the front row's hats and shoulders overlap the back row's bodies.
    void drawElves(cairo_t* cr, std::span<const Spot> spots)
    {
        std::vector<int> order(spots.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(),
            [&](int a, int b) { return spots[size_t(a)].y < spots[size_t(b)].y; });
        for (int index : order)
            drawElf(cr, poseFor(spots[size_t(index)], index), Pass::Cutout);
    }

    void drawRegion(cairo_t* cr, const Region& region, int heads)
    {
        cairo_save(cr);
        cairo_rectangle(cr, region.x, region.y, THUMB_WIDTH, THUMB_HEIGHT);
        cairo_clip(cr);
        cairo_translate(cr, region.x, region.y);
        const std::span<const Spot> spots = formats::thumbnailSpots(heads);
        drawScene(cr);
        if (heads == 1) {
            // First layer of the one-head picture: the scene with room for the elf's whole head; the
            // second layer (drawn over it by the app) brings the elf and its face hole.
            const ElfPose pose = poseFor(spots[0], 0);
            cairo_save(cr);
            cairo_transform(cr, &pose.head);
            appendHeadOutline(cr, 1.06);
            cairo_restore(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_fill(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        } else {
            cairo_save(cr);
            clipInsideBorder(cr);
            drawElves(cr, spots);
            cairo_restore(cr);
        }
        drawBorder(cr);
        cairo_restore(cr);
    }

    void drawOneHeadTop(cairo_t* cr)
    {
        cairo_save(cr);
        cairo_translate(cr, ONE_HEAD_TOP.x, ONE_HEAD_TOP.y);
        clipInsideBorder(cr);
        drawElves(cr, formats::thumbnailSpots(1));
        cairo_restore(cr);
    }

}

cairo_matrix_t thumbnailHeadMatrix(const ThumbnailSpot& spot)
{
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(
        &matrix, spot.x - THUMB_PIVOT_X * spot.scale, spot.y - THUMB_PIVOT_Y * spot.scale);
    cairo_matrix_rotate(&matrix, spot.degrees * std::numbers::pi / 180);
    cairo_matrix_scale(&matrix, spot.scale * THUMB_STRETCH, spot.scale * THUMB_STRETCH);
    return matrix;
}

std::vector<SheetRegion> sheetRegions(int heads)
{
    if (heads == 1) return { REGIONS[0], ONE_HEAD_TOP };
    return { REGIONS[heads - 1] };
}

bool writeOverlaySheet(const std::filesystem::path& path, std::string& error)
{
    const CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SHEET_WIDTH, SHEET_HEIGHT));
    CairoContext cr = makeContext(surface.get());
    for (int heads = 1; heads <= 5; ++heads)
        drawRegion(cr.get(), REGIONS[heads - 1], heads);
    drawOneHeadTop(cr.get());
    cr.reset();
    const std::filesystem::path partial = partialName(path);
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), partial.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path.string() + ": " + cairo_status_to_string(status);
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    if (!putInPlace(partial, path)) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}
