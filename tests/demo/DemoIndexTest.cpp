// The demo's page: what the run left is shown, what it did not leave is not linked, and every
// value from the run is escaped.

#include <demo/DemoIndex.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// Plain, case-sensitive substring search, so a shortened part such as "share-page" matches both
// share-page.png and share-page.html.
bool has(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }

TEST(DemoIndex, TheServicesRenderAndPageStandBesideTheAppsRecording)
{
    demo::DemoRun run;
    run.recording = true;
    run.sharePage = run.sharedVideo = run.sharePicture = true;
    run.shareLink = "http://127.0.0.1:4242/m/abc";
    run.uploadOutcome = "share-ready";
    run.shots = { "screens/01-home.png", "screens/02-casting.png" };
    const std::string html = demo::indexHtml(run);

    const auto own = html.find("src=\"dance.mp4\""), shared = html.find("src=\"shared.mp4\"");
    const auto picture = html.find("src=\"share-page.png\""), screens = html.find("Every screen");
    // These must stop the test before the order is compared: a missing part gives npos, the
    // largest size_t, so "own < shared" would pass with no shared video on the page.
    ASSERT_NE(own, std::string::npos);
    ASSERT_NE(shared, std::string::npos);
    ASSERT_NE(picture, std::string::npos);
    EXPECT_LT(own, shared);
    EXPECT_LT(shared, screens);
    EXPECT_LT(picture, screens);
    EXPECT_TRUE(has(html, "href=\"share-page.html\""));
    EXPECT_TRUE(has(html, "Upload: share-ready"));
    EXPECT_LT(html.find("screens/01-home.png"), html.find("screens/02-casting.png"));
}

TEST(DemoIndex, WhatTheRunDidNotLeaveIsNotLinked)
{
    // One run and the page parts it must not and must show; the name goes into the failure
    // message, since all cases share the same two checks.
    struct Case {
        const char* name;
        demo::DemoRun run;
        std::vector<std::string> absent;
        std::vector<std::string> present;
    };
    // The page and its picture are separate flags: with only sharePage set, the HTML link stays
    // while the picture is left out.
    demo::DemoRun pageOnly;
    pageOnly.recording = true;
    pageOnly.sharePage = true;
    demo::DemoRun skipped;
    skipped.recording = true;
    // The reason is free text that must reach the page word for word after "Sharing was skipped:
    // ".
    skipped.skipped = "no service";
    const Case cases[] = {
        { "nothing", {}, { "dance.mp4", "shared.mp4", "share-page.png", "share-page.html", "Share link" },
            {} },
        { "page without a render", pageOnly, { "shared.mp4", "share-page.png" },
            { "dance.mp4", "href=\"share-page.html\"" } },
        { "sharing skipped", skipped, { "shared.mp4", "share-page" }, { "Sharing was skipped: no service" } },
    };
    for (const auto& c : cases) {
        const std::string html = demo::indexHtml(c.run);
        for (const auto& part : c.absent)
            EXPECT_FALSE(has(html, part)) << c.name << ": " << part;
        for (const auto& part : c.present)
            EXPECT_TRUE(has(html, part)) << c.name << ": " << part;
    }
}

TEST(DemoIndex, ValuesFromTheRunAreEscaped)
{
    demo::DemoRun run;
    // The quote and bracket would close an attribute and its tag if written raw; escaped,
    // "><script> becomes &quot;&gt;&lt;script&gt;.
    run.shareLink = "http://h/m/\"><script>x</script>";
    run.skipped = "a & b <c>";
    run.shots = { "screens/'quote'.png" };
    const std::string html = demo::indexHtml(run);
    // This also requires that the page has no bare script tag of its own.
    EXPECT_FALSE(has(html, "<script>"));
    EXPECT_TRUE(has(html, "&quot;&gt;&lt;script&gt;"));
    EXPECT_TRUE(has(html, "a &amp; b &lt;c&gt;"));
    EXPECT_TRUE(has(html, "screens/&#39;quote&#39;.png"));
}

}
