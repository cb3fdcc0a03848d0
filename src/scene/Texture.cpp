/*
 * Makes textures on the current renderer's device, either uploading the pixels at once or holding
 * a bitmap until id() or make() asks for the GPU copy. A common setup step fixes the pixel size,
 * the design size and the link to the device. That link is checked again before each device call,
 * since the renderer can go away first. A sub-texture owns no GPU texture: it keeps the owner of
 * the pixels alive, asks it for the id and carries its own uv area. Once disposed, a texture
 * reports NO_TEXTURE.
 */
#include "Texture.h"

#include "Renderer.h"
#include "SceneChanges.h"

#include <cassert>
#include <cmath>
#include <platform/Log.h>
#include <string>

namespace scene {

namespace {

    std::shared_ptr<RenderDeviceLink> currentDevice()
    {
        Renderer* renderer = Renderer::current();
        assert(renderer && "create a Renderer before making textures");
        if (renderer) return renderer->deviceLink();
        // Reached only where assert is compiled out; the null link then travels into the texture,
        // which keeps its size but has nothing to upload to.
        platform::logError("texture: no renderer to upload a texture to");
        return nullptr;
    }

}

std::shared_ptr<Texture> Texture::sized(int width, int height, double scale, bool smoothing)
{
    assert(scale > 0 && "a texture's scale must be positive");
    // Written as a negation so that NaN is replaced too, not just zero and negative scales; the
    // divisions below rely on it. A 200-pixel width at scale 2 gives 100 design units.
    if (!(scale > 0)) scale = 1;
    std::shared_ptr<Texture> texture(new Texture);
    texture->pixelWidth = width;
    texture->pixelHeight = height;
    texture->designWidth = width / scale;
    texture->designHeight = height / scale;
    texture->pixelScale = scale;
    texture->smoothed = smoothing;
    texture->deviceLink = currentDevice();
    return texture;
}

std::shared_ptr<Texture> Texture::fromBitmap(const platform::Bitmap& bitmap, double scale, bool smoothing)
{
    auto texture = sized(bitmap.width(), bitmap.height(), scale, smoothing);
    texture->makeFrom(bitmap);
    return texture;
}

std::shared_ptr<Texture> Texture::fromBitmapWhenDrawn(platform::Bitmap bitmap, double scale, bool smoothing)
{
    return fromBitmapWhenDrawn(std::make_shared<const platform::Bitmap>(std::move(bitmap)), scale, smoothing);
}

std::shared_ptr<Texture> Texture::fromBitmapWhenDrawn(
    std::shared_ptr<const platform::Bitmap> bitmap, double scale, bool smoothing)
{
    auto texture = sized(bitmap ? bitmap->width() : 0, bitmap ? bitmap->height() : 0, scale, smoothing);
    // Without a device link or any pixels nothing is kept, so isWaiting() is false from the start
    // and id() stays NO_TEXTURE.
    if (texture->deviceLink && bitmap && !bitmap->isEmpty()) texture->waitingPixels = std::move(bitmap);
    return texture;
}

void Texture::make() const
{
    if (!waitingPixels) return;
    // Moving the pixels out first empties the member, so a texture the device refuses is not tried
    // again at each draw. This reference to the bitmap is dropped when the call returns.
    const auto pixels = std::move(waitingPixels);
    makeFrom(*pixels);
}

void Texture::makeFrom(const platform::Bitmap& bitmap) const
{
    if (!deviceLink || !deviceLink->device) return; // no renderer, or it went first: nothing to draw on
    textureId = deviceLink->device->createTexture(bitmap, smoothed);
    // A texture the device refuses keeps its size, so layouts hold; it just draws nothing.
    if (textureId == platform::NO_TEXTURE)
        platform::logWarning("texture: the device refused a " + std::to_string(bitmap.width()) + " x "
            + std::to_string(bitmap.height()) + " texture");
}

std::shared_ptr<Texture> Texture::fromTexture(std::shared_ptr<Texture> parent, const Rectangle& region)
{
    assert(parent && "a sub-texture needs a parent texture");
    std::shared_ptr<Texture> texture(new Texture);
    if (!parent) return texture;
    texture->pixelScale = parent->pixelScale;
    texture->designWidth = region.width;
    texture->designHeight = region.height;
    // The region comes in design units, so it is scaled back to pixels and rounded: 10.3 units at
    // scale 2 are 20.6 pixels, stored as 21.
    texture->pixelWidth = int(std::lround(region.width * parent->pixelScale));
    texture->pixelHeight = int(std::lround(region.height * parent->pixelScale));
    const Rectangle& parentUv = parent->uvArea;
    // Texture coordinates per design unit of the parent. If the parent is 100 units wide and
    // covers 0.5 of the GPU texture, a unit is 0.005, and a region at x 20 starts 0.1 right of the
    // parent's own left edge. A parent without size gives 0 instead of a division by zero.
    double unitU = parent->designWidth > 0 ? parentUv.width / parent->designWidth : 0;
    double unitV = parent->designHeight > 0 ? parentUv.height / parent->designHeight : 0;
    texture->uvArea = { parentUv.x + region.x * unitU, parentUv.y + region.y * unitV, region.width * unitU,
        region.height * unitV };
    // A region of a region hangs on the texture that owns the pixels.
    texture->parentTexture = parent->parentTexture ? parent->parentTexture : std::move(parent);
    return texture;
}

Texture::~Texture()
{
    // The id is NO_TEXTURE after dispose(), so nothing is freed twice.
    if (!parentTexture && textureId != platform::NO_TEXTURE && deviceLink && deviceLink->device)
        deviceLink->device->destroyTexture(textureId);
}

double Texture::width() const { return designWidth; }
double Texture::height() const { return designHeight; }
int Texture::nativeWidth() const { return pixelWidth; }
int Texture::nativeHeight() const { return pixelHeight; }

bool Texture::uploadBitmap(const platform::Bitmap& bitmap)
{
    // Both tests are needed: a disposed sub-texture has already let go of its parent and would
    // otherwise pass for a whole texture.
    if (parentTexture || disposed) {
        platform::logWarning("texture: pixels can be uploaded only into a whole, live texture");
        return false;
    }
    if (bitmap.width() != pixelWidth || bitmap.height() != pixelHeight) {
        platform::logWarning("texture: a " + std::to_string(bitmap.width()) + " x "
            + std::to_string(bitmap.height()) + " bitmap does not fit a " + std::to_string(pixelWidth) + " x "
            + std::to_string(pixelHeight) + " texture");
        return false;
    }
    // The new bitmap is copied because the caller's reference need not outlive this call, and the
    // old one may be shared with others.
    if (waitingPixels) {
        // Not on the device yet: the new pixels wait in place of the old.
        waitingPixels = std::make_shared<const platform::Bitmap>(bitmap);
        markSceneChanged();
        return true;
    }
    if (textureId == platform::NO_TEXTURE || !deviceLink || !deviceLink->device) return false;
    const bool uploaded = deviceLink->device->updateTexture(textureId, bitmap);
    if (uploaded) markSceneChanged();
    return uploaded;
}

void Texture::dispose()
{
    if (disposed) return;
    disposed = true;
    markSceneChanged();
    if (parentTexture) {
        parentTexture.reset();
        return;
    }
    // Without this, a later make() would still upload the pixels and bring a disposed texture back
    // onto the device.
    waitingPixels.reset();
    if (textureId != platform::NO_TEXTURE && deviceLink && deviceLink->device)
        deviceLink->device->destroyTexture(textureId);
    textureId = platform::NO_TEXTURE;
}

platform::TextureId Texture::id() const
{
    if (disposed) return platform::NO_TEXTURE;
    // Going through the owner uploads its waiting pixels when a sub-texture is the first to be
    // drawn, and lets every sub-texture see that the owner was disposed.
    if (parentTexture) return parentTexture->id();
    make();
    return textureId;
}

}
