#pragma once

#include "Bitmap.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

/// The outcome of one load, delivered on the UI thread (inside `drainUiQueue`), never inside the call.
struct ImageLoadHandlers {
    std::function<void(Bitmap image)> complete;
    /// Unreadable, truncated, corrupt or oversized pictures, and downloads that failed.
    std::function<void(const std::string& reason)> ioError;
};

using ImageLoadId = uint64_t;

/// Decodes PNG and JPEG pictures off the UI thread, from bytes or from an HTTP address.
class ImageLoader {
public:
    virtual ~ImageLoader() = default;

    /// With `fitSide` above 0 the caller limits the picture to that many pixels a side, so a larger
    /// JPEG may come back already reduced toward it (never below it), as `decodeJpeg` does.
    virtual ImageLoadId loadBytes(std::vector<uint8_t> bytes, ImageLoadHandlers handlers, int fitSide = 0)
        = 0;
    /// Downloads with GET and decodes (toward `fitSide` as above); a status outside 200-299 is an ioError.
    virtual ImageLoadId loadUrl(const std::string& address, ImageLoadHandlers handlers, int fitSide = 0) = 0;
    /// Neither handler of the load is called afterwards. Unknown ids are ignored.
    virtual void cancel(ImageLoadId id) = 0;
};

}
