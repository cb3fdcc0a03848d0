/*
 * Links the app to the platform's social network service: requests go out through a service
 * pointer looked up at each call, and most answers come back later as notices, which the handlers
 * connected by initialize turn into one of two stored callbacks. Both callbacks are static, so
 * there is one login and one post in flight at a time, and a new request replaces the callback of
 * the one before. Where no network is supported, requests end quietly and their callback is not
 * called.
 */
#include "FacebookHelper.h"

#include "AppSettings.h"
#include "Snowtrot.h"

#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <platform/SocialNetwork.h>

namespace snowtrot {

namespace {

    // Null covers both a missing service and one that is unsupported on this device, so callers
    // need a single test.
    platform::SocialNetwork* social()
    {
        auto* network = platform::services().social;
        return network && network->isSupported() ? network : nullptr;
    }

    void subscribe(platform::SocialNetwork& network)
    {
        using Notice = const platform::SocialNotice&;
        // The network's own words may carry the access token or the user's address: the log
        // gets the notice's name and flag only.
        auto logged = [](const char* name, Notice notice) {
            platform::logDebug(
                std::string("facebook: ") + name + (notice.shouldNotifyUser ? " (notify)" : ""));
        };
        // Callers clear the callbacks from inside them: each runs from a copy that outlives that.
        auto post = [](int code) {
            if (auto call = FacebookHelper::onPostComplete) call(code);
        };
        // Login outcomes pass through here whether they come from a login, a failure or a refused
        // read permission; with no callback set the outcome is dropped.
        auto login = [](bool success, bool shouldNotifyUser) {
            if (auto call = FacebookHelper::onLoginComplete) call(success, shouldNotifyUser);
        };
        network.feedDialogCancelled.connect([=](Notice n) {
            logged("feed dialog cancelled", n);
            post(FacebookHelper::POST_CANCEL);
        });
        network.feedDialogFailed.connect([=](Notice n) {
            logged("feed dialog failed", n);
            post(FacebookHelper::POST_FAIL);
        });
        network.feedDialogFinished.connect([=](Notice n) {
            logged("feed dialog finished", n);
            post(FacebookHelper::POST_SUCCESS);
        });
        // The quality is put back before the callback runs, so a screen opened by that callback
        // already draws at the app's own setting.
        network.loggedIn.connect([=](Notice n) {
            logged("logged in", n);
            // The login screen of the network can leave the stage at a lower quality.
            if (auto* runtime = platform::services().runtime)
                runtime->setStageQuality(Snowtrot::STAGE_QUALITY);
            login(true, n.shouldNotifyUser);
        });
        network.loggedOut.connect([=](Notice n) { logged("logged out", n); });
        // A cancelled login is logged and nothing more: the stored login callback is neither
        // called nor cleared.
        network.loginCancelled.connect([=](Notice n) { logged("login cancelled", n); });
        network.loginFailed.connect([=](Notice n) {
            logged("login failed", n);
            login(false, n.shouldNotifyUser);
        });
        network.publishPermissionRefused.connect([=](Notice n) { logged("publish permission refused", n); });
        network.publishPermissionGranted.connect([=](Notice n) { logged("publish permission granted", n); });
        // A refusal ends the login as (false, false), which tells the receiver that it failed but
        // that the user need not hear of it.
        network.readPermissionRefused.connect([=](Notice n) {
            logged("read permission refused", n);
            login(false, false);
        });
        network.readPermissionGranted.connect([=](Notice n) { logged("read permission granted", n); });
        network.graphRequestFailed.connect([=](Notice n) { logged("graph request failed", n); });
        network.graphRawResponse.connect([=](Notice n) { logged("graph raw response", n); });
        network.sessionInvalidated.connect([=](Notice n) { logged("session invalidated", n); });
    }

}

std::string FacebookHelper::FACEBOOK_APP_ID() { return AppSettings::get(AppSettings::FACEBOOK_APP_ID); }

// Call it once, before the first login or post: a second call would connect a second set of
// handlers. On a network without Facebook the notices are still connected, while ready stays
// false.
void FacebookHelper::initialize()
{
    auto* network = social();
    if (!network) return;
    if (network->isFacebookSupported()) {
        network->initialize(FACEBOOK_APP_ID(), "");
        ready = true;
    }
    subscribe(*network);
}

bool FacebookHelper::checkLoggedInFacebook()
{
    auto* network = social();
    return network && network->isLoggedIn();
}

void FacebookHelper::loginFacebook(LoginCallback callback)
{
    // Stored before the login starts, so that a notice arriving during the login call already
    // finds its receiver. An empty callback is accepted and replaces the old one too.
    onLoginComplete = std::move(callback);
    if (!checkLoggedInFacebook()) {
        if (auto* network = social()) network->login(READ_PERMISSIONS);
        return;
    }
    if (onLoginComplete) {
        auto call = onLoginComplete; // the callback may clear itself
        call(true, true);
    }
}

void FacebookHelper::logoutFacebook()
{
    if (auto* network = social()) network->logout();
}

void FacebookHelper::clearCallBacks()
{
    onLoginComplete = nullptr;
    onPostComplete = nullptr;
}

void FacebookHelper::showFacebookFeedDialog(
    PostCallback callback, const std::string& url, const std::string& imageUrl)
{
    (void)imageUrl; // the post carries no picture
    // The callback is stored even when the logged-out check then returns, and stays until it is
    // replaced or cleared.
    onPostComplete = std::move(callback);
    if (!checkLoggedInFacebook()) return;
    // The pointer needs no test here: checkLoggedInFacebook returns true only after finding a
    // network.
    social()->showFeedDialog(
        { POST_TITLE, AppSettings::get(AppSettings::WEB_SITE_HOST), POST_MESSAGE, POST_DESCRIPTION, url });
}

}
