// The share page a recipient opens: its parts in each state, its link previews, its escaping, and
// how it lays out in a real browser at a phone's and a desktop's width.
#include <Server.h>
#include <SharePage.h>
#include <SqliteStorage.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <formats/HtmlText.h>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <regex>
#include <sstream>
#include <support/Chromium.h>
#include <support/TempDirectory.h>
#include <thread>

using service::SharePageState;

namespace {

// The tests compare against these same links, so they check where the page puts each one and not
// how the addresses are built.
const service::SharePageLinks LINKS
    = service::sharePageLinks("https://dances.test", "0123456789abcdef0123456789abcdef");

/// The page's meta tags: property or name, and content.
std::map<std::string, std::string> metaTags(const std::string& html)
{
    std::map<std::string, std::string> tags;
    // Tags are found only when property or name comes directly before content, both in double
    // quotes. The contents stay escaped as they stand in the page, and a repeated name keeps its
    // last content. The raw string needs its own delimiter because the pattern contains a closing
    // bracket followed by a quote.
    static const std::regex meta(R"re(<meta (?:property|name)="([^"]+)" content="([^"]*)")re");
    for (std::sregex_iterator at(html.begin(), html.end(), meta), end; at != end; ++at)
        tags[(*at)[1]] = (*at)[2];
    return tags;
}

bool has(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }

}

TEST(SharePageTest, EachStateShowsItsOwnParts)
{
    struct Case {
        SharePageState state;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    // These fragments are cut off before details that may change, such as the refresh interval,
    // but they do depend on the order of the attributes.
    const std::string refresh = "<meta http-equiv=\"refresh\"";
    const std::string video = "<video id=\"dance\"";
    const std::string thumbnail = "<img id=\"thumbnail\" src=\"" + LINKS.thumbnail + "\"";
    const std::string makeYourOwn = "href=\"" + LINKS.store + "\">Make your own</a>";
    const std::string download = "id=\"download\" href=\"" + LINKS.video + "\" download";
    // A check for absence would also pass if the markup had merely been reworded. The refresh,
    // thumbnail, video and download fragments are therefore each demanded in at least one state
    // and forbidden in another.
    const Case cases[] = {
        { SharePageState::Waiting, { refresh, thumbnail, makeYourOwn },
            { video, download, "being-made", "render-failed" } },
        { SharePageState::BeingMade, { refresh, thumbnail, makeYourOwn, "id=\"being-made\"" },
            { video, download, "render-failed" } },
        { SharePageState::Ready,
            { video, "poster=\"" + LINKS.poster + "\"", "src=\"" + LINKS.video + "\"", download,
                makeYourOwn },
            { refresh, thumbnail, "being-made", "render-failed" } },
        { SharePageState::Failed,
            { thumbnail, makeYourOwn, "Sorry, this dance could not be made into a video." },
            { refresh, video, download, "being-made" } },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE("state " + std::to_string(int(each.state)));
        const std::string html = service::sharePage({ each.state, LINKS });
        // Searching backwards from position 0 can only match at the very start, so nothing may
        // come before the doctype.
        EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_TRUE(has(html, "<link rel=\"icon\""));
        EXPECT_FALSE(has(html, "{{")) << "a tag the page does not know";
        for (const auto& part : each.shown)
            EXPECT_TRUE(has(html, part)) << part;
        for (const auto& part : each.hidden)
            EXPECT_FALSE(has(html, part)) << part;
    }
    EXPECT_TRUE(has(service::notFoundPage(), "This dance does not exist."));
}

TEST(SharePageTest, LinkPreviewsNameThePosterOnceThereIsAVideoAndTheThumbnailBefore)
{
    const auto ready = metaTags(service::sharePage({ SharePageState::Ready, LINKS }));
    const std::map<std::string, std::string> expected {
        { "og:url", "https://dances.test/view/0123456789abcdef0123456789abcdef" },
        { "og:type", "video.other" },
        { "og:title", "A Snowtrot dance" },
        { "og:image", LINKS.poster },
        { "og:image:type", "image/jpeg" },
        { "og:image:width", "1136" },
        { "og:image:height", "640" },
        { "og:video", LINKS.video },
        { "og:video:type", "video/mp4" },
        { "og:video:width", "1136" },
        { "og:video:height", "640" },
        { "twitter:card", "summary_large_image" },
        { "twitter:title", "A Snowtrot dance" },
        { "twitter:image", LINKS.poster },
    };
    // The count is asked first because at() throws on a missing name. This way each absent tag is
    // reported as (none) and the loop goes on.
    for (const auto& [name, content] : expected)
        EXPECT_EQ(ready.count(name) ? ready.at(name) : "(none)", content) << name;
    // Only the presence of the descriptions matters here, so their wording can change freely.
    EXPECT_FALSE(ready.at("og:description").empty());
    EXPECT_FALSE(ready.at("twitter:description").empty());

    for (auto state : { SharePageState::Waiting, SharePageState::BeingMade, SharePageState::Failed }) {
        const auto tags = metaTags(service::sharePage({ state, LINKS }));
        EXPECT_EQ(tags.at("og:image"), LINKS.thumbnail);
        // The size tags have to follow the image: 460 by 345 belongs to the thumbnail, 1136 by 640
        // to the poster.
        EXPECT_EQ(tags.at("og:image:width"), "460");
        EXPECT_EQ(tags.at("og:image:height"), "345");
        EXPECT_EQ(tags.at("twitter:image"), LINKS.thumbnail);
        EXPECT_EQ(tags.count("og:video"), 0u) << "no video to point at yet";
    }
}

TEST(SharePageTest, EveryInsertedValueIsEscaped)
{
    // Each pair is checked in both directions. The last one shows that the colon, slash, question
    // mark and equals sign of an ordinary link pass through unchanged.
    const std::pair<std::string, std::string> escaped[] = {
        { "a&b", "a&amp;b" },
        { "<script>", "&lt;script&gt;" },
        { "\"quoted\"", "&quot;quoted&quot;" },
        { "it's", "it&#39;s" },
        { "plain https://x.test/a?b=1", "plain https://x.test/a?b=1" },
    };
    for (const auto& [text, html] : escaped) {
        EXPECT_EQ(service::escapeHtml(text), html);
        EXPECT_EQ(formats::unescapeHtml(html), text) << "a link read off the page is the link written";
    }
    // Unescaping makes one pass and leaves what it does not know. The first entity lacks its
    // semicolon and stays, the doubly escaped one loses a single layer, and both &#40; and the
    // lone ampersand are kept.
    EXPECT_EQ(formats::unescapeHtml("a&ampb &amp;amp; &#40; &"), "a&ampb &amp; &#40; &");

    // A link that tries to close its attribute and open an element, in every slot, in every state.
    const std::string hostile = "https://x.test/\"><script>alert('x')</script>&{{storeUrl}}";
    const service::SharePageLinks links { hostile, hostile, hostile, hostile, hostile };
    for (auto state : { SharePageState::Waiting, SharePageState::BeingMade, SharePageState::Ready,
             SharePageState::Failed }) {
        const std::string html = service::sharePage({ state, links });
        // The same state with harmless links gives the number of brackets and quotes to expect.
        // The hostile link holds two opening brackets and one double quote, so every place that
        // let it through unescaped would raise a count.
        const std::string plain = service::sharePage({ state, LINKS });
        EXPECT_FALSE(has(html, "<script>alert")) << html;
        EXPECT_TRUE(has(html,
            "https://x.test/&quot;&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;{{storeUrl}}"));
        // The same elements as with harmless links: nothing opened, nothing closed early.
        const auto count
            = [](const std::string& text, char c) { return std::count(text.begin(), text.end(), c); };
        EXPECT_EQ(count(html, '<'), count(plain, '<'));
        EXPECT_EQ(count(html, '"'), count(plain, '"'));
    }
}

TEST(SharePageTest, TheServiceServesEachStateWithLinksFromItsPublicAddress)
{
    support::TempDirectory folder { "snowtrot-share-service" };
    auto storage = service::SqliteStorage::open(folder.string());
    ASSERT_TRUE(storage) << storage.error();
    const std::string key = "0123456789abcdef0123456789abcdef";
    ASSERT_TRUE((*storage)->addActor("a1", { 1, 2, 3 }, 1));
    ASSERT_TRUE((*storage)->addMake(key, "204904", 268, true, { { "5112", "a1" } }, { 9 }, 1));
    const int64_t makeId = (*storage)->findMake(key).value()->id;

    service::ServerConfig config;
    config.secret = std::string(32, 'x');
    // The address ends in a slash while the expected base below does not, so a double slash in any
    // checked link would fail the test.
    config.publicUrl = "https://dances.example/";
    service::Server server(**storage, config, [](std::string_view) {});
    // Binding comes before the serving thread starts, so the port is known when the client is
    // made.
    const int port = server.bind();
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen(); });
    httplib::Client client("127.0.0.1", port);
    const std::string base = "https://dances.example";
    // EXPECT is used because ASSERT cannot return from a lambda that gives back a value. A failed
    // request yields an empty map, on which the callers' at() throws and so fails the test.
    auto page = [&] {
        auto answer = client.Get(("/view/" + key).c_str());
        EXPECT_TRUE(answer);
        EXPECT_EQ(answer ? answer->status : 0, 200);
        return answer ? metaTags(answer->body) : std::map<std::string, std::string> {};
    };

    // Never asked for, then queued: the thumbnail.
    for (int asked = 0; asked < 2; ++asked) {
        if (asked) {
            ASSERT_TRUE((*storage)->addRenderRequest(makeId, 2));
        }
        const auto tags = page();
        EXPECT_EQ(tags.at("og:url"), base + "/view/" + key);
        EXPECT_EQ(tags.at("og:image"), base + "/thumbnails/" + key + ".jpg");
        EXPECT_EQ(tags.count("og:video"), 0u);
    }
    // Rendered: the poster and the video.
    const auto job = (*storage)->takeRenderJob("w", 3, 60000, 1).value();
    ASSERT_TRUE(job);
    ASSERT_TRUE((*storage)->finishRenderJob(job->id, "w", { 1, 2 }, { 3, 4 }, 4));
    const auto tags = page();
    EXPECT_EQ(tags.at("og:image"), base + "/posters/" + key + ".jpg");
    EXPECT_EQ(tags.at("og:video"), base + "/videos/" + key + ".mp4");

    auto missing = client.Get("/view/ffffffffffffffffffffffffffffffff");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_TRUE(has(missing->body, "This dance does not exist."));
    // listen() keeps the serving thread busy until the server is stopped, so joining first would
    // wait forever.
    server.stop();
    serving.join();
}

namespace {

/// A measuring script after the page: the box of its video (or picture), how wide the document
/// is against its window, and how many preview tags the browser parsed into the head; told to the
/// frame around it.
std::string measured(const std::string& html)
{
    // It measures on load, when the picture's size is known. The result goes out by postMessage
    // because pages opened from files may not reach into each other's documents, and the target is
    // a star because such pages have no origin to name.
    const std::string script = R"(<script>
addEventListener('load', function () {
  var box = document.querySelector('video, #thumbnail').getBoundingClientRect();
  parent.postMessage({
    box: [box.left, box.top, box.width, box.height].join(','),
    widths: document.documentElement.scrollWidth + ',' + innerWidth,
    tags: String(document.head.querySelectorAll('meta[property^="og:"], meta[name^="twitter:"]').length)
  }, '*');
});
</script>
)";
    std::string page = html;
    // Placed just before the last closing body tag, so a page without that tag would make insert
    // throw.
    page.insert(page.rfind("</body>"), script);
    return page;
}

/// The page in a frame of exactly the asked size at the window's corner: the browser's window has
/// a least width of its own, wider than a phone, when it is not taking a screenshot.
std::string framed(const std::string& page, int width, int height)
{
    // The message's keys box, widths and tags become the attributes data-box, data-widths and
    // data-tags on the outer body, where numbers() finds them in the dumped document. With no
    // margin or border, and the frame shown as a block, coordinates inside the frame equal those
    // of the window, so the measured box can be used directly on the screenshot.
    return "<!DOCTYPE html><html><body style=\"margin:0\"><iframe src=\"" + page + "\" width=\""
        + std::to_string(width) + "\" height=\"" + std::to_string(height)
        + "\" style=\"border:0;display:block\"></iframe><script>addEventListener('message', function (e) {"
          "for (var k in e.data) document.body.dataset[k] = e.data[k]; });</script></body></html>";
}

// Reads a comma-separated list from a data attribute: data-widths="390,390" gives 390 and 390. A
// missing attribute gives an empty list, so callers check the size before they index.
std::vector<double> numbers(const std::string& dom, const std::string& attribute)
{
    std::smatch found;
    std::vector<double> values;
    if (!std::regex_search(dom, found, std::regex("data-" + attribute + "=\"([^\"]*)\""))) return values;
    std::stringstream list(found[1]);
    for (std::string item; std::getline(list, item, ',');)
        values.push_back(std::stod(item));
    return values;
}

// Compares the three lowest bytes one by one and ignores the alpha byte. With a tolerance of 40,
// 0xFFE88828 counts as 0xFFF08020, each channel being 8 off. Some slack is needed because JPEG and
// video coding shift colours slightly.
bool near(uint32_t pixel, uint32_t colour, int tolerance)
{
    for (int shift : { 0, 8, 16 }) {
        if (std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

}

TEST(SharePageTest, InABrowserTheVideoKeepsItsShapeAtAPhonesAndADesktopsWidth)
{
    const std::string chromium = support::findChromium();
    // ffmpeg is needed as well as the browser, because the test makes its own video instead of
    // keeping one.
    if (chromium.empty() || ::access("/usr/bin/ffmpeg", X_OK) != 0)
        GTEST_SKIP() << "needs chromium and ffmpeg";
    support::TempDirectory scratch { "snowtrot-share-page" };
    const std::string base = "file://" + scratch.string();
    // A blue poster, an orange video and a yellow picture: any other colour inside a box is a band.
    constexpr uint32_t POSTER = 0xFF2050E0, VIDEO = 0xFFF08020, PICTURE = 0xFFF0D020;
    auto poster = platform::encodeJpeg(platform::Bitmap(1136, 640, POSTER), 90);
    auto picture = platform::encodeJpeg(platform::Bitmap(460, 345, PICTURE), 90);
    ASSERT_TRUE(poster && picture);
    ASSERT_TRUE(platform::files::writeAtomically(scratch.file("poster.jpg"), *poster));
    ASSERT_TRUE(platform::files::writeAtomically(scratch.file("thumbnail.jpg"), *picture));
    ASSERT_EQ(std::system(("/usr/bin/ffmpeg -loglevel error -f lavfi -i color=c=0xF08020:s=1136x640:d=2:r=12 "
                           "-c:v libx264 -pix_fmt yuv420p -y "
                  + scratch.file("video.mp4"))
                              .c_str()),
        0);
    // The view and store addresses are only linked to, so no files are made for them.
    const service::SharePageLinks links { base + "/view.html", base + "/thumbnail.jpg", base + "/poster.jpg",
        base + "/video.mp4", base + "/store.html" };
    // The file names have to match the page names in the cases below, since each frame loads its
    // page by a relative address from the same folder.
    for (auto state : { SharePageState::Ready, SharePageState::BeingMade }) {
        const std::string name = state == SharePageState::Ready ? "ready" : "being-made";
        std::ofstream(scratch.file(name + ".html")) << measured(service::sharePage({ state, links }));
    }

    // When this names a folder, the screenshots are kept there for looking at; otherwise they go
    // into the scratch folder.
    const char* keep = std::getenv("SNOWTROT_SHARE_SHOTS");
    struct Case {
        std::string page;
        int width, height;
        bool autoplay;
        /// What the box may show: the poster until the video plays, the picture while it is made.
        std::vector<uint32_t> colours;
    };
    // The third case forbids autoplay, so only the poster may show. With autoplay either colour is
    // accepted, because the moment of the screenshot is not tied to the start of playback.
    const Case cases[] = {
        { "ready", 390, 844, true, { POSTER, VIDEO } },
        { "ready", 1280, 900, true, { POSTER, VIDEO } },
        { "ready", 390, 844, false, { POSTER } },
        { "being-made", 390, 844, true, { PICTURE } },
    };
    for (const Case& each : cases) {
        const std::string size = std::to_string(each.width) + "x" + std::to_string(each.height);
        // The suffix keeps the still case apart from the playing one of the same size; otherwise
        // they would share a frame file and a screenshot.
        const std::string name = each.page + "-" + size + (each.autoplay ? "" : "-still");
        SCOPED_TRACE(name);
        const std::string frame = scratch.file(name + ".html");
        std::ofstream(frame) << framed(each.page + ".html", each.width, each.height);
        const std::string url = "file://" + frame;
        // A scale factor of 1 makes one page unit one screenshot pixel, which the pixel check
        // below depends on. The virtual time budget gives the page time to load and send its
        // measurements before the browser writes its output.
        std::vector<std::string> common { "--window-size=" + std::to_string(each.width) + ","
                + std::to_string(each.height),
            "--force-device-scale-factor=1", "--allow-file-access-from-files", "--virtual-time-budget=2000" };
        // The later switch wins: a browser that plays nothing until it is asked.
        if (!each.autoplay) common.push_back("--autoplay-policy=user-gesture-required");
        // The browser runs twice with the same switches, once for the measurements and once for
        // the picture, so both show the same layout.
        auto dumpArguments = common;
        dumpArguments.insert(dumpArguments.end(), { "--dump-dom", url });
        const std::string dom = support::runChromium(chromium, scratch.file("profile-dom"), dumpArguments);
        const auto widths = numbers(dom, "widths");
        const auto box = numbers(dom, "box");
        ASSERT_EQ(widths.size(), 2u) << dom;
        ASSERT_EQ(box.size(), 4u) << dom;
        // The page's own idea of its width has to be the one asked for, or the case would not be
        // testing the size in its name.
        EXPECT_EQ(widths[1], each.width);
        EXPECT_LE(widths[0], widths[1]) << "nothing wider than the window";
        // The four extra tags of the finished page match the four og:video tags that the preview
        // test lists.
        EXPECT_EQ(numbers(dom, "tags"), std::vector<double> { each.page == "ready" ? 19.0 : 15.0 });
        const double left = box[0], top = box[1], width = box[2], height = box[3];
        EXPECT_GE(left, 8);
        EXPECT_LE(left + width, each.width - 8);
        if (each.page == "ready") {
            // The video's 1136 by 640 is 1.775 and 16:9 is 1.778, so the tolerance of 0.01 covers
            // both.
            EXPECT_NEAR(width / height, 16.0 / 9.0, 0.01);
            // In a 390 wide window the least width is 390 - 33 = 357. At 1280 the cap of 960
            // applies and it is 927.
            EXPECT_GE(width, std::min(each.width, 960) - 32 - 1) << "the video takes the page's width";
        } else {
            EXPECT_NEAR(width / height, 4.0 / 3.0, 0.01);
            // The picture is 460 wide, so it may shrink to fit a phone but is not enlarged.
            EXPECT_LE(width, 460);
        }

        const std::string shot = (keep ? std::string(keep) : scratch.string()) + "/share-" + name + ".png";
        std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
        auto shotArguments = common;
        shotArguments.insert(shotArguments.end(), { "--screenshot=" + shot, url });
        support::runChromium(chromium, scratch.file("profile-shot"), shotArguments);
        auto bytes = platform::files::readAll(shot);
        ASSERT_TRUE(bytes) << "no screenshot";
        auto screenshot = platform::decodePng(*bytes);
        ASSERT_TRUE(screenshot) << screenshot.error();
        // If the screenshot had another width, the measured box would point at the wrong pixels.
        ASSERT_EQ(screenshot->width(), each.width);
        // Inside the box every pixel is one it may show: no band above, below or beside it. The
        // rounded corners are left out, and the lower part, where the player's controls may show.
        int foreign = 0;
        // Samples every fourth pixel of the upper part. For a box 358 wide and 201 high whose top
        // is at 20, the rows run from 32 to below 100.
        for (int y = int(top) + 12; y < int(top + height * 0.4); y += 4) {
            for (int x = int(left) + 12; x < int(left + width) - 12; x += 4) {
                const uint32_t pixel = screenshot->getPixel32(x, y);
                // A pixel counts as foreign only when it is near none of the allowed colours, so a
                // poster and a video frame both pass where both are listed.
                if (std::none_of(each.colours.begin(), each.colours.end(),
                        [&](uint32_t colour) { return near(pixel, colour, 40); }))
                    ++foreign;
            }
        }
        EXPECT_EQ(foreign, 0);
    }
}
