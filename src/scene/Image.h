#pragma once

#include "Quad.h"
#include "Texture.h"

namespace scene {

/// A quad showing a texture, tinted by its corner colours (white: untinted). The image shares the
/// texture object, which stays alive while it is shown, but not its device pixels: the texture's
/// owner (the asset manager, the head store, the positioning sheet) releases those with `dispose`,
/// and an image still showing a disposed texture draws nothing.
class Image : public Quad {
public:
    explicit Image(std::shared_ptr<Texture> texture);

    const std::shared_ptr<Texture>& texture() const { return imageTexture; }
    /// Changes the texture and keeps the current size; call readjustSize to take the new one's.
    void setTexture(std::shared_ptr<Texture> texture);
    /// Resets the unscaled size to the texture's size.
    void readjustSize();
    bool smoothing() const { return smoothed; }
    void setSmoothing(bool smoothing) { setChanged(smoothed, smoothing); }

    void render(RenderSupport& support, double parentAlpha) override;

private:
    std::shared_ptr<Texture> imageTexture;
    bool smoothed = true;
};

}
