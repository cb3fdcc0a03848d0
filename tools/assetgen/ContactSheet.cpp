/*
 * Loads the PNGs of a folder, works out where each one goes, then paints and saves the pages. It
 * runs in three passes: scale the pictures into `entries`, give each a page and corner in
 * `places`, then draw page by page. The two lists are matched by index, so an item must never be
 * added to or dropped from just one of them. Layout has to finish before drawing starts, because a
 * canvas needs its final height and the file names depend on the number of pages.
 */
#include "ContactSheet.h"

#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace assetgen {

namespace fs = std::filesystem;

namespace {

    struct Entry {
        std::string name;
        CairoSurface picture;
        double scale;
        double width, height; // on the sheet
    };

    void checkerboard(cairo_t* cr, Box box)
    {
        cairo_save(cr);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_clip(cr);
        setColour(cr, { 0.8, 0.8, 0.8 });
        cairo_paint(cr);
        setColour(cr, { 0.62, 0.62, 0.62 });
        // Odd rows start 8 units further right, so the squares alternate. Those that stick out of
        // the box are cut off by the clip.
        for (double y = box.y; y < box.bottom(); y += 8)
            for (double x = box.x + (int((y - box.y) / 8) % 2) * 8; x < box.right(); x += 16)
                cairo_rectangle(cr, x, y, 8, 8);
        cairo_fill(cr);
        cairo_restore(cr);
    }

}

bool writeContactSheet(const std::filesystem::path& folder, const std::filesystem::path& sheet)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error))
        if (item.path().extension() == ".png") files.push_back(item.path());
    // A folder that cannot be opened yields an end iterator, so the loop above does nothing and
    // the failure is caught here.
    if (error) {
        std::fprintf(stderr, "assetgen: cannot read %s\n", folder.c_str());
        return false;
    }
    // Directory order is unspecified; sorting keeps the pictures in the same order from run to
    // run.
    std::sort(files.begin(), files.end());

    // Big pictures are shrunk to fit a cell; small ones show at their own size.
    const double maxWidth = 360, maxHeight = 260, sheetWidth = 1600, labelHeight = 16, gap = 12;
    std::vector<Entry> entries;
    for (const auto& file : files) {
        CairoSurface picture(cairo_image_surface_create_from_png(file.c_str()));
        if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) continue;
        const double w = cairo_image_surface_get_width(picture.get());
        const double h = cairo_image_surface_get_height(picture.get());
        // The 1.0 prevents enlarging. A 720 x 260 picture gets min(1, 0.5, 1) = 0.5 and shows at
        // 360 x 130.
        const double scale = std::min({ 1.0, maxWidth / w, maxHeight / h });
        entries.push_back({ file.stem().string(), std::move(picture), scale, w * scale, h * scale });
    }

    // Rows of pictures, left to right, on pages short enough to look over on a screen.
    struct Placed {
        size_t page;
        double x, y;
    };
    const double pageHeight = 1000;
    std::vector<Placed> places;
    std::vector<double> pageHeights { 0 };
    double x = gap, y = gap, rowHeight = 0;
    for (const auto& entry : entries) {
        // Narrow pictures still take up 110 units, which leaves room for their label.
        const double cellWidth = std::max(entry.width, 110.0);
        if (x + cellWidth > sheetWidth - gap) {
            x = gap;
            y += rowHeight + labelHeight + gap;
            rowHeight = 0;
        }
        // A tall picture can also break the page in mid-row: at y 750 a height of 200 ends at 966
        // and stays, while 260 ends at 1026 and moves on. `y > gap` keeps a page's first row in
        // place, so no page is left empty.
        if (y + entry.height + labelHeight > pageHeight && y > gap) {
            pageHeights.push_back(0);
            x = gap;
            y = gap;
            rowHeight = 0;
        }
        places.push_back({ pageHeights.size() - 1, x, y });
        x += cellWidth + gap;
        rowHeight = std::max(rowHeight, entry.height);
        pageHeights.back() = std::max(pageHeights.back(), y + rowHeight + labelHeight + gap);
    }

    bool ok = true;
    for (size_t page = 0; page < pageHeights.size(); ++page) {
        Canvas canvas(sheetWidth, pageHeights[page], 1);
        cairo_t* cr = canvas.cr();
        setColour(cr, { 1, 1, 1 });
        cairo_paint(cr);
        TextStyle label;
        label.face = Face::Sans;
        label.size = 11;
        label.colour = { 0.1, 0.1, 0.1, 1 };
        for (size_t i = 0; i < entries.size(); ++i) {
            if (places[i].page != page) continue;
            const Entry& entry = entries[i];
            const Box cell { places[i].x, places[i].y, entry.width, entry.height };
            checkerboard(cr, cell);
            cairo_save(cr);
            cairo_translate(cr, cell.x, cell.y);
            cairo_scale(cr, entry.scale, entry.scale);
            cairo_set_source_surface(cr, entry.picture.get(), 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            char size[32];
            std::snprintf(size, sizeof size, " %dx%d", cairo_image_surface_get_width(entry.picture.get()),
                cairo_image_surface_get_height(entry.picture.get()));
            drawText(cr, entry.name + size, cell.x, cell.bottom() + labelHeight / 2 + 1, label, Align::Left);
        }
        fs::path file = sheet;
        if (pageHeights.size() > 1)
            file.replace_filename(
                sheet.stem().string() + "-" + std::to_string(page + 1) + sheet.extension().string());
        // `writePng` stands first in the `&&`, so the remaining pages are still written after one
        // has failed.
        ok = canvas.writePng(file) && ok;
    }
    return ok;
}

}
