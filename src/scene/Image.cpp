/*
 * Draws a texture on the quad inherited from Quad, which supplies size, corner colours and hit
 * testing. The size is taken from the texture at construction and afterwards only when
 * readjustSize is called.
 */
#include "Image.h"

#include "RenderSupport.h"

namespace scene {

Image::Image(std::shared_ptr<Texture> texture)
    : Quad(texture ? texture->width() : 0, texture ? texture->height() : 0, 0xFFFFFF)
    , imageTexture(std::move(texture))
{
}

void Image::setTexture(std::shared_ptr<Texture> texture)
{
    if (texture == imageTexture) return;
    imageTexture = std::move(texture);
    markSceneChanged();
}

void Image::readjustSize()
{
    setChanged(quadWidth, imageTexture ? imageTexture->width() : 0.0);
    setChanged(quadHeight, imageTexture ? imageTexture->height() : 0.0);
}

void Image::render(RenderSupport& support, double parentAlpha)
{
    double alpha = parentAlpha * this->alpha();
    if (alpha <= 0 || !imageTexture) return;
    platform::TextureId id = imageTexture->id();
    if (id == platform::NO_TEXTURE) return;
    // The corner colours tint the texture: the device multiplies them into its pixels.
    platform::Vertex corners[4];
    cornerVertices(corners, alpha);
    const Rectangle& uv = imageTexture->uvRect();
    for (int i = 0; i < 4; ++i) {
        // Follows Quad's corner order: corner 1 takes right and top, corner 2 left and bottom.
        corners[i].u = float(i % 2 == 0 ? uv.left() : uv.right());
        corners[i].v = float(i < 2 ? uv.top() : uv.bottom());
    }
    support.drawQuad(corners, id);
}

}
