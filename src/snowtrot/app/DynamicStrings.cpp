/*
 * Joins a fixed scheme, a host setting and constant paths into links, and has two helpers that
 * work on a link's text alone, without checking that it is well formed.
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
    // The FAQ link has no query and takes "?"; the other three already have one, where a second
    // "?" would become part of the last value.
    const char* joint = link.find('?') == std::string::npos ? "?" : "&";
    return link + joint + AppConstants::utmSourceTag;
}

std::string DynamicStrings::hostOf(const std::string& link)
{
    const auto scheme = link.find("://");
    if (scheme == std::string::npos) return {};
    const auto start = scheme + 3;
    const auto end = link.find_first_of("/?#", start);
    std::string authority = link.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Credentials before an "@" and a port after the last ":" are no host.
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // Runs after the "@" cut, since the colon in "user:pw@host" would otherwise leave "user".
    if (const auto colon = authority.rfind(':'); colon != std::string::npos) authority.erase(colon);
    return authority;
}

}
