// Contact sheets of the dance as the files hold it: frames decoded back from the videos and laid
// over a checkerboard (matte applied) with a red cross on every placement's pivot, the same frames
// composed with stand-in heads the way the player composes them, and the five thumbnails.
#include "Canvas.h"
#include "Dance.h"
#include "DanceModel.h"
#include "Elves.h"
#include "OverlaySheet.h"

#include <cairo.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <platform/Bitmap.h>
#include <platform/Video.h>
#include <platform/desktop/FfmpegVideo.h>
#include <string>

namespace assetgen {

namespace {

    using namespace dance;

    using Surface = CairoSurface;

    // Recovers the frame number from the strip below the picture, so writeFrameSheets can tell
    // which frame a seek really delivered. The bitmap must be the whole decoded frame, strip rows
    // included, at the given scale.
    int readBarCode(const platform::Bitmap& frame, int scale)
    {
        int number = 0;
        for (int cell = 0; cell < BAR_CELLS; ++cell) {
            // One pixel stands for each cell, taken halfway down the strip, away from the border
            // with the picture where video compression could mix the two.
            const uint32_t pixel = frame.getPixel32(
                (10 + BAR_CELL_WIDTH * cell) * scale, (PICTURE_HEIGHT + STRIP_HEIGHT / 2) * scale);
            // The first cell is the most significant bit, so each step doubles what came before.
            // Frame 240 is 000011110000: the first eight cells give 15, and the four dark ones
            // then make 30, 60, 120 and 240. The threshold of 128 absorbs the grey shifts of lossy
            // video.
            number = number * 2 + ((pixel & 0xFF) >= 128 ? 1 : 0);
        }
        return number;
    }

    // The picture rows of a frame as a premultiplied cairo surface.
    Surface pictureSurface(const platform::Bitmap& frame, int scale)
    {
        Surface surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width(), PICTURE_HEIGHT * scale));
        uint8_t* data = cairo_image_surface_get_data(surface.get());
        // Cairo chooses the row length in bytes, so rows are found through the stride and not
        // through the width.
        const int stride = cairo_image_surface_get_stride(surface.get());
        for (int y = 0; y < PICTURE_HEIGHT * scale; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < frame.width(); ++x) {
                const uint32_t pixel = frame.getPixel32(x, y);
                // Cairo's ARGB32 expects colours already multiplied by alpha. Adding 127 before
                // the division rounds to nearest: 200 at alpha 128 becomes 25727 / 255 = 100. The
                // division happens before the shift, which puts the result back into its channel.
                const uint32_t alpha = pixel >> 24;
                auto premultiply
                    = [&](int shift) { return (((pixel >> shift) & 0xFF) * alpha + 127) / 255 << shift; };
                row[x] = (alpha << 24) | premultiply(16) | premultiply(8) | premultiply(0);
            }
        }
        // The pixels were written behind cairo's back, so it has to be told before the surface
        // serves as a source.
        cairo_surface_mark_dirty(surface.get());
        return surface;
    }

    void paintCheckerboard(cairo_t* cr, int width, int height, int cell)
    {
        for (int y = 0; y < height; y += cell)
            for (int x = 0; x < width; x += cell) {
                // The parity of column plus row alternates the greys: with 8-pixel cells, (8, 0)
                // gives 1 and is light, (8, 8) gives 2 and is dark.
                const double grey = ((x / cell + y / cell) % 2) ? 0.82 : 0.6;
                setColour(cr, { grey, grey, grey });
                cairo_rectangle(cr, x, y, cell, cell);
                cairo_fill(cr);
            }
    }

    // Expects a context already scaled to picture units, since both the positions and the size of
    // the crosses are in those units.
    void markPivots(cairo_t* cr, const nlohmann::json& placements)
    {
        setColour(cr, { 1, 0, 0 });
        cairo_set_line_width(cr, 1.2);
        for (const auto& placement : placements) {
            // The table stores x without OFFSET_X, which poseFrame subtracts, so it is added back
            // here just as headMatrix does.
            const double x = placement[1].get<double>() + OFFSET_X;
            const double y = placement[2].get<double>();
            cairo_move_to(cr, x - 5, y);
            cairo_line_to(cr, x + 5, y);
            cairo_move_to(cr, x, y - 5);
            cairo_line_to(cr, x, y + 5);
        }
        // Each cairo_move_to starts a separate piece of the path, so one stroke draws all crosses
        // without joining them.
        cairo_stroke(cr);
    }

    // Writes two pictures for each sampled frame of one video size. Stops at the first failure
    // with the reason in error; sheets written before that stay on disk.
    bool writeFrameSheets(const std::filesystem::path& installDir, const std::filesystem::path& contactDir,
        int scale, const nlohmann::json& table, cairo_surface_t* head, std::string& error)
    {
        const std::string video = "render-hd-x" + std::to_string(scale) + ".flv";
        // The app's own video stream, in lockstep so that a seek waits for its picture.
        platform::FfmpegVideo videos(platform::FfmpegVideo::Options { .lockstep = true });
        const std::unique_ptr<platform::VideoStream> stream = videos.open(installDir / "videos" / video);
        if (!stream->error().empty()) {
            error = stream->error();
            return false;
        }
        platform::Bitmap frame(stream->width(), stream->height());
        for (int number : { 0, 240, 600 }) {
            stream->seek(double(number) / FRAMES_PER_SECOND);
            // The picture must be copied before its bar code is read. The number has to match
            // because the placements are looked up by it, and a neighbouring frame would show the
            // heads off their holes.
            if (!stream->copyPicture(frame) || readBarCode(frame, scale) != number) {
                error = video + " has no frame reading " + std::to_string(number);
                return false;
            }
            const nlohmann::json& placements = table.at("frames").at(size_t(number));
            Surface picture = pictureSurface(frame, scale);
            const int width = frame.width();
            const int height = PICTURE_HEIGHT * scale;
            char name[64];

            Surface sheet(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
            CairoContext context = makeContext(sheet.get());
            cairo_t* cr = context.get();
            // The cell grows with the scale, so both video sizes show the same pattern.
            paintCheckerboard(cr, width, height, 8 * scale);
            cairo_set_source_surface(cr, picture.get(), 0, 0);
            cairo_paint(cr);
            // Scaling comes after the picture is painted: the picture is already in pixels, while
            // the pivots are in picture units.
            cairo_scale(cr, scale, scale);
            markPivots(cr, placements);
            // The scale goes away with this context, so the second composition on the same surface
            // starts in plain pixels again.
            context.reset();
            std::snprintf(name, sizeof name, "dance-frame-%04d%s.png", number, scale == 2 ? "-2x" : "");
            if (cairo_surface_write_to_png(sheet.get(), (contactDir / name).c_str())
                != CAIRO_STATUS_SUCCESS) {
                error = "cannot write " + (contactDir / name).string();
                return false;
            }

            // As the player shows it: heads on black, the first placement on top, the video over them.
            context = makeContext(sheet.get());
            cr = context.get();
            setColour(cr, { 0, 0, 0 });
            cairo_paint(cr);
            // Later paint covers earlier paint, so the list is walked backwards to leave its first
            // head uppermost.
            for (auto placement = placements.rbegin(); placement != placements.rend(); ++placement) {
                const Placement values { (*placement)[0].get<int>(), (*placement)[1].get<double>(),
                    (*placement)[2].get<double>(), (*placement)[3].get<double>(),
                    (*placement)[4].get<double>() };
                const cairo_matrix_t matrix = headMatrix(values);
                cairo_save(cr);
                // Cairo applies the latest transform first: head pixels pass through headMatrix
                // into picture units, then through the scale into video pixels. The save and
                // restore keep one head's transform from reaching the next.
                cairo_scale(cr, scale, scale);
                cairo_transform(cr, &matrix);
                cairo_set_source_surface(cr, head, 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
            }
            cairo_set_source_surface(cr, picture.get(), 0, 0);
            cairo_paint(cr);
            context.reset();
            std::snprintf(name, sizeof name, "dance-frame-%04d%s-heads.png", number, scale == 2 ? "-2x" : "");
            if (cairo_surface_write_to_png(sheet.get(), (contactDir / name).c_str())
                != CAIRO_STATUS_SUCCESS) {
                error = "cannot write " + (contactDir / name).string();
                return false;
            }
        }
        return true;
    }

    // The five thumbnails as the end card composes them: heads on black, the sheet's region over them.
    bool writeThumbnailSheet(const std::filesystem::path& installDir, const std::filesystem::path& contactDir,
        cairo_surface_t* head, std::string& error)
    {
        const std::filesystem::path sheetFile = installDir / "images" / "thumbnail-overlay.png";
        Surface overlay(cairo_image_surface_create_from_png(sheetFile.c_str()));
        // Cairo hands back a surface in an error state when loading fails, not a null pointer, so
        // the status is what tells.
        if (cairo_surface_status(overlay.get()) != CAIRO_STATUS_SUCCESS) {
            error = "cannot read " + sheetFile.string();
            return false;
        }
        const int gap = 10;
        Surface sheet(cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, 3 * THUMBNAIL_WIDTH + 2 * gap, 2 * THUMBNAIL_HEIGHT + gap));
        CairoContext context = makeContext(sheet.get());
        cairo_t* cr = context.get();
        setColour(cr, { 1, 1, 1 });
        cairo_paint(cr);
        for (int heads = 1; heads <= 5; ++heads) {
            // Three thumbnails fill the first row; 4 heads land in column 0 of row 1 and 5 heads
            // in column 1, leaving the last place white.
            const int column = (heads - 1) % 3;
            const int row = (heads - 1) / 3;
            cairo_save(cr);
            cairo_translate(cr, column * (THUMBNAIL_WIDTH + gap), row * (THUMBNAIL_HEIGHT + gap));
            // The clip keeps heads and overlay inside their own thumbnail. Without it the overlay
            // would paint the rest of the sheet across the neighbours.
            cairo_rectangle(cr, 0, 0, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
            cairo_clip(cr);
            setColour(cr, { 0, 0, 0 });
            cairo_paint(cr);
            for (const ThumbnailSpot& spot : formats::thumbnailSpots(heads)) {
                const cairo_matrix_t matrix = thumbnailHeadMatrix(spot);
                cairo_save(cr);
                cairo_transform(cr, &matrix);
                cairo_set_source_surface(cr, head, 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
            }
            for (const SheetRegion& region : sheetRegions(heads)) {
                // The negative offset brings the region's corner to the thumbnail's origin: for a
                // region at (100, 50), that sheet pixel lands on (0, 0).
                cairo_set_source_surface(cr, overlay.get(), -region.x, -region.y);
                cairo_paint(cr);
            }
            cairo_restore(cr);
        }
        context.reset();
        const std::filesystem::path file = contactDir / "dance-thumbnails.png";
        if (cairo_surface_write_to_png(sheet.get(), file.c_str()) != CAIRO_STATUS_SUCCESS) {
            error = "cannot write " + file.string();
            return false;
        }
        return true;
    }

}

// Reads only finished files, so the videos, the table and the thumbnail overlay must already be in
// installDir. Failures go to stderr and return false.
bool writeDanceContactSheets(const std::filesystem::path& installDir, const std::filesystem::path& contactDir)
{
    std::string error;
    std::error_code fileError;
    std::filesystem::create_directories(contactDir, fileError);
    std::ifstream tableFile(installDir / "json" / "render.json");
    // With exceptions off, a missing or malformed file yields a discarded value, which the next
    // check catches.
    const nlohmann::json table = nlohmann::json::parse(tableFile, nullptr, /*allow_exceptions=*/false);
    if (table.is_discarded() || !table.contains("frames")) {
        std::fprintf(stderr, "dance: cannot read %s\n", (installDir / "json" / "render.json").c_str());
        return false;
    }
    // The placeholder face stands in for a user's head.
    Canvas head(400, 600, 1);
    // The head is drawn once at 400 x 600, the pixel space headMatrix maps from, and shared by all
    // sheets.
    drawHappyFace(head);
    cairo_surface_flush(head.surface());
    bool ok = true;
    // Testing ok in the loop condition stops after the first failure, so error still names that
    // one when it is printed.
    for (int scale = 1; ok && scale <= 2; ++scale)
        ok = writeFrameSheets(installDir, contactDir, scale, table, head.surface(), error);
    ok = ok && writeThumbnailSheet(installDir, contactDir, head.surface(), error);
    if (!ok) std::fprintf(stderr, "dance: %s\n", error.c_str());
    return ok;
}

}
