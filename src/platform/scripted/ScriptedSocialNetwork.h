#pragma once

#include <platform/SocialNetwork.h>
#include <string>
#include <vector>

namespace platform {

/// A Facebook session for tests: records every call in order; the test sets the session state and
/// sends the notices (directly through the signals, or with the helpers that also update the state).
class ScriptedSocialNetwork : public SocialNetwork {
public:
    struct Call {
        enum class Kind { Initialize, Login, Logout, ShowFeedDialog } kind;
        /// Initialize: the app id and the second text; Login: the permissions.
        std::vector<std::string> texts;
        FeedPost post; // ShowFeedDialog only
    };

    bool isSupported() const override { return supports; }
    bool isFacebookSupported() const override { return facebookSupported; }
    void initialize(const std::string& appId, const std::string& urlSchemeSuffix) override;
    bool isLoggedIn() const override { return signedIn; }
    void login(const std::string& readPermissions) override;
    void logout() override;
    std::string accessToken() const override { return signedIn ? sessionToken : std::string(); }
    void showFeedDialog(const FeedPost& post) override;

    void setSupported(bool supported) { supports = supported; }
    void setFacebookSupported(bool supported) { facebookSupported = supported; }
    /// The session as the network would report it, without any notice.
    void setLoggedIn(bool loggedIn, const std::string& token = "scripted-token");

    /// Logs in with `token` and sends the logged-in notice.
    void completeLogin(const std::string& token = "scripted-token", bool shouldNotifyUser = true);
    /// Sends login-failed with the flag; the session stays logged out.
    void failLogin(bool shouldNotifyUser);

    const std::vector<Call>& calls() const { return recordedCalls; }
    bool initialized() const { return isInitialized; }
    void clearCalls() { recordedCalls.clear(); }

private:
    bool supports = true;
    bool facebookSupported = true;
    bool isInitialized = false;
    bool signedIn = false;
    std::string sessionToken;
    std::vector<Call> recordedCalls;
};

}
