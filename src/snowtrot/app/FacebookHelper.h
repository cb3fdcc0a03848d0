#pragma once

#include <functional>
#include <string>

namespace snowtrot {

/// The app's one door to the social network: Facebook initialisation, login with the read
/// permissions of the photo picker, the feed dialog, and the network's notices turned into a login
/// callback and a post callback. Never instantiated.
class FacebookHelper {
public:
    FacebookHelper() = delete;

    /// (success, shouldNotifyUser)
    using LoginCallback = std::function<void(bool, bool)>;
    /// POST_SUCCESS, POST_FAIL or POST_CANCEL
    using PostCallback = std::function<void(int)>;

    static constexpr int POST_SUCCESS = 0;
    static constexpr int POST_FAIL = 1;
    static constexpr int POST_CANCEL = 2;
    static constexpr const char* READ_PERMISSIONS = "basic_info,user_photos,friends_photos";
    static constexpr const char* POST_TITLE = "You won't believe who's starring in Quibbo's 2013 Snowtrot!";
    static constexpr const char* POST_MESSAGE = "Headliner\u00AE";
    static constexpr const char* POST_DESCRIPTION = "Cast up to 5 friends in Quibbo's brand new "
                                                    "Elf-stravaganza. Twerk lovers will have nothing on you!";

    /// The Facebook application identifier, a packaged setting.
    static std::string FACEBOOK_APP_ID();

    static inline bool ready = false;
    static inline LoginCallback onLoginComplete;
    static inline PostCallback onPostComplete;

    static void initialize();
    /// Logs in, or calls back at once with (true, true) when the user is logged in already.
    static void loginFacebook(LoginCallback callback = {});
    static void logoutFacebook();
    static void clearCallBacks();
    /// Opens the feed dialog for the video at `url`; nothing (and no callback) when logged out.
    static void showFacebookFeedDialog(
        PostCallback callback, const std::string& url, const std::string& imageUrl);
    static bool checkLoggedInFacebook();
};

}
