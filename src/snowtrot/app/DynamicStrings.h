#pragma once

#include <string>

namespace snowtrot {

/// The web links of the info modal. The hosts are packaged settings, so the links are built on
/// each call. Never instantiated.
class DynamicStrings {
public:
    DynamicStrings() = delete;

    static constexpr const char* PATH_MORE_VIDEOS = "/holidays";
    static constexpr const char* QUERY_MORE_VIDEOS
        = "utm_source=SnowtrotAndroid&utm_medium=App&utm_campaign=InfoScreen";
    static constexpr const char* PATH_FAQ = "/hc/en-us/categories/200008515";
    static constexpr const char* PATH_PRIVACY = "/about/privacy";
    static constexpr const char* QUERY_PRIVACY = "utm_medium=App&utm_campaign=PrivacyPolicy";
    static constexpr const char* PATH_TERMS = "/about/terms_of_service";
    static constexpr const char* QUERY_TERMS = "utm_source=SnowtrotAndroid&utm_medium=App&utm_campaign=TOS";

    /// More holiday videos on the maker's web site.
    static std::string URL_INFO_MORE_VIDEOS();
    /// The help centre's FAQ, over HTTPS.
    static std::string URL_INFO_FAQ();
    static std::string URL_INFO_PRIVACY();
    static std::string URL_INFO_TERMS();

    /// The address opened for a link: the app's source tag added as one more query parameter,
    /// after "&" when the link has a query and after "?" when it has none.
    static std::string withSourceTag(const std::string& link);
    /// The host of an absolute link ("scheme://host[:port]/..."), or the empty text when it has none.
    static std::string hostOf(const std::string& link);
};

}
