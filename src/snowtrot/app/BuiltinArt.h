#pragma once

#include <platform/Bitmap.h>

namespace snowtrot {

/// The pictures compiled into the app, shown before any packaged asset is read. Never instantiated.
class BuiltinArt {
public:
    BuiltinArt() = delete;

    /// The launch picture (a full-frame canvas) for asset scale 1 or 2.
    static platform::Bitmap launchPicture(int scale);
    /// The candy-bar progress picture: empty bar above, full bar below, aspect 492 : 60.
    static platform::Bitmap candyBar(int scale);
};

}
