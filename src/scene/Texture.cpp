#include "Texture.h"

#include "Renderer.h"
#include "SceneChanges.h"

#include <cassert>
#include <cmath>
#include <platform/Log.h>
#include <string>

namespace scene {

std::shared_ptr<Texture> Texture::fromBitmap(const platform::Bitmap& bitmap, double scale, bool smoothing)
{
    Renderer* renderer = Renderer::current();
    assert(renderer && "create a Renderer before making textures");
    assert(scale > 0 && "a texture's scale must be positive");
    if (!(scale > 0)) scale = 1;

    std::shared_ptr<Texture> texture(new Texture);
    texture->m_nativeWidth = bitmap.width();
    texture->m_nativeHeight = bitmap.height();
    texture->m_width = bitmap.width() / scale;
    texture->m_height = bitmap.height() / scale;
    texture->m_scale = scale;
    if (!renderer) {
        platform::logError("texture: no renderer to upload a texture to");
        return texture;
    }
    texture->m_device = renderer->deviceLink();
    // A texture the device refuses keeps its size, so layouts hold; it just draws nothing.
    texture->m_id = renderer->device().createTexture(bitmap, smoothing);
    if (texture->m_id == platform::NO_TEXTURE)
        platform::logWarning("texture: the device refused a " + std::to_string(bitmap.width()) + " x "
            + std::to_string(bitmap.height()) + " texture");
    return texture;
}

std::shared_ptr<Texture> Texture::fromTexture(std::shared_ptr<Texture> parent, const Rectangle& region)
{
    assert(parent && "a sub-texture needs a parent texture");
    std::shared_ptr<Texture> texture(new Texture);
    if (!parent) return texture;
    texture->m_scale = parent->m_scale;
    texture->m_width = region.width;
    texture->m_height = region.height;
    texture->m_nativeWidth = int(std::lround(region.width * parent->m_scale));
    texture->m_nativeHeight = int(std::lround(region.height * parent->m_scale));
    const Rectangle& parentUv = parent->m_uvRect;
    double unitU = parent->m_width > 0 ? parentUv.width / parent->m_width : 0;
    double unitV = parent->m_height > 0 ? parentUv.height / parent->m_height : 0;
    texture->m_uvRect = { parentUv.x + region.x * unitU, parentUv.y + region.y * unitV, region.width * unitU,
        region.height * unitV };
    // A region of a region hangs on the texture that owns the pixels.
    texture->m_parent = parent->m_parent ? parent->m_parent : std::move(parent);
    return texture;
}

Texture::~Texture()
{
    if (!m_parent && m_id != platform::NO_TEXTURE && m_device && m_device->device)
        m_device->device->destroyTexture(m_id);
}

double Texture::width() const { return m_width; }
double Texture::height() const { return m_height; }
int Texture::nativeWidth() const { return m_nativeWidth; }
int Texture::nativeHeight() const { return m_nativeHeight; }

bool Texture::uploadBitmap(const platform::Bitmap& bitmap)
{
    if (m_parent || disposed) {
        platform::logWarning("texture: pixels can be uploaded only into a whole, live texture");
        return false;
    }
    if (bitmap.width() != m_nativeWidth || bitmap.height() != m_nativeHeight) {
        platform::logWarning("texture: a " + std::to_string(bitmap.width()) + " x "
            + std::to_string(bitmap.height()) + " bitmap does not fit a " + std::to_string(m_nativeWidth)
            + " x " + std::to_string(m_nativeHeight) + " texture");
        return false;
    }
    if (m_id == platform::NO_TEXTURE || !m_device || !m_device->device) return false;
    const bool uploaded = m_device->device->updateTexture(m_id, bitmap);
    if (uploaded) markSceneChanged();
    return uploaded;
}

void Texture::dispose()
{
    if (disposed) return;
    disposed = true;
    markSceneChanged();
    if (m_parent) {
        m_parent.reset();
        return;
    }
    if (m_id != platform::NO_TEXTURE && m_device && m_device->device) m_device->device->destroyTexture(m_id);
    m_id = platform::NO_TEXTURE;
}

platform::TextureId Texture::id() const
{
    if (disposed) return platform::NO_TEXTURE;
    return m_parent ? m_parent->id() : m_id;
}

}
