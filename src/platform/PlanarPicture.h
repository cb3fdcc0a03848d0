#pragma once

#include <cstdint>
#include <platform/Bitmap.h>
#include <platform/Geometry.h>
#include <platform/Video.h>
#include <span>
#include <vector>

namespace platform {

/// A picture as an encoder takes it: 4:2:0 at BT.601 video levels, each plane packed row after
/// row (the chroma planes half the size either way).
struct Yuv420Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> blue;
    std::vector<uint8_t> red;

    Yuv420Picture() = default;
    Yuv420Picture(int pictureWidth, int pictureHeight);
    bool isEmpty() const { return width <= 0 || height <= 0; }
    /// Straight ARGB, opaque, for a still taken from the video.
    Bitmap toBitmap() const;
};

/// A straight-ARGB picture turned once into full-size luma, chroma and alpha, so that it can be
/// drawn into video pictures many times without converting it again.
class PlanarImage {
public:
    PlanarImage() = default;
    explicit PlanarImage(const Bitmap& bitmap);
    int width() const { return imageWidth; }
    int height() const { return imageHeight; }
    /// Y, Cb, Cr and alpha of each pixel, row after row.
    const std::vector<uint32_t>& texels() const { return packed; }
    /// The side of the square tiles `shows` tells apart.
    static constexpr int TILE = 16;
    /// Whether the tile at column `tileX`, row `tileY` has a pixel that is not wholly transparent.
    bool shows(int tileX, int tileY) const
    {
        return shown[size_t(tileY) * size_t(tilesAcross) + size_t(tileX)] != 0;
    }
    int tileColumns() const { return tilesAcross; }
    int tileRows() const { return tilesDown; }

private:
    int imageWidth = 0;
    int imageHeight = 0;
    int tilesAcross = 0;
    int tilesDown = 0;
    std::vector<uint32_t> packed;
    std::vector<uint8_t> shown;
};

/// An image drawn with smoothing: `toPicture` takes its pixel coordinates to the picture's.
struct PlacedImage {
    const PlanarImage* image = nullptr;
    Matrix toPicture;
};

/// Composes as a renderer draws a black screen, the images on it in order and the video's picture
/// over them through its matte, each pixel of the video's picture on one of the screen: `out`
/// (already sized, no larger than the video's picture) gets the result. The images are sampled
/// where the matte lets them show only. `layer` is working space kept between calls. With `bands`
/// above 1 the picture is composed in that many bands of rows at once, on threads of their own
/// for the call, to the same result.
void composeUnderVideo(const VideoPlanes& video, std::span<const PlacedImage> images, Yuv420Picture& out,
    std::vector<uint32_t>& layer, int bands = 1);

/// Draws an image over the picture, pixel for pixel from its top left corner, as a renderer draws
/// it untransformed.
void composeOver(const PlanarImage& image, Yuv420Picture& out);

}
