#pragma once

#include "Modal.h"

#include <cstdint>
#include <memory>
#include <platform/Bitmap.h>
#include <platform/Signal.h>
#include <string>
#include <vector>

namespace platform {
class MediaDataSource;
class MediaPromise;
}

namespace scene {
class Image;
}

namespace snowtrot {

/// The camera-roll picker: no controls of its own. Showing it opens the platform's picker; the
/// chosen photo is read, turned upright by its EXIF orientation, limited to 2048 pixels a side and
/// handed to the positioning screen. Failures show an error box that leads home when touched.
class ModalCameraRoll : public AppModal {
public:
    static constexpr int MAX_SIDE = 2048;

    ModalCameraRoll();
    ~ModalCameraRoll() override;

    void animateIn() override;
    void animateOut(double duration) override;
    using Modal::animateOut;

    /// The rotation for an EXIF orientation value as the reader returns it (n, or n x 65536).
    static int rotationForOrientation(uint32_t orientation);
    /// A photo reduced to at most 2048 pixels a side, without smoothing, each side rounded to the
    /// nearest pixel and never below one; smaller photos unchanged.
    static platform::Bitmap limitSize(platform::Bitmap photo);

    bool isErrorShown() const;

private:
    void onSelected(const std::shared_ptr<platform::MediaPromise>& promise);
    void readMediaData();
    void onMediaPromiseLoaded(platform::Bitmap image);
    void showError();
    /// Lets go of the photo's data source and stops hearing it.
    void releaseSource();
    void goHome();
    void onTouch(scene::TouchEvent& touches) override;

    std::shared_ptr<scene::Sprite> errorBox;
    std::shared_ptr<platform::MediaDataSource> dataSource;
    platform::ScopedConnection selectedListener, cancelledListener, failedListener;
    platform::ScopedConnection sourceCompleteListener, sourceFailedListener;
    uint64_t loadId = 0;
    bool picking = false;
};

}
