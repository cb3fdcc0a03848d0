#pragma once

#include "Bitmap.h"
#include "Geometry.h"

#include <cstdint>
#include <optional>

namespace platform {

/// A texture a render device made. Only a device hands one out (a count or an index cannot be
/// passed by mistake); the zero value is no texture.
enum class TextureId : uint32_t {};
constexpr TextureId NO_TEXTURE {};

/// One corner of a triangle: position in logical stage units, straight colour with alpha, texture
/// coordinates in 0..1.
struct Vertex {
    float x = 0, y = 0;
    float r = 1, g = 1, b = 1, a = 1;
    float u = 0, v = 0;
};

/// What the scene draws with. The scene sends triangles in logical stage units; the device maps
/// the logical stage onto its viewport in pixels.
class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    /// Uploads a straight-ARGB bitmap as a new texture; NO_TEXTURE when the device refuses it.
    virtual TextureId createTexture(const Bitmap& bitmap, bool smoothing = true) = 0;
    /// Replaces the pixels of an existing texture with a bitmap of the same size.
    virtual bool updateTexture(TextureId texture, const Bitmap& bitmap) = 0;
    virtual void destroyTexture(TextureId texture) = 0;

    /// The output size in device pixels (window or offscreen surface).
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    /// The part of the output, in pixels, that the logical stage is drawn into.
    virtual void setViewport(const Rectangle& pixels) = 0;
    virtual Rectangle viewport() const = 0;
    /// The logical stage size that the viewport shows.
    virtual void setLogicalSize(double width, double height) = 0;

    virtual void beginFrame(uint32_t clearRgb) = 0;
    /// Limits drawing to a rectangle in logical stage units; none lifts the limit.
    virtual void setClipRect(const std::optional<Rectangle>& logical) = 0;
    /// Draws indexed triangles; texture NO_TEXTURE draws plain colour.
    virtual void drawTriangles(
        TextureId texture, const Vertex* vertices, int vertexCount, const int* indices, int indexCount)
        = 0;
    /// Shows the frame (a window swap; nothing for an offscreen surface).
    virtual void present() = 0;
    /// The pixels drawn so far in this frame, at device pixels, opaque.
    virtual Bitmap readPixels() = 0;
    /// The pixels drawn so far in one rectangle of whole device pixels inside the output, opaque:
    /// as readPixels() cropped, without reading the rest.
    virtual Bitmap readPixelArea(const Rectangle& pixels) { return readPixels().crop(pixels); }
    /// True when the device has something of its own to show since the last present (a window
    /// uncovered, an overlay that changed), so that a frame is drawn even where the scene is unchanged.
    virtual bool needsFrame() const { return false; }
};

}
