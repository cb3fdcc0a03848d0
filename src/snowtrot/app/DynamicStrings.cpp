/*
 * Joins packaged hosts to fixed paths to form the info links, and adds the app's source tag to a
 * link.
 */
#include "DynamicStrings.h"

#include "AppConstants.h"
#include "AppSettings.h"

namespace snowtrot {

namespace {

    std::string webSite() { return AppSettings::get(AppSettings::WEB_SITE_HOST); }

}

std::string DynamicStrings::URL_INFO_MORE_VIDEOS()
{
    return "http://" + webSite() + PATH_MORE_VIDEOS + "?" + QUERY_MORE_VIDEOS;
}

std::string DynamicStrings::URL_INFO_FAQ()
{
    return "https://" + AppSettings::get(AppSettings::HELP_CENTRE_HOST) + PATH_FAQ;
}

std::string DynamicStrings::URL_INFO_PRIVACY()
{
    return "http://" + webSite() + PATH_PRIVACY + "?" + QUERY_PRIVACY;
}

std::string DynamicStrings::URL_INFO_TERMS()
{
    return "http://" + webSite() + PATH_TERMS + "?" + QUERY_TERMS;
}

std::string DynamicStrings::withSourceTag(const std::string& link)
{
    // With the default tag, "/about" becomes "/about?utm_source=Snowtrot", while "/about?a=1"
    // becomes "/about?a=1&utm_source=Snowtrot".
    const char* joint = link.find('?') == std::string::npos ? "?" : "&";
    return link + joint + AppConstants::utmSourceTag;
}

}
