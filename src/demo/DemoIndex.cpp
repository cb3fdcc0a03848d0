/*
 * Builds the demo's page by appending to one string in reading order: the videos, the share page,
 * how sharing went, then the screenshots. Optional parts depend on a flag or a non-empty text in
 * the DemoRun, so a run that stopped halfway still gives a complete page. File names are relative,
 * which ties the page to the folder it is written in.
 */
#include "DemoIndex.h"

#include <formats/HtmlText.h>

namespace demo {

std::string htmlEscape(const std::string& text) { return formats::escapeHtml(text); }

std::string indexHtml(const DemoRun& run)
{
    std::string html = "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Snowtrot demo</title>\n"
                       "<style>body{font-family:sans-serif;background:#223;color:#eee;margin:2em}"
                       "figure{display:inline-block;vertical-align:top;margin:0 1em 1em 0}"
                       "img{width:568px;border:1px solid #556}img.phone{width:390px}"
                       "figcaption{font-size:90%}a{color:#9cf}</style></head><body>\n"
                       "<h1>The road of one dance</h1>\n<h2>The dance</h2>\n";
    if (run.recording)
        html += "<figure><video id=\"recording\" src=\"dance.mp4\" controls width=\"568\"></video>"
                "<figcaption>The app's own recording</figcaption></figure>\n";
    if (run.sharedVideo)
        html += "<figure><video id=\"shared\" src=\"shared.mp4\" controls width=\"568\"></video>"
                "<figcaption>The service's render</figcaption></figure>\n";
    // The picture links to the page itself, so the plain link is needed only when there is no
    // picture.
    if (run.sharePicture)
        html += "<figure><a href=\"share-page.html\"><img class=\"phone\" src=\"share-page.png\" "
                "alt=\"The share page on a phone\"></a><figcaption>The share page at phone width"
                "</figcaption></figure>\n";
    else if (run.sharePage)
        html += "<p><a href=\"share-page.html\">The share page</a></p>\n";
    // The escaped link serves twice, inside the quoted href and as the visible text.
    if (!run.shareLink.empty())
        html += "<p>Share link: <a href=\"" + htmlEscape(run.shareLink) + "\">" + htmlEscape(run.shareLink)
            + "</a></p>\n";
    if (!run.uploadOutcome.empty()) html += "<p>Upload: " + htmlEscape(run.uploadOutcome) + "</p>\n";
    if (!run.skipped.empty()) html += "<p>Sharing was skipped: " + htmlEscape(run.skipped) + "</p>\n";
    html += "<h2>Every screen, in order</h2>\n";
    // An entry such as screens/01-home.png is both the image's source and its caption.
    for (const auto& file : run.shots)
        html += "<figure><img src=\"" + htmlEscape(file) + "\" alt=\"\"><figcaption>" + htmlEscape(file)
            + "</figcaption></figure>\n";
    html += "</body></html>\n";
    return html;
}

}
