#pragma once

#include "Signal.h"

#include <string>

namespace platform {

/// What a notice of the social network carries.
struct SocialNotice {
    /// Whether the failure is one the user should be told about, as the network reports it.
    bool shouldNotifyUser = false;
    /// The network's own words or raw data, for the debug log.
    std::string message;
};

/// The texts of one feed post, in the order the dialog takes them.
struct FeedPost {
    std::string title;
    std::string caption;
    std::string message;
    std::string description;
    std::string link;
    bool operator==(const FeedPost&) const = default;
};

/// The Facebook session: login with permissions, the access token and the feed dialog. Every
/// answer comes later as one of the notices below, on the UI thread.
class SocialNetwork {
public:
    virtual ~SocialNetwork() = default;

    /// Whether the extension exists on this device at all.
    virtual bool isSupported() const = 0;
    /// Whether Facebook itself can be used here (checked before `initialize`).
    virtual bool isFacebookSupported() const = 0;
    virtual void initialize(const std::string& appId, const std::string& urlSchemeSuffix) = 0;

    virtual bool isLoggedIn() const = 0;
    /// Comma-separated read permissions, e.g. "basic_info,user_photos".
    virtual void login(const std::string& readPermissions) = 0;
    virtual void logout() = 0;
    /// Empty when nobody is logged in.
    virtual std::string accessToken() const = 0;
    virtual void showFeedDialog(const FeedPost& post) = 0;

    Signal<const SocialNotice&> feedDialogCancelled;
    Signal<const SocialNotice&> feedDialogFailed;
    Signal<const SocialNotice&> feedDialogFinished;
    Signal<const SocialNotice&> loggedIn;
    Signal<const SocialNotice&> loggedOut;
    Signal<const SocialNotice&> loginCancelled;
    Signal<const SocialNotice&> loginFailed;
    Signal<const SocialNotice&> publishPermissionRefused;
    Signal<const SocialNotice&> publishPermissionGranted;
    Signal<const SocialNotice&> readPermissionRefused;
    Signal<const SocialNotice&> readPermissionGranted;
    Signal<const SocialNotice&> graphRequestFailed;
    Signal<const SocialNotice&> graphRawResponse;
    Signal<const SocialNotice&> sessionInvalidated;
};

}
