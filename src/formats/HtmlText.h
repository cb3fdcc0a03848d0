#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace formats {

/// Text made safe between tags and inside quoted attributes, for every page the system writes
/// (the share page, the demo's index).
inline std::string escapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

/// The text of an attribute as a page wrote it with escapeHtml: its five entities read back, so a
/// link taken off a page (a signed store link holds `&`) is the link the page meant.
inline std::string unescapeHtml(std::string_view html)
{
    static constexpr std::pair<std::string_view, char> entities[] = {
        { "&amp;", '&' },
        { "&lt;", '<' },
        { "&gt;", '>' },
        { "&quot;", '"' },
        { "&#39;", '\'' },
    };
    std::string out;
    out.reserve(html.size());
    for (size_t at = 0; at < html.size();) {
        bool matched = false;
        if (html[at] == '&') {
            for (const auto& [entity, c] : entities) {
                if (html.substr(at, entity.size()) == entity) {
                    out += c;
                    at += entity.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) out += html[at++];
    }
    return out;
}

}
