#include "PlanarPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <future>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

    /// Black at video levels as a layer holds it: luma, then Cb and Cr, a byte each.
    constexpr uint32_t BLACK = 16u | 128u << 8 | 128u << 16;

    int lumaOf(uint32_t yuv) { return int(yuv & 0xFF); }
    int channelOf(uint32_t yuv, int shift) { return int(yuv >> shift & 0xFF); }

    // A matte of video levels (16 a hole, 235 opaque) stretched to full alpha and clamped, as the
    // video's own pictures get it.
    struct MatteAlpha {
        std::array<uint8_t, 256> of {};
        MatteAlpha()
        {
            for (int level = 0; level < 256; ++level)
                of[size_t(level)] = uint8_t(std::clamp((298 * (level - 16) + 128) >> 8, 0, 255));
        }
    };
    const MatteAlpha matteAlpha;

    /// Matte levels from this one up are opaque.
    constexpr uint8_t OPAQUE_LEVEL = 235;
    static_assert(
        (298 * (OPAQUE_LEVEL - 16) + 128) >> 8 >= 255 && (298 * (OPAQUE_LEVEL - 17) + 128) >> 8 < 255);

    /// Whether the 16 matte levels from `levels` on are all opaque; most of a dance's are.
    bool opaque16(const uint8_t* levels)
    {
#if defined(__SSE2__)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(char(OPAQUE_LEVEL))), v))
            == 0xFFFF;
#else
        uint8_t least = 255;
        for (int i = 0; i < 16; ++i)
            least = std::min(least, levels[i]);
        return least >= OPAQUE_LEVEL;
#endif
    }

    uint8_t clampByte(int value) { return uint8_t(std::clamp(value, 0, 255)); }

    uint8_t blend(int over, int under, int alpha)
    {
        return uint8_t((over * alpha + under * (255 - alpha) + 127) / 255);
    }

    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0; // right and bottom excluded
    };

    /// The pixels whose centres an image may cover, within the picture.
    Box coverage(const PlacedImage& placed, int width, int height)
    {
        const double w = placed.image->width(), h = placed.image->height();
        double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
        for (const Point corner : { Point { 0, 0 }, Point { w, 0 }, Point { 0, h }, Point { w, h } }) {
            const Point p = placed.toPicture.transformPoint(corner);
            left = std::min(left, p.x);
            top = std::min(top, p.y);
            right = std::max(right, p.x);
            bottom = std::max(bottom, p.y);
        }
        auto inside = [](double value, int limit) { return std::clamp(int(std::floor(value)), 0, limit); };
        return { inside(left, width), inside(top, height), inside(right + 1, width),
            inside(bottom + 1, height) };
    }

    /// Draws one image into the layer where the matte lets it show, sampled as a smoothing
    /// renderer samples: at each pixel's centre, between the four nearest texels, edges held.
    void drawImage(
        const PlacedImage& placed, const VideoPlanes& video, const Box& box, int width, uint32_t* layer)
    {
        const PlanarImage& image = *placed.image;
        const int imageWidth = image.width(), imageHeight = image.height();
        const uint32_t* texels = image.texels().data();
        const Matrix back = placed.toPicture.inverted();
        // Texel coordinates in 16.16 fixed point, a pixel's centre at a time: the sample point is
        // half a texel before the centre's, between the four texels around it.
        constexpr double ONE = 65536;
        const auto stepX = int32_t(std::lround(back.a * ONE)), stepY = int32_t(std::lround(back.b * ONE));
        const int64_t limitX = int64_t(imageWidth) << 16, limitY = int64_t(imageHeight) << 16;
        for (int y = box.top; y < box.bottom; ++y) {
            const uint8_t* matte = video.matte + size_t(y) * size_t(video.matteStride);
            const size_t row = size_t(y) * size_t(width);
            const Point start = back.transformPoint({ box.left + 0.5, y + 0.5 });
            const auto startX = int64_t(std::llround(start.x * ONE)),
                       startY = int64_t(std::llround(start.y * ONE));
            for (int x = box.left; x < box.right; ++x) {
                if (x + 16 <= box.right && (x - box.left) % 16 == 0 && opaque16(matte + x)) {
                    x += 15;
                    continue;
                }
                if (matte[x] >= OPAQUE_LEVEL) continue;
                const int64_t atX = startX + int64_t(stepX) * (x - box.left);
                const int64_t atY = startY + int64_t(stepY) * (x - box.left);
                if (atX < 0 || atY < 0 || atX >= limitX || atY >= limitY) continue;
                const int64_t sx = atX - ONE / 2, sy = atY - ONE / 2;
                const int x0 = int(sx >> 16), y0 = int(sy >> 16); // arithmetic: a floor
                const int fx = int(sx >> 8) & 0xFF, fy = int(sy >> 8) & 0xFF;
                const int xa = std::max(x0, 0), xb = std::min(x0 + 1, imageWidth - 1);
                const int ya = std::max(y0, 0), yb = std::min(y0 + 1, imageHeight - 1);
                const uint32_t* upper = texels + size_t(ya) * size_t(imageWidth);
                const uint32_t* lower = texels + size_t(yb) * size_t(imageWidth);
                // The texels two rows on, which the pixels below will want: the rows of a head are
                // far apart in memory, and each is read only a little way along.
                __builtin_prefetch(
                    texels + size_t(std::min(yb + 2, imageHeight - 1)) * size_t(imageWidth) + size_t(xb));
                // Weights of the four texels, in 256ths, that always add up to 256.
                const int w11 = (fx * fy + 128) >> 8, w01 = fx - w11, w10 = fy - w11,
                          w00 = 256 - fx - fy + w11;
                int mixed[4];
#if defined(__SSE2__)
                const __m128i zero = _mm_setzero_si128();
                const __m128i top = _mm_unpacklo_epi8(
                    _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(upper[xa])), _mm_cvtsi32_si128(int(upper[xb]))),
                    zero);
                const __m128i low = _mm_unpacklo_epi8(
                    _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(lower[xa])), _mm_cvtsi32_si128(int(lower[xb]))),
                    zero);
                const __m128i sum = _mm_add_epi32(_mm_madd_epi16(top, _mm_set1_epi32(w00 | w01 << 16)),
                    _mm_madd_epi16(low, _mm_set1_epi32(w10 | w11 << 16)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed),
                    _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(128)), 8));
#else
                for (int c = 0; c < 4; ++c) {
                    auto at = [c](uint32_t texel) { return int(texel >> (8 * c) & 0xFF); };
                    mixed[c] = (at(upper[xa]) * w00 + at(upper[xb]) * w01 + at(lower[xa]) * w10
                                   + at(lower[xb]) * w11 + 128)
                        >> 8;
                }
#endif
                const int alpha = mixed[3];
                if (alpha == 0) continue;
                const size_t i = row + size_t(x);
                const uint32_t under = layer[i];
                layer[i] = uint32_t(blend(mixed[0], lumaOf(under), alpha))
                    | uint32_t(blend(mixed[1], channelOf(under, 8), alpha)) << 8
                    | uint32_t(blend(mixed[2], channelOf(under, 16), alpha)) << 16;
            }
        }
    }

}

Yuv420Picture::Yuv420Picture(int pictureWidth, int pictureHeight)
    : width(pictureWidth)
    , height(pictureHeight)
    , luma(size_t(pictureWidth) * size_t(pictureHeight))
    , blue(size_t(pictureWidth / 2) * size_t(pictureHeight / 2))
    , red(size_t(pictureWidth / 2) * size_t(pictureHeight / 2))
{
}

Bitmap Yuv420Picture::toBitmap() const
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t half = size_t(y / 2) * size_t(width / 2) + size_t(x / 2);
            const int c = 298 * (luma[size_t(y) * size_t(width) + size_t(x)] - 16) + 128;
            const int cb = blue[half] - 128, cr = red[half] - 128;
            pixels[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u
                | uint32_t(clampByte((c + 409 * cr) >> 8)) << 16
                | uint32_t(clampByte((c - 100 * cb - 208 * cr) >> 8)) << 8 | clampByte((c + 516 * cb) >> 8);
        }
    }
    return Bitmap::fromPixels(width, height, std::move(pixels));
}

PlanarImage::PlanarImage(const Bitmap& bitmap)
    : imageWidth(bitmap.width())
    , imageHeight(bitmap.height())
    , packed(bitmap.pixels().size())
{
    // BT.601 at video levels, as the recorder's converter makes them from RGB.
    const auto& pixels = bitmap.pixels();
    tilesAcross = (imageWidth + TILE - 1) / TILE;
    tilesDown = (imageHeight + TILE - 1) / TILE;
    shown.assign(size_t(tilesAcross) * size_t(tilesDown), 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        if (p >> 24) {
            const int x = int(i % size_t(imageWidth)), y = int(i / size_t(imageWidth));
            shown[size_t(y / TILE) * size_t(tilesAcross) + size_t(x / TILE)] = 1;
        }
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        const uint32_t y = clampByte(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        const uint32_t cb = clampByte(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
        const uint32_t cr = clampByte(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        packed[i] = (p & 0xFF000000u) | cr << 16 | cb << 8 | y;
    }
}

void composeOver(const PlanarImage& image, Yuv420Picture& out)
{
    const int width = std::min(image.width(), out.width) & ~1,
              height = std::min(image.height(), out.height) & ~1;
    const uint32_t* texels = image.texels().data();
    const size_t stride = size_t(image.width());
    const int halfWidth = out.width / 2;
    // Tiles are of an even side: each holds whole chroma samples.
    for (int tileY = 0; tileY < image.tileRows(); ++tileY) {
        for (int tileX = 0; tileX < image.tileColumns(); ++tileX) {
            if (!image.shows(tileX, tileY)) continue;
            const int left = tileX * PlanarImage::TILE, top = tileY * PlanarImage::TILE;
            const int right = std::min(left + PlanarImage::TILE, width);
            const int bottom = std::min(top + PlanarImage::TILE, height);
            for (int y = top; y < bottom; ++y) {
                uint8_t* luma = out.luma.data() + size_t(y) * size_t(out.width);
                for (int x = left; x < right; ++x) {
                    const uint32_t t = texels[size_t(y) * stride + size_t(x)];
                    if (const int alpha = int(t >> 24)) luma[x] = blend(int(t & 0xFF), luma[x], alpha);
                }
            }
            for (int y = top / 2; y < bottom / 2; ++y) {
                for (int x = left / 2; x < right / 2; ++x) {
                    const uint32_t* row = texels + size_t(2 * y) * stride + size_t(2 * x);
                    const uint32_t quad[] = { row[0], row[1], row[stride], row[stride + 1] };
                    int covered = 0, blue = 0, red = 0;
                    for (const uint32_t t : quad) {
                        const int alpha = int(t >> 24);
                        covered += alpha;
                        blue += int(t >> 8 & 0xFF) * alpha;
                        red += int(t >> 16 & 0xFF) * alpha;
                    }
                    if (covered == 0) continue;
                    const size_t at = size_t(y) * size_t(halfWidth) + size_t(x);
                    out.blue[at] = uint8_t((out.blue[at] * (1020 - covered) + blue + 510) / 1020);
                    out.red[at] = uint8_t((out.red[at] * (1020 - covered) + red + 510) / 1020);
                }
            }
        }
    }
}

namespace {

    /// composeUnderVideo for the rows from `first` to `end` (both even): what it writes of the
    /// layer and the picture lies in those rows, and it reads no other row of the layer.
    void composeRows(const VideoPlanes& video, std::span<const PlacedImage> images, Yuv420Picture& out,
        std::vector<uint32_t>& layer, int first, int end)
    {
        const int width = std::min(out.width, video.width);

        // The black screen with the images on it, where the video's picture is not opaque.
        std::vector<Box> drawn;
        for (const PlacedImage& placed : images) {
            if (!placed.image || placed.image->width() <= 0 || placed.image->height() <= 0) continue;
            Box box = coverage(placed, width, end);
            box.top = std::max(box.top, first);
            if (box.left >= box.right || box.top >= box.bottom) continue;
            drawImage(placed, video, box, out.width, layer.data());
            drawn.push_back(box);
        }

        // The video's picture over it through the matte.
        for (int y = first; y < end; ++y) {
            const uint8_t* source = video.luma + size_t(y) * size_t(video.lumaStride);
            const uint8_t* matte = video.matte + size_t(y) * size_t(video.matteStride);
            const uint32_t* under = layer.data() + size_t(y) * size_t(out.width);
            uint8_t* target = out.luma.data() + size_t(y) * size_t(out.width);
            std::memcpy(target, source, size_t(width));
            for (int x = 0; x < width; x += 16) {
                const int stop = std::min(x + 16, width);
                if (stop - x == 16 && opaque16(matte + x)) continue;
                for (int i = x; i < stop; ++i)
                    if (matte[i] < OPAQUE_LEVEL)
                        target[i] = blend(source[i], lumaOf(under[i]), matteAlpha.of[matte[i]]);
            }
        }
        // A chroma sample covers four pixels: the video's share is its mean alpha, the layer's each
        // pixel's own.
        const int halfWidth = out.width / 2;
        for (int y = first / 2; y < end / 2; ++y) {
            const uint8_t* matteTop = video.matte + size_t(2 * y) * size_t(video.matteStride);
            const uint8_t* matteLow = matteTop + video.matteStride;
            const uint8_t* blue = video.blue + size_t(y) * size_t(video.blueStride);
            const uint8_t* red = video.red + size_t(y) * size_t(video.redStride);
            uint8_t* blueOut = out.blue.data() + size_t(y) * size_t(halfWidth);
            uint8_t* redOut = out.red.data() + size_t(y) * size_t(halfWidth);
            const size_t top = size_t(2 * y) * size_t(out.width);
            std::memcpy(blueOut, blue, size_t(width / 2));
            std::memcpy(redOut, red, size_t(width / 2));
            for (int x = 0; x < width / 2; ++x) {
                const size_t left = 2 * size_t(x);
                // Eight samples at a time where both their rows are opaque.
                if (x % 8 == 0 && 2 * x + 16 <= width && opaque16(matteTop + left)
                    && opaque16(matteLow + left)) {
                    x += 7;
                    continue;
                }
                const int a0 = matteAlpha.of[matteTop[left]], a1 = matteAlpha.of[matteTop[left + 1]];
                const int a2 = matteAlpha.of[matteLow[left]], a3 = matteAlpha.of[matteLow[left + 1]];
                if ((a0 & a1 & a2 & a3) == 255) continue;
                const size_t p0 = top + size_t(2 * x), p2 = p0 + size_t(out.width);
                const int sum = a0 + a1 + a2 + a3;
                const uint32_t* under = layer.data();
                auto mixed = [&](uint8_t source, int shift) {
                    const int below = channelOf(under[p0], shift) * (255 - a0)
                        + channelOf(under[p0 + 1], shift) * (255 - a1)
                        + channelOf(under[p2], shift) * (255 - a2)
                        + channelOf(under[p2 + 1], shift) * (255 - a3);
                    return uint8_t((source * sum + below + 510) / 1020);
                };
                blueOut[x] = mixed(blue[x], 8);
                redOut[x] = mixed(red[x], 16);
            }
        }

        // The layer goes back to black for the next picture.
        for (const Box& box : drawn) {
            for (int y = box.top; y < box.bottom; ++y) {
                const size_t at = size_t(y) * size_t(out.width) + size_t(box.left);
                std::fill_n(layer.data() + at, size_t(box.right - box.left), BLACK);
            }
        }
    }

}

void composeUnderVideo(const VideoPlanes& video, std::span<const PlacedImage> images, Yuv420Picture& out,
    std::vector<uint32_t>& layer, int bands)
{
    const int height = std::min(out.height, video.height) & ~1;
    const size_t area = size_t(out.width) * size_t(out.height);
    if (layer.size() != area) layer.assign(area, BLACK);
    // Bands of whole chroma rows, the first composed here and the others beside it.
    bands = std::clamp(bands, 1, std::max(1, height / 2));
    std::vector<std::future<void>> others;
    auto bandStart = [&](int band) { return (height / 2 * band / bands) * 2; };
    for (int band = 1; band < bands; ++band)
        others.push_back(std::async(std::launch::async,
            [&, band] { composeRows(video, images, out, layer, bandStart(band), bandStart(band + 1)); }));
    composeRows(video, images, out, layer, 0, bandStart(1));
    for (auto& other : others)
        other.get();
}

}
