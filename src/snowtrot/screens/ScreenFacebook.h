#pragma once

#include "Screen.h"

#include <memory>
#include <platform/Bitmap.h>
#include <platform/ImageLoader.h>
#include <platform/Signal.h>
#include <scene/EventDispatcher.h>
#include <scene/Image.h>
#include <string>

namespace snowtrot {

/// The Facebook photo picker: the maker's picker page in the native web view over the whole
/// screen, given the access token in its address's fragment. The page answers in the fragment of
/// its location: "done", "error", or the chosen photo's address, which is downloaded, limited to
/// 2048 pixels a side and handed to the positioning screen. Every failure leads home in silence.
class ScreenFacebook : public Screen {
public:
    static constexpr const char* PICKER_PATH = "/snowtrot/facebook_photo_picker.html";

    ScreenFacebook();
    ~ScreenFacebook() override;

    void animateIn() override;
    void animateOut() override;

    /// The page's answer in a location: the text after its first "#", up to a second "#".
    static std::string fragmentOf(const std::string& location);

    const std::shared_ptr<scene::Image>& backButton() const { return btnBack; }
    const std::shared_ptr<scene::Image>& loadingLabel() const { return loading; }

private:
    void onComplete();
    void onError();
    void loadImage(const std::string& address);
    void onMediaPromiseLoaded(platform::Bitmap image);
    void goHome();
    void cancelDownload();
    void hideWebView();
    void stopListening();
    void onTouch(scene::TouchEvent& touches) override;

    std::shared_ptr<scene::Image> btnBack, loading;
    platform::ListenerId completeListener = 0, failedListener = 0;
    platform::ImageLoadId loadId = 0;
    /// The page gave its answer on this showing; later page events are not the user's.
    bool answered = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}
