#pragma once

#include <memory>
#include <scene/AssetManager.h>
#include <snowtrot/app/Root.h>
#include <string>

namespace testing_assets {

/// The app's packaged assets at an asset scale, loaded at once and handed to `Root::assets`.
/// Needs a renderer (textures) and, for sounds and fonts, the harness's audio and fonts.
inline std::shared_ptr<scene::AssetManager> loadAppAssets(const std::string& installDirectory, int scale = 2)
{
    auto assets = std::make_shared<scene::AssetManager>(scale);
    const std::string suffix = std::to_string(scale) + "x";
    for (const std::string& folder :
        { std::string("audio"), std::string("json"), "fonts/" + suffix, "textures/" + suffix })
        assets->enqueue(installDirectory + "/" + folder);
    while (assets->numQueuedAssets() > 0)
        assets->loadSlice(SIZE_MAX);
    snowtrot::Root::setAssets(assets);
    return assets;
}

}
