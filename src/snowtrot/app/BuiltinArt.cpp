#include "BuiltinArt.h"

#include <platform/Codecs.h>
#include <platform/Log.h>
#include <snowtrot/BuiltinPictures.h>
#include <string>

namespace snowtrot {

namespace {

    platform::Bitmap decoded(const std::string& name, int width, int height)
    {
        auto picture = platform::decodePng(builtinPicture(name));
        if (picture) return std::move(picture).value();
        // The pictures are built with the app; a broken one is a build fault, shown as a plain picture.
        platform::logError("built-in picture " + name + " unusable: " + picture.error());
        return platform::Bitmap(width, height, 0xFF1A4F7A);
    }

}

platform::Bitmap BuiltinArt::launchPicture(int scale)
{
    return scale == 2 ? decoded("Background2x", 1400, 1000) : decoded("Background1x", 700, 500);
}

platform::Bitmap BuiltinArt::candyBar(int scale)
{
    return scale == 2 ? decoded("CandyBarAtlas2x", 656, 80) : decoded("CandyBarAtlas1x", 328, 40);
}

}
