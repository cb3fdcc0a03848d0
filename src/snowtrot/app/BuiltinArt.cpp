#include "BuiltinArt.h"

namespace snowtrot {

// FIXME: replace with the generated pictures once the asset generator emits them.
platform::Bitmap BuiltinArt::launchPicture(int scale)
{
    return platform::Bitmap(700 * scale, 500 * scale, 0xFF1A4F7A);
}

platform::Bitmap BuiltinArt::candyBar(int scale)
{
    platform::Bitmap bar(246 * scale, 30 * scale, 0xFFEEEEEE);
    bar.fillRect({ 0, 15.0 * scale, 246.0 * scale, 15.0 * scale }, 0xFFD62B2B);
    return bar;
}

}
