/*
 * Declares the fixed texts that name screens, categories and actions in analytics, together with
 * the calls that send them. The static operations work through one hidden instance, which holds
 * the platform tracker once `initialize` has obtained it. The texts are what the service receives,
 * so changing one splits its reports into an old and a new name, whereas renaming a constant has
 * no such effect.
 */
#pragma once

#include <string>

namespace platform {
// A forward declaration is enough because only a pointer is held here, which spares users of this
// header the platform's analytics header.
class AnalyticsTracker;
}

namespace snowtrot {

/// Screen views and events for the analytics service: the app's whole tracking vocabulary.
/// A singleton created on first use; its operations are class-wide.
class AppTracker {
public:
    /// Raises "AppTracker is a Singleton" when an instance exists already.
    AppTracker();
    // Clears `existing` only if it points to this object, after which another instance may be
    // constructed.
    ~AppTracker();
    // A copy would skip the check in the default constructor and give a second, unregistered
    // instance.
    AppTracker(const AppTracker&) = delete;
    AppTracker& operator=(const AppTracker&) = delete;

    // Given to the tracker as the application name during `initialize`.
    static constexpr const char* APP_NAME = "Snowtrot";

    // Screen names, in the form `trackView` takes as its argument. Some texts recur among the
    // categories, for example "PositionFace" and "Casting"; the two uses stay apart because views
    // and events are sent by different calls.
    static constexpr const char* PAGE_LAUNCH_IMAGE = "LaunchImage";
    static constexpr const char* PAGE_HOME = "Home";
    static constexpr const char* PAGE_POSITION_FACE = "PositionFace";
    static constexpr const char* PAGE_CASTING = "Casting";
    static constexpr const char* PAGE_ADD_PHOTO_OVERLAY = "AddPhotoOverlay";
    static constexpr const char* PAGE_SAVED_ELVES_OVERLAY = "SavedElvesOverlay";
    static constexpr const char* PAGE_AUTOCAST_OVERLAY = "AutocastOverlay";
    static constexpr const char* PAGE_VIDEO = "Video";
    static constexpr const char* PAGE_ENDSCREEN_OVERLAY = "EndScreenOverlay";
    // The text sent is "ShareVideo", unlike the constant's name and unlike the "ShareUpload" of
    // the similarly named category.
    static constexpr const char* PAGE_SHARE_UPLOAD = "ShareVideo";
    static constexpr const char* PAGE_SHARE_OVERLAY = "ShareOverlay";
    static constexpr const char* PAGE_EMAIL_OVERLAY = "EmailOverlay";
    static constexpr const char* PAGE_EMAIL_SHARE_SUCCESS_OVERLAY = "EmailShareSuccessOverlay";
    static constexpr const char* PAGE_FACEBOOK_SHARE_SUCCESS_OVERLAY = "FacebookShareSuccessOverlay";
    static constexpr const char* PAGE_INFO_OVERLAY = "InfoOverlay";
    static constexpr const char* PAGE_ALERT_OVERLAY = "AlertOverlay";
    static constexpr const char* PAGE_RATE_THIS_APP_OVERLAY = "RateThisAppOverlay";

    // Event categories, the first argument of `trackEvent`. The category gives an action its
    // context, so general actions such as "Cancel" or "Done" can be shared between them.
    static constexpr const char* CATEGORY_ADD_PHOTO = "AddPhoto";
    static constexpr const char* CATEGORY_POSITION_FACE = "PositionFace";
    static constexpr const char* CATEGORY_CASTING = "Casting";
    static constexpr const char* CATEGORY_CAST_SAVED_ELF = "CastSavedElf";
    static constexpr const char* CATEGORY_DELETE_SAVED_ELF = "DeleteSavedElf";
    static constexpr const char* CATEGORY_VIDEO_PLAYER = "VideoPlayer";
    static constexpr const char* CATEGORY_END_SCREEN = "EndScreen";
    static constexpr const char* CATEGORY_SHARE_UPLOAD = "ShareUpload";
    static constexpr const char* CATEGORY_AUTOCAST_PROMPT = "AutocastPrompt";
    static constexpr const char* CATEGORY_SHARE_OVERLAY = "ShareOverlay";
    static constexpr const char* CATEGORY_EMAIL = "Email";
    static constexpr const char* CATEGORY_INFO_SCREEN = "InfoScreen";
    static constexpr const char* CATEGORY_MAKE = "Make";
    static constexpr const char* CATEGORY_SHARE = "Share";
    static constexpr const char* CATEGORY_ALERT_PROMPT = "AlertPrompt";
    static constexpr const char* CATEGORY_RATE_THIS_APP = "RateThisApp";

    // Event actions, the second argument of `trackEvent`. Each must stay distinct from the other
    // actions, or two different events in one category would be counted as the same.
    static constexpr const char* ACTION_CAMERA_ROLL = "CameraRoll";
    static constexpr const char* ACTION_TAKE_PHOTO = "TakePhoto";
    static constexpr const char* ACTION_FACEBOOK_PHOTO = "FacebookPhoto";
    static constexpr const char* ACTION_SAVED_ELVES = "SavedElves";
    static constexpr const char* ACTION_DONE = "Done";
    static constexpr const char* ACTION_DANCE = "Dance";
    static constexpr const char* ACTION_CONFIRM = "Confirm";
    static constexpr const char* ACTION_CANCEL = "Cancel";
    static constexpr const char* ACTION_REPLAY = "Replay";
    static constexpr const char* ACTION_HOME = "Home";
    static constexpr const char* ACTION_SHARE = "Share";
    // Spelled with a capital C, unlike "AutocastPrompt" and "AutocastOverlay", so a search for one
    // spelling misses the other.
    static constexpr const char* ACTION_AUTOCAST = "AutoCast";
    static constexpr const char* ACTION_SUCCESS = "Success";
    static constexpr const char* ACTION_FAIL = "Fail";
    // Kept apart from "Cancel", so the two can be counted separately within one category.
    static constexpr const char* ACTION_USER_CANCEL = "UserCancel";
    static constexpr const char* ACTION_FACEBOOK = "Facebook";
    static constexpr const char* ACTION_EMAIL = "Email";
    static constexpr const char* ACTION_SEND = "Send";
    static constexpr const char* ACTION_CLOSE = "Close";
    static constexpr const char* ACTION_CONTINUE_TO_QUIBBO = "ContinueToQuibbo";
    static constexpr const char* ACTION_FAQ = "FAQ";
    static constexpr const char* ACTION_PRIVACY_POLICY = "ProvacyPolicy";
    static constexpr const char* ACTION_TERMS_OF_SERVICE = "TermsOfService";
    static constexpr const char* ACTION_TEMPLATE_NAME = "TemplateSnowtrot";
    static constexpr const char* ACTION_PLAY = "Play";
    static constexpr const char* ACTION_PAUSE = "Pause";
    static constexpr const char* ACTION_SCRUB = "Scrub";
    static constexpr const char* ACTION_ERROR = "Error";
    static constexpr const char* ACTION_NEWSLETTER = "Newsletter";
    static constexpr const char* ACTION_RATE_NOW = "RateNow";
    static constexpr const char* ACTION_NO_THANKS = "NoThanks";

    /// The Google Analytics tracking identifier, a packaged setting.
    static std::string GOOGLE_ANALYTICS_ACCOUNT();

    /// Prepares the tracker; does nothing (and so do all later calls) without analytics.
    static void initialize();
    // Sends nothing unless `initialize` has obtained a tracker; a view reported earlier is
    // dropped, not queued.
    static void trackView(const std::string& screenName);
    /// An empty label with value -1 sends neither; value -1 sends no value.
    static void trackEvent(const std::string& category, const std::string& action = {},
        const std::string& label = {}, int value = -1);

private:
    // Builds the instance on first use, so the static operations need no set-up of the object
    // itself.
    static AppTracker& instance();

    // Null means tracking is off. The object is obtained from the analytics service and isn't
    // deleted here, so `initialize` must run again when the service bundle changes.
    platform::AnalyticsTracker* tracker = nullptr;
    // Set by the constructor and cleared by the destructor; a non-null value makes a second
    // construction throw.
    static inline AppTracker* existing = nullptr;
};

}
