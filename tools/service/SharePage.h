#pragma once

#include <string>
#include <string_view>

namespace service {

/// The absolute addresses a share page links to. Plain addresses, so that whoever serves the files
/// (this service, or a store handing out signed links) can say where each one is.
struct SharePageLinks {
    /// The page's own address, for the link previews.
    std::string page;
    /// The make's picture, shown while the video is being made.
    std::string thumbnail;
    /// The video's still, shown until it plays; once rendered.
    std::string poster;
    /// The MP4, played and downloaded; once rendered.
    std::string video;
    /// Where to get the app ("Make your own").
    std::string store;
};

enum class SharePageState {
    /// No render asked for (yet): the picture, and a look again shortly.
    Waiting,
    /// Queued or rendering: the picture, "being made", and a look again shortly.
    BeingMade,
    Ready,
    Failed,
};

struct SharePageContent {
    SharePageState state = SharePageState::Waiting;
    SharePageLinks links;
};

/// Pixel sizes of what the previews point at.
constexpr int SHARE_THUMBNAIL_WIDTH = 460;
constexpr int SHARE_THUMBNAIL_HEIGHT = 345;
constexpr int SHARE_VIDEO_WIDTH = 1136;
constexpr int SHARE_VIDEO_HEIGHT = 640;

/// The links of the make `key` as this service serves them under `publicUrl` (no trailing slash).
SharePageLinks sharePageLinks(std::string_view publicUrl, std::string_view key);

/// The share page's HTML, from its template, with every inserted value escaped.
std::string sharePage(const SharePageContent& content);

/// The page of a make (or file) that does not exist.
std::string notFoundPage();

/// Text made safe between tags and inside quoted attributes.
std::string escapeHtml(std::string_view text);

}
