/*
 * Draws vector art and shaped text through cairo on a pixel surface that callers address in design
 * units. A Canvas owns the surface and a context scaled to it; the painting helpers work on a bare
 * cairo context, and the path helpers leave their path there for the caller to paint. For text,
 * the fonts are loaded once, shapeLine turns a line into placed glyphs, textPath joins the lines
 * into one outline with its ink extents, and drawText paints shadow, outline and fill from it.
 * drawTextInBox wraps and shrinks first, measuring through the same steps.
 */
#include "Canvas.h"

#include "Files.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <hb.h>
#include <mutex>
#include <sstream>
#include <utility>

namespace assetgen {

// Interpolates the four channels, alpha included, on straight values. t is not clamped, so values
// outside 0..1 run past the two colours: from 0.2 to 0.6, t = 0.25 gives 0.3 and t = 1.5 gives
// 0.8.
Rgba mix(Rgba a, Rgba b, double t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t };
}

Rgba withAlpha(Rgba colour, double alpha)
{
    colour.a = alpha;
    return colour;
}

// The pixel size is rounded here once: 328 x 40 at scale 2 gives 656 x 80 pixels. Members are
// initialised in the order the class declares them, and the context is made from the surface, so
// the surface has to stay declared first.
Canvas::Canvas(double designWidth, double designHeight, double scale)
    : canvasWidth(designWidth)
    , canvasHeight(designHeight)
    , pixelScale(scale)
    , cairoSurface(cairo_image_surface_create(
          CAIRO_FORMAT_ARGB32, int(std::lround(designWidth * scale)), int(std::lround(designHeight * scale))))
    , context(makeContext(cairoSurface.get()))
{
    // The scale and the round joins and caps are the context's base state. A drawer that changes
    // them outside a cairo_save and cairo_restore pair passes the change on to whatever is drawn
    // next.
    cairo_scale(context.get(), scale, scale);
    cairo_set_line_join(context.get(), CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(context.get(), CAIRO_LINE_CAP_ROUND);
}

int Canvas::pixelWidth() const { return cairo_image_surface_get_width(cairoSurface.get()); }
int Canvas::pixelHeight() const { return cairo_image_surface_get_height(cairoSurface.get()); }

uint32_t Canvas::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return 0;
    // Pending drawing must reach the pixel memory before it is read directly. The stride counts
    // bytes and may exceed 4 x width, so the row is found in bytes first and then read as 32-bit
    // words.
    cairo_surface_flush(cairoSurface.get());
    const auto* row = cairo_image_surface_get_data(cairoSurface.get())
        + size_t(y) * cairo_image_surface_get_stride(cairoSurface.get());
    const uint32_t premultiplied = reinterpret_cast<const uint32_t*>(row)[x];
    const uint32_t alpha = premultiplied >> 24;
    // A fully transparent pixel has no colour to recover, and leaving here keeps the division
    // below from dividing by zero.
    if (alpha == 0) return 0;
    auto channel = [&](int shift) {
        // Undoes the premultiplication, rounding to nearest: alpha 128 and a stored 64 give (64 *
        // 255 + 64) / 128 = 128. The cap at 255 keeps a channel from spilling into its neighbour's
        // bits.
        const uint32_t value = (premultiplied >> shift) & 0xFF;
        return std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha);
    };
    return (alpha << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

std::vector<uint8_t> Canvas::png() const
{
    std::vector<uint8_t> bytes;
    cairo_surface_flush(cairoSurface.get());
    // cairo hands over the encoded PNG in pieces, so the callback appends each one to the vector
    // passed as the closure.
    cairo_surface_write_to_png_stream(
        cairoSurface.get(),
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<uint8_t>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    return bytes;
}

bool Canvas::writePng(const std::filesystem::path& file) const { return writeWhole(file, png()); }

void setColour(cairo_t* cr, Rgba colour)
{
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
}

void roundedRectPath(cairo_t* cr, Box box, double radius)
{
    // A radius over half the shorter side would make the corner arcs overlap. A 100 x 20 box asked
    // for 15 gets 10, which turns its short sides into half circles.
    radius = std::min({ radius, box.width / 2, box.height / 2 });
    cairo_new_sub_path(cr);
    // With y pointing down, growing angles run clockwise, from the top right corner round to the
    // top left. cairo_arc joins its start to the current point with a straight line, and those
    // lines are the sides; the new sub-path keeps the first arc from being joined to older
    // geometry.
    cairo_arc(cr, box.right() - radius, box.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, box.right() - radius, box.bottom() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, box.x + radius, box.bottom() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, box.x + radius, box.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void fillRoundedRect(cairo_t* cr, Box box, double radius, Rgba colour)
{
    roundedRectPath(cr, box, radius);
    setColour(cr, colour);
    cairo_fill(cr);
}

void setVerticalGradient(cairo_t* cr, Box box, Rgba top, Rgba bottom)
{
    // The end points are taken in the user space in force at this call, and beyond the box the
    // gradient goes on in its end colours. cairo_set_source takes its own reference, so the local
    // handle can release the pattern on return.
    const CairoPattern gradient(cairo_pattern_create_linear(0, box.y, 0, box.bottom()));
    cairo_pattern_add_color_stop_rgba(gradient.get(), 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(gradient.get(), 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, gradient.get());
}

void circlePath(cairo_t* cr, double cx, double cy, double radius)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_close_path(cr);
}

// Walks 2 * points corners, the even ones on outer and the odd ones on inner. Five points give ten
// corners 36 degrees apart. With turn at 0 the first tip points straight up, since -M_PI / 2 is up
// when y grows downwards; a positive turn, in radians, goes clockwise.
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn)
{
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        const double angle = turn - M_PI / 2 + i * M_PI / points;
        const double radius = i % 2 == 0 ? outer : inner;
        cairo_line_to(cr, cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    cairo_close_path(cr);
}

namespace {

    // One font opened twice from the same file: shaper chooses and places the glyphs, cairoFace
    // supplies their outlines, and the two must agree on glyph numbers. Both pointers stay null
    // when the font was not loaded.
    struct LoadedFace {
        cairo_font_face_t* cairoFace = nullptr;
        hb_font_t* shaper = nullptr;
        double unitsPerEm = 1000;
        double ascender = 0.8; // in ems, for line placement
    };

    // Must equal the number of Face values. These are cast to indexes into both the path lists and
    // the loaded faces, so the lists have to follow the order of the enum.
    constexpr size_t FACE_COUNT = 6;

    struct FontSet {
        bool ok = false;
        std::array<LoadedFace, FACE_COUNT> faces;
    };

    // fontFile takes the first path that exists. Each list needs at least one entry, because its
    // front is the name printed when the font is missing.
    const std::vector<std::filesystem::path>& candidates(Face face)
    {
        static const std::array<std::vector<std::filesystem::path>, FACE_COUNT> paths = { {
            { "/usr/share/fonts/opentype/lobster/lobster.otf",
                "/usr/share/fonts/truetype/lobster/Lobster.otf",
                "/usr/share/fonts/opentype/lobster/Lobster.otf" },
            { "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf" },
            { "/usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf" },
            { "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf" },
            { "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf" },
            { "/usr/share/fonts/truetype/lato/Lato-Regular.ttf" },
        } };
        return paths[size_t(face)];
    }

    // cairo tells user data apart by the address of the key, so the key's content does not matter.
    const cairo_user_data_key_t FT_FACE_KEY {};

    // Faces are made once and shared by every drawing thread: cairo locks the FreeType face
    // whenever it reads glyphs, and harfbuzz fonts are immutable after creation.
    FontSet& fontSet()
    {
        static FontSet set;
        static std::once_flag once;
        // Threads arriving during loading wait here until it is done, and a failed load is not
        // tried again. Nothing in the lambda may reach fontSet, for instance through textWidth,
        // because call_once would then wait for itself.
        std::call_once(once, [] {
            FT_Library library = nullptr;
            if (FT_Init_FreeType(&library) != 0) {
                std::fprintf(stderr, "assetgen: FreeType does not start\n");
                return;
            }
            set.ok = true;
            for (size_t i = 0; i < FACE_COUNT; ++i) {
                const auto file = fontFile(Face(i));
                FT_Face ftFace = nullptr;
                if (file.empty() || FT_New_Face(library, file.c_str(), 0, &ftFace) != 0) {
                    std::fprintf(stderr, "assetgen: missing font %s\n", candidates(Face(i)).front().c_str());
                    // Loading goes on after a missing font, so one run names each missing one. The
                    // entry keeps its null pointers, and shapeLine tests for that.
                    set.ok = false;
                    continue;
                }
                LoadedFace& loaded = set.faces[i];
                loaded.cairoFace = cairo_ft_font_face_create_for_ft_face(ftFace, FT_LOAD_NO_HINTING);
                // The FreeType face must live as long as the cairo face that reads it, so its
                // release is tied to the end of the cairo face.
                cairo_font_face_set_user_data(loaded.cairoFace, &FT_FACE_KEY, ftFace,
                    [](void* face) { FT_Done_Face(static_cast<FT_Face>(face)); });
                loaded.unitsPerEm = ftFace->units_per_EM;
                loaded.ascender = double(ftFace->ascender) / ftFace->units_per_EM;
                hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
                hb_face_t* hbFace = hb_face_create(blob, 0);
                loaded.shaper = hb_font_create(hbFace);
                // With the scale set to the units per em, harfbuzz reports positions in font
                // units. One shared font can therefore serve different text sizes, and shapeLine
                // converts by size / unitsPerEm.
                hb_font_set_scale(loaded.shaper, int(loaded.unitsPerEm), int(loaded.unitsPerEm));
                // These calls drop the local references; the font holds on to the face, and the
                // face to the blob.
                hb_face_destroy(hbFace);
                hb_blob_destroy(blob);
            }
        });
        return set;
    }

    const LoadedFace& loadedFace(Face face) { return fontSet().faces[size_t(face)]; }

    struct ShapedLine {
        std::vector<cairo_glyph_t> glyphs;
        double advance = 0;
    };

    // Places the glyphs of one line along a baseline that starts at x, y. A face that was not
    // loaded gives no glyphs and an advance of 0.
    ShapedLine shapeLine(std::string_view line, Face face, double size, double x, double y)
    {
        ShapedLine shaped;
        const LoadedFace& loaded = loadedFace(face);
        if (!loaded.shaper) return shaped;
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, line.data(), int(line.size()), 0, int(line.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(loaded.shaper, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        const double unit = size / loaded.unitsPerEm;
        double penX = 0;
        double penY = 0;
        for (unsigned i = 0; i < count; ++i) {
            // After shaping, codepoint holds a glyph index, not a character. harfbuzz counts y
            // upwards and cairo downwards, hence the subtraction. At size 24 and 1000 units per
            // em, an advance of 500 moves the pen 12 design units.
            shaped.glyphs.push_back({ infos[i].codepoint, x + (penX + positions[i].x_offset) * unit,
                y - (penY + positions[i].y_offset) * unit });
            penX += positions[i].x_advance;
            penY += positions[i].y_advance;
        }
        shaped.advance = penX * unit;
        hb_buffer_destroy(buffer);
        return shaped;
    }

    // The pieces are views into the text, which must outlive them. Empty pieces are kept, so two
    // breaks in a row give an empty line between them and an empty text gives one empty line.
    std::vector<std::string_view> splitLines(std::string_view text)
    {
        std::vector<std::string_view> lines;
        size_t start = 0;
        while (true) {
            const size_t end = text.find('\n', start);
            lines.push_back(
                text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        return lines;
    }

    // Hinting is off for shapes and metrics, so the outlines scale evenly and agree with the
    // unhinted advances from shapeLine.
    void setFont(cairo_t* cr, Face face, double size)
    {
        cairo_set_font_face(cr, loadedFace(face).cairoFace);
        cairo_set_font_size(cr, size);
        const CairoFontOptions options(cairo_font_options_create());
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr, options.get());
    }

    // Wraps words greedily to `width`; explicit line breaks are kept.
    std::string wrap(std::string_view text, Face face, double size, double width)
    {
        std::string wrapped;
        for (std::string_view paragraph : splitLines(text)) {
            if (!wrapped.empty()) wrapped += '\n';
            std::string line;
            std::istringstream words { std::string(paragraph) };
            std::string word;
            while (words >> word) {
                std::string candidate = line;
                if (!candidate.empty()) candidate += ' ';
                candidate += word;
                // An empty line takes its first word unchecked, so a word wider than the limit
                // gets a line to itself. drawTextInBox then finds the overflow in the ink and
                // tries a smaller size.
                if (!line.empty() && textWidth(candidate, face, size) > width) {
                    wrapped += line + "\n";
                    line = word;
                } else {
                    line = candidate;
                }
            }
            wrapped += line;
        }
        return wrapped;
    }

}

std::filesystem::path fontFile(Face face)
{
    for (const auto& path : candidates(face))
        if (std::filesystem::exists(path)) return path;
    return {};
}

bool loadFonts() { return fontSet().ok; }

double textWidth(std::string_view line, Face face, double size)
{
    return shapeLine(line, face, size, 0, 0).advance;
}

namespace {

    struct TextPath {
        CairoPath path;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // ink extents
    };

    // The glyph outlines of the lines on baselines from 0, each aligned within the widest line.
    TextPath textPath(cairo_t* cr, std::string_view text, const TextStyle& style, Align align)
    {
        const auto lines = splitLines(text);
        const double lineStep = style.size * style.lineHeight;
        std::vector<ShapedLine> shaped;
        double widest = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            shaped.push_back(shapeLine(lines[i], style.face, style.size, 0, double(i) * lineStep));
            widest = std::max(widest, shaped.back().advance);
        }
        cairo_save(cr);
        setFont(cr, style.face, style.size);
        // cairo_save does not cover the current path, so a path the caller had begun is lost here.
        cairo_new_path(cr);
        for (auto& line : shaped) {
            // Alignment here goes by advance width: with a widest line of 100, a line of 60 moves
            // by 20 when centred and by 40 when aligned right.
            const double shift = align == Align::Left ? 0
                : align == Align::Center              ? (widest - line.advance) / 2
                                                      : widest - line.advance;
            for (auto& glyph : line.glyphs)
                glyph.x += shift;
            cairo_glyph_path(cr, line.glyphs.data(), int(line.glyphs.size()));
        }
        TextPath result;
        // The extents cover the bare glyph outlines; stroke and shadow are left for the caller to
        // allow for. An empty path gives zeros.
        cairo_path_extents(cr, &result.x1, &result.y1, &result.x2, &result.y2);
        result.path.reset(cairo_copy_path(cr));
        cairo_new_path(cr);
        cairo_restore(cr);
        return result;
    }

}

void drawText(cairo_t* cr, std::string_view text, double x, double y, const TextStyle& style, Align align)
{
    const TextPath ink = textPath(cr, text, style, align);
    cairo_path_t* path = ink.path.get();
    const double inkWidth = ink.x2 - ink.x1;
    cairo_save(cr);
    const double inkLeft = align == Align::Left ? x
        : align == Align::Center                ? x - inkWidth / 2
                                                : x - inkWidth;
    // Moves the ink, not the advance box, to the target. Ink from 2 to 42 centred on x = 100 has
    // its left edge at 80, so the shift is 78 and the ink runs from 80 to 120.
    cairo_translate(cr, inkLeft - ink.x1, y - (ink.y1 + ink.y2) / 2);

    // The layers go from back to front: shadow, outline, fill. Painting consumes the current path,
    // so each layer appends the saved one again.
    if (style.shadow > 0) {
        cairo_save(cr);
        cairo_translate(cr, style.shadow * 0.6, style.shadow);
        cairo_append_path(cr, path);
        if (style.outline > 0) {
            setColour(cr, style.shadowColour);
            cairo_set_line_width(cr, style.outline * 2);
            cairo_stroke_preserve(cr);
        }
        setColour(cr, style.shadowColour);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    if (style.outline > 0) {
        cairo_append_path(cr, path);
        setColour(cr, style.outlineColour);
        // A stroke is centred on the glyph edge, so twice the width leaves style.outline outside
        // it. The fill painted last goes over the inner half.
        cairo_set_line_width(cr, style.outline * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    cairo_append_path(cr, path);
    setColour(cr, style.colour);
    cairo_fill(cr);
    cairo_restore(cr);
}

double drawTextInBox(cairo_t* cr, std::string_view text, Box box, TextStyle style, Align align)
{
    // Shrink until the real ink of the wrapped lines fits, outline and shadow included.
    const double margin = style.outline + style.shadow + 1; // one unit spare for anti-aliasing
    // The margin comes off both sides: a box 200 wide with outline 2 and shadow 3 has a margin of
    // 6 and leaves 188 for the ink.
    const double width = box.width - 2 * margin;
    const double height = box.height - 2 * margin;
    const double largest = style.size;
    std::string wrapped;
    for (double size = largest; size >= largest * 0.25; size *= 0.96) {
        // The text is wrapped afresh at each size, since smaller words can share a line. Starting
        // at 24, the next sizes are 23.04 and about 22.12. When none fits, the last one tried is
        // drawn.
        wrapped = wrap(text, style.face, size, width);
        style.size = size;
        const TextPath ink = textPath(cr, wrapped, style, align);
        if (ink.x2 - ink.x1 <= width && ink.y2 - ink.y1 <= height) break;
    }
    const double x = align == Align::Left ? box.x + margin
        : align == Align::Center          ? box.centerX()
                                          : box.right() - margin;
    drawText(cr, wrapped, x, box.centerY(), style, align);
    return style.size;
}

}
