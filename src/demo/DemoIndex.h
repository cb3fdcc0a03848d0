#pragma once

#include <string>
#include <vector>

namespace demo {

/// What one demo run left in its folder, for the page that shows it.
struct DemoRun {
    /// The app's own recording of the dance (dance.mp4), when it was written.
    bool recording = false;
    /// Screenshots in order, relative to the folder.
    std::vector<std::string> shots;
    std::string shareLink;
    /// Why sharing was skipped; empty when it was tried.
    std::string skipped;
    /// What the app showed at the end of the upload, in words.
    std::string uploadOutcome;
    /// share-page.html, shared.mp4 (the service's render) and share-page.png, when written.
    bool sharePage = false;
    bool sharedVideo = false;
    bool sharePicture = false;
};

/// The index.html of a demo folder: the app's recording beside the service's render and its share
/// page, then every screen in order. Every value from the run is escaped.
std::string indexHtml(const DemoRun& run);

/// Text made safe for HTML content and quoted attribute values.
std::string htmlEscape(const std::string& text);

}
