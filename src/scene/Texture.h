#pragma once

#include <memory>
#include <platform/Bitmap.h>
#include <platform/Geometry.h>
#include <platform/RenderDevice.h>

namespace scene {

using platform::Rectangle;

/// The device a renderer draws with, shared with the textures made on it. The renderer cuts it off
/// when it goes away, so a texture that outlives its renderer frees nothing on a device that may be gone.
struct RenderDeviceLink {
    platform::RenderDevice* device = nullptr;
};

/// A picture on the GPU. Its size in design units is its pixel size divided by its scale, so a
/// 2n-pixel texture at scale 2 measures n units. A sub-texture shares its parent's pixels.
/// Textures need the renderer's device: create them once a `Renderer` exists.
class Texture {
public:
    static std::shared_ptr<Texture> fromBitmap(
        const platform::Bitmap& bitmap, double scale = 1, bool smoothing = true);
    /// A texture whose pixels go to the device only when it is first drawn, or `make` is called:
    /// a picture loaded for a later screen costs the UI thread nothing before then.
    static std::shared_ptr<Texture> fromBitmapWhenDrawn(
        platform::Bitmap bitmap, double scale = 1, bool smoothing = true);
    /// The same for pixels shared with others, who change them no more: they are not copied.
    static std::shared_ptr<Texture> fromBitmapWhenDrawn(
        std::shared_ptr<const platform::Bitmap> bitmap, double scale = 1, bool smoothing = true);
    /// A region of another texture, in the parent's design units.
    static std::shared_ptr<Texture> fromTexture(std::shared_ptr<Texture> parent, const Rectangle& region);

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();

    /// Size in design units.
    double width() const;
    double height() const;
    /// Size in pixels.
    int nativeWidth() const;
    int nativeHeight() const;
    double scale() const { return pixelScale; }

    /// Replaces the pixels with a bitmap of the same size; false when the size differs or it is a
    /// sub-texture.
    bool uploadBitmap(const platform::Bitmap& bitmap);
    /// Frees the GPU copy early; the texture then draws nothing. A sub-texture lets go of its parent.
    void dispose();
    bool isSubTexture() const { return parentTexture != nullptr; }
    /// True while the pixels of `fromBitmapWhenDrawn` have not gone to the device.
    bool isWaiting() const { return waitingPixels != nullptr; }
    /// Hands waiting pixels to the device now; nothing for a texture already made.
    void make() const;

    /// The device's texture, made now if its pixels were waiting.
    platform::TextureId id() const;
    /// The region of the GPU texture this texture covers, in 0..1 texture coordinates.
    const Rectangle& uvRect() const { return uvArea; }

private:
    Texture() = default;
    /// A texture of that size on the current renderer's device, with no pixels yet.
    static std::shared_ptr<Texture> sized(int width, int height, double scale, bool smoothing);
    /// Hands `bitmap` to the device as this texture's pixels; says so when the device refuses it.
    void makeFrom(const platform::Bitmap& bitmap) const;
    // Made on demand from `id`, which drawing calls on a const texture.
    mutable platform::TextureId textureId = platform::NO_TEXTURE;
    mutable std::shared_ptr<const platform::Bitmap> waitingPixels;
    bool smoothed = true;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double designWidth = 0; // design units
    double designHeight = 0;
    double pixelScale = 1;
    Rectangle uvArea { 0, 0, 1, 1 };
    bool disposed = false;
    // A sub-texture keeps its parent, and so the GPU pixels, alive.
    std::shared_ptr<Texture> parentTexture;
    std::shared_ptr<RenderDeviceLink> deviceLink;
};

}
