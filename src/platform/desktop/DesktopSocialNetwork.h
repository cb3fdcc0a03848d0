#pragma once

#include <platform/SocialNetwork.h>

namespace platform {

/// The desktop has no Facebook extension: unsupported, never logged in, every call ignored.
class DesktopSocialNetwork : public SocialNetwork {
public:
    bool isSupported() const override { return false; }
    bool isFacebookSupported() const override { return false; }
    void initialize(const std::string&, const std::string&) override { }
    bool isLoggedIn() const override { return false; }
    void login(const std::string&) override { }
    void logout() override { }
    std::string accessToken() const override { return {}; }
    void showFeedDialog(const FeedPost&) override { }
};

}
