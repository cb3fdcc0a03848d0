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

    bool isSupported() const override { return m_supported; }
    bool isFacebookSupported() const override { return facebookSupported; }
    void initialize(const std::string& appId, const std::string& urlSchemeSuffix) override;
    bool isLoggedIn() const override { return m_loggedIn; }
    void login(const std::string& readPermissions) override;
    void logout() override;
    std::string accessToken() const override { return m_loggedIn ? m_token : std::string(); }
    void showFeedDialog(const FeedPost& post) override;

    void setSupported(bool supported) { m_supported = supported; }
    void setFacebookSupported(bool supported) { facebookSupported = supported; }
    /// The session as the network would report it, without any notice.
    void setLoggedIn(bool loggedIn, const std::string& token = "scripted-token");

    /// Logs in with `token` and sends the logged-in notice.
    void completeLogin(const std::string& token = "scripted-token", bool shouldNotifyUser = true);
    /// Sends login-failed with the flag; the session stays logged out.
    void failLogin(bool shouldNotifyUser);

    const std::vector<Call>& calls() const { return m_calls; }
    bool initialized() const { return m_initialized; }
    void clearCalls() { m_calls.clear(); }

private:
    bool m_supported = true;
    bool facebookSupported = true;
    bool m_initialized = false;
    bool m_loggedIn = false;
    std::string m_token;
    std::vector<Call> m_calls;
};

}
