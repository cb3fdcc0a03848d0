#include "ScreenFacebook.h"

#include <platform/ImageLoader.h>
#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <platform/SocialNetwork.h>
#include <platform/WebView.h>
#include <scene/Renderer.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/modals/ModalCameraRoll.h>
#include <snowtrot/utils/ImageOrientation.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

namespace {

    platform::WebView* webView() { return platform::services().webView; }

}

ScreenFacebook::ScreenFacebook()
{
    loading
        = centredImage("loading-label", AppConstants::screenWidth() / 2, AppConstants::screenHeight() / 2);
    loading->setName("facebook-loading");
    loading->setTouchable(false);
    btnBack = centredImage("arrow-back", 30, 30);
    btnBack->setName("facebook-back");
    addChild(loading);
    addChild(btnBack);
}

// The screen lives as long as the process, so the services may be gone: nothing is touched here,
// and listeners still connected find the screen gone through `alive`.
ScreenFacebook::~ScreenFacebook() = default;

std::string ScreenFacebook::fragmentOf(const std::string& location)
{
    const auto hash = location.find('#');
    if (hash == std::string::npos) return {};
    const auto start = hash + 1;
    const auto second = location.find('#', start);
    return location.substr(start, second == std::string::npos ? std::string::npos : second - start);
}

void ScreenFacebook::animateIn()
{
    answered = false;
    cancelDownload(); // a fresh page, a fresh answer
    auto* view = webView();
    if (!view) {
        platform::logWarning("facebook photos: no web view on this device");
        goHome();
        return;
    }
    // The whole screen below the drawing area's top offset (the iOS 7 status bar).
    double top = 0, width = 0, height = 0;
    if (auto* renderer = scene::Renderer::current()) top = renderer->viewport().y;
    if (auto* runtime = platform::services().runtime) {
        width = runtime->stageWidth();
        height = runtime->stageHeight();
    }
    view->setViewport({ 0, top, width, height - top });
    stopListening();
    std::weak_ptr<bool> here = alive;
    completeListener = view->complete.connect([this, here] {
        if (!here.expired()) onComplete();
    });
    failedListener = view->loadFailed.connect([this, here](const std::string&) {
        if (!here.expired()) onError();
    });

    std::string token;
    if (auto* social = platform::services().social) token = social->accessToken();
    // The address carries the access token: it is never written to the log.
    view->loadUrl(AppSettings::get(AppSettings::FACEBOOK_PICKER_BASE) + PICKER_PATH + "#" + token);
}

void ScreenFacebook::animateOut()
{
    stopListening();
    hideWebView();
    // A photo still on its way when the screen is left no longer opens the positioning screen.
    cancelDownload();
}

void ScreenFacebook::cancelDownload()
{
    if (!loadId) return;
    if (auto* loader = platform::services().imageLoader) loader->cancel(loadId);
    loadId = 0;
}

void ScreenFacebook::stopListening()
{
    auto* view = webView();
    if (view && completeListener) view->complete.disconnect(completeListener);
    if (view && failedListener) view->loadFailed.disconnect(failedListener);
    completeListener = failedListener = 0;
}

void ScreenFacebook::hideWebView()
{
    if (auto* view = webView()) view->detach();
}

void ScreenFacebook::onComplete()
{
    if (answered) return;
    auto* view = webView();
    view->attach();
    const std::string answer = fragmentOf(view->location());
    if (answer == "done" || answer == "error") {
        answered = true;
        hideWebView();
        goHome();
    } else if (answer.starts_with("http")) {
        answered = true;
        hideWebView();
        loadImage(answer);
    }
    // Anything else (the token of the first load, no fragment): the page is in use.
}

void ScreenFacebook::onError()
{
    if (answered) return;
    platform::logWarning("facebook photos: the picker page did not load");
    answered = true;
    hideWebView();
    goHome();
}

void ScreenFacebook::loadImage(const std::string& address)
{
    loading->setVisible(true);
    auto* loader = platform::services().imageLoader;
    if (!loader) {
        goHome();
        return;
    }
    std::weak_ptr<bool> here = alive;
    loadId = loader->loadUrl(address,
        { [this, here](platform::Bitmap image) {
             if (!here.expired()) onMediaPromiseLoaded(std::move(image));
         },
            [this, here](const std::string& reason) {
                if (here.expired()) return;
                loadId = 0;
                platform::logWarning("facebook photos: the photo cannot be downloaded: " + reason);
                goHome();
            } },
        // Decoded toward the photo limit like a camera-roll photo: never held at full size.
        ModalCameraRoll::MAX_SIDE);
}

void ScreenFacebook::onMediaPromiseLoaded(platform::Bitmap image)
{
    loadId = 0;
    // Photos from this page carry no orientation of their own.
    ImageOrientation::latestLoaded = 0;
    auto photo = std::make_shared<platform::Bitmap>(ModalCameraRoll::limitSize(std::move(image)));
    AppEvent event(Root::EVENT_OPEN_TOUCH_BOARD, photo);
    dispatchEvent(event);
    loading->setVisible(false);
}

void ScreenFacebook::goHome()
{
    AppEvent home(Root::EVENT_OPEN_HOME_SCREEN);
    dispatchEvent(home);
}

void ScreenFacebook::onTouch(scene::TouchEvent& touches)
{
    if (!touches.getTouch(btnBack.get(), scene::TouchPhase::Ended)) return;
    hideWebView();
    goHome();
}

}
