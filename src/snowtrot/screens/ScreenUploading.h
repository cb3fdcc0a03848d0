#pragma once

#include "Screen.h"

#include <memory>
#include <scene/Button.h>
#include <scene/Image.h>

namespace scene {
class DelayedCall;
}

namespace snowtrot {

class ElfCastable1;
class VOMake;

/// The upload screen of the share flow: saves the current make on the service behind the shared
/// progress bar, then opens the share-ready modal. A make that has a key already is not uploaded
/// again. The upload is not tied to the screen: leaving it by the back key lets it finish, and
/// its outcome still opens its modal over whatever screen shows.
class ScreenUploading : public Screen {
public:
    static constexpr double START_DELAY = 0.3;
    static constexpr const char* SAVE_FAILED
        = "Saving Failed. Please make sure your phone is connected to the network and try again";

    ScreenUploading();

    void animateIn() override;

    std::shared_ptr<scene::Image> title, caption;
    std::shared_ptr<scene::Button> btnCancel;
    std::shared_ptr<ElfCastable1> elf;

private:
    void startUpload();
    void cancelUpload();
    /// Sends an app event from the screen, or from the root it was shown under once it is gone.
    void dispatchAppEvent(const std::string& type, std::any payload = {});

    std::shared_ptr<scene::DelayedCall> pendingStart;
    std::weak_ptr<scene::DisplayObject> shownUnder;
    /// Ends the callbacks of an upload that was cancelled; each upload gets its own.
    std::shared_ptr<bool> uploadAlive;
};

}
