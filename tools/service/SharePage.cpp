#include "SharePage.h"

#include <formats/HtmlText.h>
#include <map>

namespace service {

// The templates, compiled in from pages/ by the build.
extern const char* const SHARE_PAGE_TEMPLATE;
extern const char* const NOT_FOUND_PAGE_TEMPLATE;

namespace {

    struct Fields {
        std::map<std::string, std::string, std::less<>> values;
        std::map<std::string, bool, std::less<>> flags;
    };

    /// `{{name}}` becomes the escaped value; `{{#flag}}...{{/flag}}` stays when the flag is set,
    /// `{{^flag}}...{{/flag}}` when it is not. An unknown tag stays as it is, so that a page with
    /// a misspelt one is plain to see (and a test catches it).
    std::string fill(std::string_view text, const Fields& fields)
    {
        std::string out;
        out.reserve(text.size() + 512);
        size_t at = 0;
        while (at < text.size()) {
            const size_t open = text.find("{{", at);
            const size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
            if (close == std::string_view::npos) {
                out.append(text.substr(at));
                break;
            }
            out.append(text.substr(at, open - at));
            const std::string_view tag = text.substr(open + 2, close - open - 2);
            const std::string_view whole = text.substr(open, close + 2 - open);
            at = close + 2;
            if (!tag.empty() && (tag[0] == '#' || tag[0] == '^')) {
                const auto flag = fields.flags.find(tag.substr(1));
                const std::string end = "{{/" + std::string(tag.substr(1)) + "}}";
                const size_t endAt = text.find(end, at);
                if (flag == fields.flags.end() || endAt == std::string_view::npos) {
                    out.append(whole);
                    continue;
                }
                if (flag->second == (tag[0] == '#')) out += fill(text.substr(at, endAt - at), fields);
                at = endAt + end.size();
            } else if (const auto value = fields.values.find(tag); value != fields.values.end()) {
                out += escapeHtml(value->second);
            } else {
                out.append(whole);
            }
        }
        return out;
    }

}

std::string escapeHtml(std::string_view text) { return formats::escapeHtml(text); }

SharePageLinks sharePageLinks(std::string_view publicUrl, std::string_view key)
{
    const std::string base(publicUrl);
    const std::string name(key);
    return {
        .page = base + "/view/" + name,
        .thumbnail = base + "/thumbnails/" + name + ".jpg",
        .poster = base + "/posters/" + name + ".jpg",
        .video = base + "/videos/" + name + ".mp4",
        .store = base + "/store/start/" + name,
    };
}

std::string sharePage(const SharePageContent& content)
{
    const bool ready = content.state == SharePageState::Ready;
    const auto& links = content.links;
    Fields fields;
    fields.flags = {
        { "ready", ready },
        { "beingMade", content.state == SharePageState::BeingMade },
        { "failed", content.state == SharePageState::Failed },
        // Nothing to come once the video is there or cannot be made.
        { "refresh", content.state == SharePageState::Waiting || content.state == SharePageState::BeingMade },
    };
    fields.values = {
        { "pageUrl", links.page },
        { "imageUrl", ready ? links.poster : links.thumbnail },
        { "imageWidth", std::to_string(ready ? SHARE_VIDEO_WIDTH : SHARE_THUMBNAIL_WIDTH) },
        { "imageHeight", std::to_string(ready ? SHARE_VIDEO_HEIGHT : SHARE_THUMBNAIL_HEIGHT) },
        { "thumbnailUrl", links.thumbnail },
        { "thumbnailWidth", std::to_string(SHARE_THUMBNAIL_WIDTH) },
        { "thumbnailHeight", std::to_string(SHARE_THUMBNAIL_HEIGHT) },
        { "posterUrl", links.poster },
        { "videoUrl", links.video },
        { "videoWidth", std::to_string(SHARE_VIDEO_WIDTH) },
        { "videoHeight", std::to_string(SHARE_VIDEO_HEIGHT) },
        { "storeUrl", links.store },
    };
    return fill(SHARE_PAGE_TEMPLATE, fields);
}

std::string notFoundPage() { return fill(NOT_FOUND_PAGE_TEMPLATE, {}); }

}
