#include "Bitmap.h"

#include "Log.h"

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cassert>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

namespace platform {

void Shape::beginFill(uint32_t rgb, double alpha)
{
    Command command { Command::Kind::BeginFill };
    command.rgb = rgb & 0xFFFFFF;
    command.alpha = std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 1.0);
    shapeCommands.push_back(command);
}

void Shape::moveTo(double x, double y) { shapeCommands.push_back({ Command::Kind::MoveTo, x, y }); }

void Shape::lineTo(double x, double y) { shapeCommands.push_back({ Command::Kind::LineTo, x, y }); }

void Shape::curveTo(double controlX, double controlY, double anchorX, double anchorY)
{
    shapeCommands.push_back({ Command::Kind::CurveTo, anchorX, anchorY, controlX, controlY });
}

void Shape::drawRect(double x, double y, double width, double height)
{
    moveTo(x, y);
    lineTo(x + width, y);
    lineTo(x + width, y + height);
    lineTo(x, y + height);
    lineTo(x, y);
}

void Shape::endFill() { shapeCommands.push_back({ Command::Kind::EndFill }); }

void Shape::clear() { shapeCommands.clear(); }

Rectangle Shape::bounds() const
{
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    auto include = [&](double x, double y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    };
    // Where a quadratic from p0 through control c to p2 turns back on one axis, if it does.
    auto turningPoint = [](double p0, double c, double p2) {
        double denominator = p0 - 2 * c + p2;
        double t = denominator != 0 ? (p0 - c) / denominator : -1;
        return t > 0 && t < 1 ? t : -1;
    };
    Point pen;
    for (auto& command : shapeCommands) {
        if (command.kind == Command::Kind::LineTo || command.kind == Command::Kind::CurveTo) {
            include(pen.x, pen.y);
            include(command.x, command.y);
        }
        if (command.kind == Command::Kind::CurveTo) {
            auto at = [&](double t, double p0, double c, double p2) {
                return (1 - t) * (1 - t) * p0 + 2 * t * (1 - t) * c + t * t * p2;
            };
            if (double t = turningPoint(pen.x, command.controlX, command.x); t >= 0)
                include(at(t, pen.x, command.controlX, command.x), at(t, pen.y, command.controlY, command.y));
            if (double t = turningPoint(pen.y, command.controlY, command.y); t >= 0)
                include(at(t, pen.x, command.controlX, command.x), at(t, pen.y, command.controlY, command.y));
        }
        if (command.kind != Command::Kind::BeginFill && command.kind != Command::Kind::EndFill)
            pen = { command.x, command.y };
    }
    if (left > right) return {};
    return { left, top, right - left, bottom - top };
}

namespace {

    struct SurfaceDeleter {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    struct ContextDeleter {
        void operator()(cairo_t* context) const { cairo_destroy(context); }
    };
    struct PatternDeleter {
        void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
    };
    using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
    using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;
    using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

    // cairo refuses surfaces above 32767 pixels a side, and its fixed-point sampling wants small
    // coordinates; larger work is cut into tiles of this size.
    constexpr int TILE = 4096;

    /// A half-open box of whole pixels.
    struct Box {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
        int width() const { return x1 - x0; }
        int height() const { return y1 - y0; }
        Box intersect(const Box& other) const
        {
            return { std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1),
                std::min(y1, other.y1) };
        }
    };

    // Keeps huge or broken coordinates inside the int range before any conversion.
    int clampToInt(double value)
    {
        if (std::isnan(value)) return 0;
        return static_cast<int>(std::clamp(value, -1e9, 1e9));
    }

    /// The pixels whose centres lie inside the rectangle.
    Box centreBox(const Rectangle& area)
    {
        if (!(area.width > 0) || !(area.height > 0)) return {};
        return { clampToInt(std::ceil(area.x - 0.5)), clampToInt(std::ceil(area.y - 0.5)),
            clampToInt(std::ceil(area.right() - 0.5)), clampToInt(std::ceil(area.bottom() - 0.5)) };
    }

    /// Every pixel the points' bounds touch, with a margin for filtering and anti-aliasing.
    Box coveringBox(std::span<const Point> points, const Matrix& matrix, int margin)
    {
        double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
        for (Point p : points) {
            Point q = matrix.transformPoint(p);
            if (!std::isfinite(q.x) || !std::isfinite(q.y)) return {};
            left = std::min(left, q.x);
            top = std::min(top, q.y);
            right = std::max(right, q.x);
            bottom = std::max(bottom, q.y);
        }
        if (points.empty()) return {};
        return { clampToInt(std::floor(left)) - margin, clampToInt(std::floor(top)) - margin,
            clampToInt(std::ceil(right)) + margin, clampToInt(std::ceil(bottom)) + margin };
    }

    bool isUsable(const Matrix& m)
    {
        double det = m.determinant();
        return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d)
            && std::isfinite(m.tx) && std::isfinite(m.ty) && std::isfinite(det) && det != 0;
    }

    cairo_matrix_t toCairo(const Matrix& m)
    {
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, m.a, m.b, m.c, m.d, m.tx, m.ty);
        return matrix;
    }

    template <typename F> void forEachTile(const Box& box, F&& visit)
    {
        for (int y = box.y0; y < box.y1; y += TILE)
            for (int x = box.x0; x < box.x1; x += TILE)
                visit(Box { x, y, std::min(x + TILE, box.x1), std::min(y + TILE, box.y1) });
    }

    // round(c * a / 255) without a division.
    inline uint32_t multiplyChannel(uint32_t c, uint32_t a)
    {
        uint32_t t = c * a + 128;
        return (t + (t >> 8)) >> 8;
    }

    inline uint32_t premultiply(uint32_t argb)
    {
        uint32_t a = argb >> 24;
        if (a == 255) return argb;
        if (a == 0) return 0;
        return a << 24 | multiplyChannel(argb >> 16 & 0xFF, a) << 16
            | multiplyChannel(argb >> 8 & 0xFF, a) << 8 | multiplyChannel(argb & 0xFF, a);
    }

    /// A premultiplied pixel buffer that cairo draws into or reads from; the buffer outlives the surface.
    struct CairoImage {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        SurfacePtr surface;

        CairoImage(int w, int h)
            : width(w)
            , height(h)
            , pixels(size_t(w) * size_t(h))
        {
            // ARGB32 rows are always four bytes a pixel, so the vector's layout is cairo's.
            assert(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w) == w * 4);
            surface.reset(cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4));
        }
        bool ok() const { return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS; }
    };

    std::optional<CairoImage> premultipliedCopy(const Bitmap& bitmap, const Box& box)
    {
        CairoImage image(box.width(), box.height());
        if (!image.ok()) return std::nullopt;
        for (int y = 0; y < box.height(); ++y) {
            const uint32_t* from = bitmap.pixels().data() + size_t(box.y0 + y) * bitmap.width() + box.x0;
            uint32_t* to = image.pixels.data() + size_t(y) * box.width();
            // Opaque runs are the same premultiplied and transparent ones stay the layer's zeros:
            // most of a picture is one or the other, and goes across by groups.
            constexpr int GROUP = 8;
            int x = 0;
            for (; x + GROUP <= box.width(); x += GROUP) {
                uint32_t all = 0xFFFFFFFF, any = 0;
                for (int k = 0; k < GROUP; ++k) {
                    all &= from[x + k];
                    any |= from[x + k];
                }
                if (any >> 24 == 0) continue;
                if (all >> 24 == 255) {
                    std::copy_n(from + x, GROUP, to + x);
                    continue;
                }
                for (int k = 0; k < GROUP; ++k)
                    to[x + k] = premultiply(from[x + k]);
            }
            for (; x < box.width(); ++x)
                to[x] = premultiply(from[x]);
        }
        cairo_surface_mark_dirty(image.surface.get());
        return image;
    }

    /// Straight colour channels of premultiplied ones, by alpha and channel: the source-over result
    /// on a fully transparent pixel, one division each, worked out once.
    const std::array<uint8_t, size_t(256) * 256>& unpremultiplyTable()
    {
        static const auto table = [] {
            std::array<uint8_t, size_t(256) * 256> values {};
            for (uint32_t sa = 1; sa < 256; ++sa) {
                const uint64_t alpha255 = uint64_t(sa) * 255;
                for (uint32_t sc = 0; sc < 256; ++sc)
                    values[size_t(sa) * 256 + sc]
                        = uint8_t(std::min<uint64_t>(255, (uint64_t(sc) * 65025 + alpha255 / 2) / alpha255));
            }
            return values;
        }();
        return table;
    }

    /// Puts premultiplied drawing (`layer`, covering `box`) onto straight pixels with the blend mode.
    /// Pixels the drawing does not reach are left exactly as they were, colour of transparent pixels
    /// included.
    void composite(Bitmap& target, const CairoImage& layer, const Box& box, BlendMode mode)
    {
        const auto& unpremultiply = unpremultiplyTable();
        const int width = box.width();
        for (int y = 0; y < box.height(); ++y) {
            const uint32_t* from = layer.pixels.data() + size_t(y) * width;
            uint32_t* to = target.pixels().data() + size_t(box.y0 + y) * target.width() + box.x0;
            for (int x = 0; x < width; ++x) {
                const uint32_t source = from[x];
                const uint32_t sa = source >> 24;
                if (sa == 0) continue;
                if (sa == 255 && mode != BlendMode::Erase) {
                    // Opaque drawing replaces what lies below: a run of it is one copy.
                    int end = x + 1;
                    while (end < width && from[end] >> 24 == 255)
                        ++end;
                    std::copy(from + x, from + end, to + x);
                    x = end - 1;
                    continue;
                }
                const uint32_t destination = to[x];
                const uint32_t da = destination >> 24;
                if (mode == BlendMode::Erase) {
                    to[x] = multiplyChannel(da, 255 - sa) << 24 | (destination & 0xFFFFFF);
                    continue;
                }
                if (sa == 255) {
                    to[x] = source;
                    continue;
                }
                if (da == 0) {
                    // Over nothing the result is the source itself in straight colour.
                    const uint8_t* straight = unpremultiply.data() + size_t(sa) * 256;
                    to[x] = sa << 24 | uint32_t(straight[source >> 16 & 0xFF]) << 16
                        | uint32_t(straight[source >> 8 & 0xFF]) << 8 | straight[source & 0xFF];
                    continue;
                }
                // Source over destination, worked out in straight colour with integers:
                // alpha x 255 is sa*255 + da*(255-sa); each colour comes out of one division.
                const uint64_t rest = uint64_t(da) * (255 - sa);
                const uint64_t alpha255 = uint64_t(sa) * 255 + rest;
                auto channel = [&](int shift) {
                    uint64_t sc = source >> shift & 0xFF, dc = destination >> shift & 0xFF;
                    uint64_t numerator = sc * 65025 + dc * rest;
                    return uint32_t(std::min<uint64_t>(255, (numerator + alpha255 / 2) / alpha255));
                };
                const uint32_t alpha = uint32_t((alpha255 + 127) / 255);
                to[x] = alpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
            }
        }
    }

    /// Builds the shape's path for one fill, starting at command `begin` and the pen position; returns
    /// the index after the fill's last command.
    size_t appendFillPath(
        cairo_t* context, const std::vector<Shape::Command>& commands, size_t begin, Point& pen)
    {
        using Kind = Shape::Command::Kind;
        cairo_new_path(context);
        cairo_move_to(context, pen.x, pen.y);
        size_t i = begin;
        for (; i < commands.size(); ++i) {
            const auto& command = commands[i];
            if (command.kind == Kind::BeginFill || command.kind == Kind::EndFill) break;
            if (command.kind == Kind::MoveTo) {
                cairo_move_to(context, command.x, command.y);
            } else if (command.kind == Kind::LineTo) {
                cairo_line_to(context, command.x, command.y);
            } else {
                // The quadratic curve as the cubic with the same shape: both control points two
                // thirds of the way from the ends towards the quadratic's control point.
                double c1x = pen.x + 2.0 / 3.0 * (command.controlX - pen.x);
                double c1y = pen.y + 2.0 / 3.0 * (command.controlY - pen.y);
                double c2x = command.x + 2.0 / 3.0 * (command.controlX - command.x);
                double c2y = command.y + 2.0 / 3.0 * (command.controlY - command.y);
                cairo_curve_to(context, c1x, c1y, c2x, c2y, command.x, command.y);
            }
            pen = { command.x, command.y };
        }
        return i;
    }

    /// Fills every fill of the shape, each in its colour and alpha, into the context.
    void fillShape(cairo_t* context, const Shape& shape)
    {
        using Kind = Shape::Command::Kind;
        const auto& commands = shape.commands();
        cairo_set_fill_rule(context, CAIRO_FILL_RULE_EVEN_ODD);
        Point pen;
        for (size_t i = 0; i < commands.size();) {
            const auto& command = commands[i];
            if (command.kind != Kind::BeginFill) {
                // Outside a fill the pen still moves.
                if (command.kind != Kind::EndFill) pen = { command.x, command.y };
                ++i;
                continue;
            }
            double r = (command.rgb >> 16 & 0xFF) / 255.0, g = (command.rgb >> 8 & 0xFF) / 255.0,
                   b = (command.rgb & 0xFF) / 255.0;
            i = appendFillPath(context, commands, i + 1, pen);
            cairo_set_source_rgba(context, r, g, b, command.alpha);
            cairo_fill(context);
        }
    }

    Box shapeBox(const Shape& shape, const Matrix& matrix)
    {
        using Kind = Shape::Command::Kind;
        std::vector<Point> points { Point {} };
        for (auto& command : shape.commands()) {
            if (command.kind == Kind::CurveTo) points.push_back({ command.controlX, command.controlY });
            if (command.kind != Kind::BeginFill && command.kind != Kind::EndFill)
                points.push_back({ command.x, command.y });
        }
        return coveringBox(points, matrix, 2);
    }

    /// Fills the shape through the matrix into a layer whose top left is the tile's; false when cairo
    /// could not.
    bool fillInto(cairo_surface_t* layer, const Shape& shape, const Matrix& matrix, const Box& tile)
    {
        ContextPtr context(cairo_create(layer));
        cairo_translate(context.get(), -tile.x0, -tile.y0);
        cairo_matrix_t transform = toCairo(matrix);
        cairo_transform(context.get(), &transform);
        fillShape(context.get(), shape);
        if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) return false;
        context.reset();
        cairo_surface_flush(layer);
        return true;
    }

    /// How much of each pixel of a tile a shape covers, as cairo draws its alpha: a byte a pixel.
    struct CoverageLayer {
        int stride = 0;
        std::vector<uint8_t> coverage;
        SurfacePtr surface;

        CoverageLayer(int w, int h)
            : stride(cairo_format_stride_for_width(CAIRO_FORMAT_A8, w))
            , coverage(size_t(stride) * size_t(h))
        {
            surface.reset(
                cairo_image_surface_create_for_data(coverage.data(), CAIRO_FORMAT_A8, w, h, stride));
        }
        bool ok() const { return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS; }
    };

    /// Renders only the alpha of the shape through the matrix over `tile`: a quarter of the memory
    /// of a coloured layer, for masking, where the colour is not used.
    std::optional<CoverageLayer> renderCoverage(const Shape& shape, const Matrix& matrix, const Box& tile)
    {
        CoverageLayer layer(tile.width(), tile.height());
        if (!layer.ok() || !fillInto(layer.surface.get(), shape, matrix, tile)) return std::nullopt;
        return layer;
    }

    /// Renders the shape through the matrix into a premultiplied layer covering `tile`.
    std::optional<CairoImage> renderShape(const Shape& shape, const Matrix& matrix, const Box& tile)
    {
        CairoImage layer(tile.width(), tile.height());
        if (!layer.ok() || !fillInto(layer.surface.get(), shape, matrix, tile)) return std::nullopt;
        return layer;
    }

}

Bitmap::Bitmap(int width, int height, uint32_t fill)
{
    if (width <= 0 || height <= 0) return;
    widthInPixels = width;
    heightInPixels = height;
    // A fill of zero, the usual one, is a plain clear of the memory; a colour is set word by word.
    if (fill == 0)
        pixelData.resize(size_t(width) * size_t(height));
    else
        pixelData.assign(size_t(width) * size_t(height), fill);
}

Bitmap Bitmap::fromPixels(int width, int height, std::vector<uint32_t> pixels)
{
    Bitmap bitmap;
    if (width <= 0 || height <= 0) return bitmap;
    const size_t count = size_t(width) * size_t(height);
    assert(pixels.size() == count && "Bitmap::fromPixels needs exactly width * height pixel words");
    if (pixels.size() != count) {
        logError("Bitmap::fromPixels: pixel count does not match the size; missing pixels are transparent");
        pixels.resize(count, 0);
    }
    bitmap.widthInPixels = width;
    bitmap.heightInPixels = height;
    bitmap.pixelData = std::move(pixels);
    return bitmap;
}

uint32_t Bitmap::getPixel32(int x, int y) const
{
    if (x < 0 || y < 0 || x >= widthInPixels || y >= heightInPixels) return 0;
    return pixelData[size_t(y) * widthInPixels + x];
}

void Bitmap::setPixel32(int x, int y, uint32_t argb)
{
    if (x < 0 || y < 0 || x >= widthInPixels || y >= heightInPixels) return;
    pixelData[size_t(y) * widthInPixels + x] = argb;
}

void Bitmap::fillRect(const Rectangle& area, uint32_t argb)
{
    Box box = centreBox(area).intersect({ 0, 0, widthInPixels, heightInPixels });
    if (box.empty()) return;
    for (int y = box.y0; y < box.y1; ++y) {
        auto row = pixelData.begin() + ptrdiff_t(y) * widthInPixels;
        std::fill(row + box.x0, row + box.x1, argb);
    }
}

void Bitmap::copyPixels(const Bitmap& source, const Rectangle& sourceRect, Point destination)
{
    if (&source == this) {
        // Overlapping copies within one bitmap read from a snapshot.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the source is this bitmap.
        Bitmap snapshot = source;
        copyPixels(snapshot, sourceRect, destination);
        return;
    }
    Box from = centreBox(sourceRect);
    int dx = clampToInt(std::round(destination.x)) - from.x0;
    int dy = clampToInt(std::round(destination.y)) - from.y0;
    from = from.intersect({ 0, 0, source.width(), source.height() });
    from = from.intersect({ -dx, -dy, widthInPixels - dx, heightInPixels - dy });
    if (from.empty()) return;
    for (int y = from.y0; y < from.y1; ++y) {
        auto in = source.pixelData.begin() + ptrdiff_t(y) * source.widthInPixels;
        std::copy(
            in + from.x0, in + from.x1, pixelData.begin() + ptrdiff_t(y + dy) * widthInPixels + from.x0 + dx);
    }
}

void Bitmap::draw(
    const Bitmap& source, const Matrix& matrix, bool smoothing, BlendMode blendMode, const Rectangle& clip)
{
    if (isEmpty() || source.isEmpty() || !isUsable(matrix)) return;
    if (&source == this) {
        // Drawing into itself reads from a snapshot, as tiles may be drawn before others are read.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the source is this bitmap.
        Bitmap snapshot = source;
        draw(snapshot, matrix, smoothing, blendMode, clip);
        return;
    }
    const Point corners[] = { { 0, 0 }, { double(source.width()), 0 }, { 0, double(source.height()) },
        { double(source.width()), double(source.height()) } };
    Box region = coveringBox(corners, matrix, 1).intersect({ 0, 0, widthInPixels, heightInPixels });
    if (!clip.isEmpty()) {
        const Point clipCorners[] = { { clip.x, clip.y }, { clip.right(), clip.bottom() } };
        region = region.intersect(coveringBox(clipCorners, {}, 0));
    }
    if (region.empty()) return;

    // A source larger than one tile is drawn tile by tile. Each tile's pixels are clipped to the
    // tile's own area without anti-aliasing, so neighbouring tiles meet without a seam.
    struct SourceTile {
        Box box;
        std::optional<CairoImage> image;
    };
    std::vector<SourceTile> sourceTiles;
    forEachTile({ 0, 0, source.width(), source.height() }, [&](const Box& box) {
        sourceTiles.push_back({ box, {} });
    });
    const bool tiled = sourceTiles.size() > 1;
    const cairo_matrix_t transform = toCairo(matrix);
    const bool singleDestinationTile = region.width() <= TILE && region.height() <= TILE;

    forEachTile(region, [&](const Box& tile) {
        CairoImage layer(tile.width(), tile.height());
        if (!layer.ok()) {
            logError("Bitmap::draw: no memory for the drawing layer");
            return;
        }
        ContextPtr context(cairo_create(layer.surface.get()));
        cairo_translate(context.get(), -tile.x0, -tile.y0);
        if (!clip.isEmpty()) {
            // Only the part of the clip over this tile goes to cairo, whose fixed-point coordinates
            // cannot hold huge values.
            Rectangle local = clip.intersection(
                { double(tile.x0), double(tile.y0), double(tile.width()), double(tile.height()) });
            cairo_rectangle(context.get(), local.x, local.y, local.width, local.height);
            cairo_clip(context.get());
        }
        cairo_transform(context.get(), &transform);
        for (auto& sourceTile : sourceTiles) {
            const Box& box = sourceTile.box;
            const Point tileCorners[]
                = { { double(box.x0), double(box.y0) }, { double(box.x1), double(box.y0) },
                      { double(box.x0), double(box.y1) }, { double(box.x1), double(box.y1) } };
            if (coveringBox(tileCorners, matrix, 1).intersect(tile).empty()) continue;
            if (!sourceTile.image) sourceTile.image = premultipliedCopy(source, box);
            if (!sourceTile.image || !sourceTile.image->ok()) {
                logError("Bitmap::draw: no memory for the source pixels");
                return;
            }
            cairo_save(context.get());
            {
                PatternPtr pattern(cairo_pattern_create_for_surface(sourceTile.image->surface.get()));
                cairo_matrix_t placement;
                cairo_matrix_init_translate(&placement, -box.x0, -box.y0);
                cairo_pattern_set_matrix(pattern.get(), &placement);
                cairo_pattern_set_filter(pattern.get(), smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
                if (tiled) {
                    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
                    cairo_set_antialias(context.get(), CAIRO_ANTIALIAS_NONE);
                    cairo_rectangle(context.get(), box.x0, box.y0, box.width(), box.height());
                    cairo_clip(context.get());
                }
                cairo_set_source(context.get(), pattern.get());
                cairo_paint(context.get());
                cairo_restore(context.get());
            }
            // With one drawing tile a source tile is needed once; a huge photo is then never held
            // twice over in full.
            if (singleDestinationTile) sourceTile.image.reset();
        }
        if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
            logError(std::string("Bitmap::draw: ") + cairo_status_to_string(cairo_status(context.get())));
            return;
        }
        context.reset();
        cairo_surface_flush(layer.surface.get());
        composite(*this, layer, tile, blendMode);
    });
}

void Bitmap::draw(const Shape& shape, const Matrix& matrix, BlendMode blendMode)
{
    if (isEmpty() || shape.commands().empty() || !isUsable(matrix)) return;
    Box region = shapeBox(shape, matrix).intersect({ 0, 0, widthInPixels, heightInPixels });
    forEachTile(region, [&](const Box& tile) {
        auto layer = renderShape(shape, matrix, tile);
        if (!layer) {
            logError("Bitmap::draw: the shape could not be drawn");
            return;
        }
        composite(*this, *layer, tile, blendMode);
    });
}

void Bitmap::mask(const Shape& shape, const Matrix& matrix)
{
    if (isEmpty()) return;
    Box region;
    if (isUsable(matrix)) region = shapeBox(shape, matrix).intersect({ 0, 0, widthInPixels, heightInPixels });
    // Outside the shape's bounds the coverage is nothing: only the colour remains, fully transparent.
    auto clearAlpha = [](uint32_t* from, uint32_t* to) {
        for (; from < to; ++from)
            *from &= 0x00FFFFFF;
    };
    for (int y = 0; y < heightInPixels; ++y) {
        uint32_t* row = pixelData.data() + size_t(y) * widthInPixels;
        if (region.empty() || y < region.y0 || y >= region.y1) {
            clearAlpha(row, row + widthInPixels);
            continue;
        }
        clearAlpha(row, row + region.x0);
        clearAlpha(row + region.x1, row + widthInPixels);
    }
    forEachTile(region, [&](const Box& tile) {
        auto layer = renderCoverage(shape, matrix, tile);
        if (!layer)
            logError("Bitmap::mask: the shape could not be drawn; the area it covers is left transparent");
        for (int y = 0; y < tile.height(); ++y) {
            uint32_t* row = pixelData.data() + size_t(tile.y0 + y) * widthInPixels + tile.x0;
            if (!layer) {
                clearAlpha(row, row + tile.width());
                continue;
            }
            const uint8_t* coverage = layer->coverage.data() + size_t(y) * layer->stride;
            // Inside the outline and far outside it the coverage is whole or nothing for long runs:
            // those keep or clear their alpha by groups.
            constexpr int GROUP = 8;
            int x = 0;
            for (; x + GROUP <= tile.width(); x += GROUP) {
                uint64_t group;
                std::memcpy(&group, coverage + x, GROUP);
                if (group == ~uint64_t(0)) continue;
                if (group == 0) {
                    clearAlpha(row + x, row + x + GROUP);
                    continue;
                }
                for (int k = x; k < x + GROUP; ++k)
                    row[k] = multiplyChannel(row[k] >> 24, coverage[k]) << 24 | (row[k] & 0xFFFFFF);
            }
            for (; x < tile.width(); ++x)
                row[x] = multiplyChannel(row[x] >> 24, coverage[x]) << 24 | (row[x] & 0xFFFFFF);
        }
    });
}

Bitmap Bitmap::crop(const Rectangle& area) const
{
    Box box = centreBox(area).intersect({ 0, 0, widthInPixels, heightInPixels });
    if (box.empty()) return {};
    Bitmap result(box.width(), box.height());
    for (int y = box.y0; y < box.y1; ++y) {
        auto in = pixelData.begin() + ptrdiff_t(y) * widthInPixels;
        std::copy(in + box.x0, in + box.x1, result.pixelData.begin() + ptrdiff_t(y - box.y0) * box.width());
    }
    return result;
}

void Bitmap::dispose()
{
    pixelData.clear();
    pixelData.shrink_to_fit();
    widthInPixels = 0;
    heightInPixels = 0;
}

Bitmap Bitmap::drawnFrom(int width, int height, const Bitmap& source, const Matrix& matrix, bool smoothing)
{
    Bitmap result(width, height);
    if (result.isEmpty() || source.isEmpty() || !isUsable(matrix)) return result;
    // Work that draw() cuts into tiles goes there.
    if (width > TILE || height > TILE || source.width() > TILE || source.height() > TILE) {
        result.draw(source, matrix, smoothing);
        return result;
    }
    const Point corners[] = { { 0, 0 }, { double(source.width()), 0 }, { 0, double(source.height()) },
        { double(source.width()), double(source.height()) } };
    const Box region = coveringBox(corners, matrix, 1).intersect({ 0, 0, width, height });
    if (region.empty()) return result;
    auto image = premultipliedCopy(source, { 0, 0, source.width(), source.height() });
    if (!image || !image->ok()) {
        logError("Bitmap::draw: no memory for the source pixels");
        return result;
    }
    // The new pixels are all transparent, as draw()'s layer starts, so cairo draws straight into
    // them, over the same area and through the same transform; over nothing that drawing is the
    // result once its colour is straight again.
    uint32_t* origin = result.pixelData.data() + size_t(region.y0) * width + region.x0;
    SurfacePtr surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(origin),
        CAIRO_FORMAT_ARGB32, region.width(), region.height(), width * 4));
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) {
        ContextPtr context(cairo_create(surface.get()));
        cairo_translate(context.get(), -region.x0, -region.y0);
        const cairo_matrix_t transform = toCairo(matrix);
        cairo_transform(context.get(), &transform);
        PatternPtr pattern(cairo_pattern_create_for_surface(image->surface.get()));
        cairo_pattern_set_filter(pattern.get(), smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        cairo_set_source(context.get(), pattern.get());
        cairo_paint(context.get());
        status = cairo_status(context.get());
        context.reset();
        cairo_surface_flush(surface.get());
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        logError(std::string("Bitmap::draw: ") + cairo_status_to_string(status));
        std::fill(result.pixelData.begin(), result.pixelData.end(), 0);
        return result;
    }
    const auto& unpremultiply = unpremultiplyTable();
    auto straighten = [&](uint32_t& pixel) {
        const uint32_t alpha = pixel >> 24;
        if (alpha == 255) return;
        if (alpha == 0) {
            pixel = 0;
            return;
        }
        const uint8_t* straight = unpremultiply.data() + size_t(alpha) * 256;
        pixel = alpha << 24 | uint32_t(straight[pixel >> 16 & 0xFF]) << 16
            | uint32_t(straight[pixel >> 8 & 0xFF]) << 8 | straight[pixel & 0xFF];
    };
    // Most of a picture is opaque or empty, which stays as it is: those are passed over by groups.
    constexpr int GROUP = 8;
    for (int y = region.y0; y < region.y1; ++y) {
        uint32_t* row = result.pixelData.data() + size_t(y) * width;
        int x = region.x0;
        for (; x + GROUP <= region.x1; x += GROUP) {
            uint32_t all = 0xFFFFFFFF, any = 0;
            for (int k = 0; k < GROUP; ++k) {
                all &= row[x + k];
                any |= row[x + k];
            }
            if (all >> 24 == 255 || any == 0) continue;
            for (int k = 0; k < GROUP; ++k)
                straighten(row[x + k]);
        }
        for (; x < region.x1; ++x)
            straighten(row[x]);
    }
    return result;
}

}
