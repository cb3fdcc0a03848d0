/*
 * Sends hits through the trackers of `DesktopAnalytics` and checks where they end up: as JSON
 * lines in the storage folder, or as form-encoded posts to a collector on loopback. Keeping hits
 * in the file needs the folder's lock, so those tests take it before making the object under test.
 * Posting only starts when the UI queue is drained, and only finishes when the HTTP client is
 * pumped; `runUntil` does both in turn until a condition holds. `Collector` records what arrives
 * on the server's side, and `FakeClock` stands in for time, so that waiting times come out exact.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <platform/Files.h>
#include <platform/Log.h>
#include <platform/UiQueue.h>
#include <platform/desktop/CurlHttpClient.h>
#include <platform/desktop/DesktopAnalytics.h>
#include <platform/desktop/DesktopServices.h>
#include <sstream>
#include <support/LoopbackServer.h>
#include <support/TempDirectory.h>
#include <vector>

using namespace platform;

namespace {

// A file that cannot be opened gives an empty list, so callers check the size before they index. A
// line that is not whole JSON, a blank one included, makes `parse` throw and fails the test.
std::vector<nlohmann::json> readLines(const std::string& path)
{
    std::vector<nlohmann::json> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST(DesktopAnalyticsTest, AppendsOneJsonLinePerHitWithOnlyTheFieldsGiven)
{
    support::TempDirectory storage;
    // Kept in a named variable so that the lock lasts to the end of the test, over both runs.
    // Without it the hits would not be written at all.
    const auto held = files::FolderLock::acquire(storage.string());
    {
        DesktopAnalytics analytics(storage.string());
        ASSERT_TRUE(analytics.isSupported());
        AnalyticsTracker* tracker = analytics.tracker("UA-1");
        ASSERT_NE(tracker, nullptr);
        EXPECT_EQ(analytics.tracker("UA-1"), tracker) << "one tracker per id";
        tracker->setAppVersion("android-1.0.2");
        tracker->setAppName("Snowtrot");
        tracker->sendView("Home");
        tracker->sendEvent("InfoScreen", "FAQ");
        tracker->sendEvent("EndScreen", "ContinueToQuibbo", std::string("see-all"));
        // A value of 0 is still a value: it must reach the file as 0, while the hits sent without
        // one have no `value` key.
        tracker->sendEvent("Casting", "Dance", std::string("Snowtrot"), 0);
        tracker->sendEvent("Email", "Send", std::string(""), 3);
    }
    // A second run appends rather than replacing.
    DesktopAnalytics again(storage.string());
    again.tracker("UA-1")->sendView("Casting");

    auto lines = readLines(storage.file("analytics.jsonl"));
    // Five hits from the first run and one from the second; a file that was replaced would hold
    // only the last.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]["type"], "view");
    EXPECT_EQ(lines[0]["screen"], "Home");
    EXPECT_EQ(lines[0]["tracker"], "UA-1");
    EXPECT_EQ(lines[0]["appVersion"], "android-1.0.2");
    EXPECT_EQ(lines[0]["appName"], "Snowtrot");

    EXPECT_EQ(lines[1]["type"], "event");
    EXPECT_EQ(lines[1]["category"], "InfoScreen");
    EXPECT_EQ(lines[1]["action"], "FAQ");
    EXPECT_FALSE(lines[1].contains("label"));
    EXPECT_FALSE(lines[1].contains("value"));

    EXPECT_EQ(lines[2]["label"], "see-all");
    EXPECT_FALSE(lines[2].contains("value"));
    EXPECT_EQ(lines[3]["label"], "Snowtrot");
    EXPECT_EQ(lines[3]["value"], 0);
    EXPECT_EQ(lines[4]["label"], "") << "an empty label sent with a value is kept";
    EXPECT_EQ(lines[4]["value"], 3);
    EXPECT_EQ(lines[5]["screen"], "Casting");
}

TEST(DesktopAnalyticsTest, AnUnwritableFileLosesHitsWithOneWarning)
{
    support::TempDirectory storage;
    const auto held = files::FolderLock::acquire(storage.string());
    // A folder standing where the file should be makes opening it for writing fail, even for a
    // user whom file permissions would not stop.
    std::filesystem::create_directory(storage.file("analytics.jsonl"));
    int warnings = 0;
    // The sink holds a reference to `warnings`, so it is cleared below while the counter still
    // exists. The comparison adds 1 for a warning and 0 for any other level.
    setLogSink([&](LogLevel level, std::string_view) { warnings += level == LogLevel::Warning; });
    DesktopAnalytics analytics(storage.string());
    analytics.tracker("UA-1")->sendView("Home");
    analytics.tracker("UA-1")->sendView("Casting");
    setLogSink({});
    EXPECT_EQ(warnings, 1);
}

TEST(DesktopAnalyticsTest, OnlyTheStoragesHolderKeepsHitsAndTheFileRotatesKeepingOneOldFile)
{
    support::TempDirectory storage;
    AnalyticsOptions small;
    // Small enough that the 40 hits below turn the file over more than once: at 50 bytes or more a
    // line they need at least 2000 bytes, and two files hold 1200 at most. The check for a single
    // old file therefore means something.
    small.maxFileBytes = 600;
    std::vector<std::string> logged;
    setLogSink([&](LogLevel, std::string_view line) { logged.emplace_back(line); });
    {
        // A second instance: the storage is someone else's.
        DesktopAnalytics analytics(storage.string(), small);
        for (int hit = 0; hit < 3; ++hit)
            analytics.tracker("UA-1")->sendView("Home");
    }
    // Cleared only after the block above has ended, so that anything logged while the object is
    // destroyed is counted too.
    setLogSink({});
    EXPECT_FALSE(std::filesystem::exists(storage.file("analytics.jsonl")));
    // Three hits were lost but the reason is logged once, not once per hit.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                  [](const std::string& line) { return line.find("not held") != std::string::npos; }),
        1);

    const auto held = files::FolderLock::acquire(storage.string());
    ASSERT_TRUE(held.held());
    DesktopAnalytics analytics(storage.string(), small);
    for (int hit = 0; hit < 40; ++hit)
        analytics.tracker("UA-1")->sendView("Screen" + std::to_string(hit));
    for (const char* name : { "analytics.jsonl", "analytics.jsonl.1" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(storage.file(name)));
        EXPECT_LE(std::filesystem::file_size(storage.file(name)), 600u);
    }
    // Counts every entry in the folder, so neither the lock nor the analytics object may leave
    // another file there in this setup.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(storage.path()), {}), 2)
        << "one old file, no more";
    const auto current = readLines(storage.file("analytics.jsonl"));
    const auto old = readLines(storage.file("analytics.jsonl.1"));
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(old.empty());
    EXPECT_EQ(current.back()["screen"], "Screen39");
    // The old file ends where the current one begins: no hit lost at the turn.
    const int lastOld = std::stoi(old.back()["screen"].get<std::string>().substr(6));
    // `substr(6)` drops the six letters of "Screen" and leaves the number: if the old file ended
    // with "Screen31", the current one would have to begin with "Screen32".
    EXPECT_EQ(current.front()["screen"], "Screen" + std::to_string(lastOld + 1));
}

}

namespace {

using namespace std::chrono_literals;

/// One posted hit as the collector reads it: its parameters, decoded.
using Hit = std::map<std::string, std::string>;

// Undoes form encoding: `%26` becomes `&` and `+` becomes a space. Skipping two characters here
// and one in the loop header steps over the whole escape. A `%` with fewer than two characters
// after it is copied as it stands; one followed by something that is not hexadecimal makes `stoi`
// throw.
std::string decode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(char(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return out;
}

// One hit per line, its pairs parted by `&`. The text is split before it is decoded, so an encoded
// `&` or `=` inside a value cannot be taken for a separator. A pair without `=` becomes a key with
// an empty value, and a repeated key keeps its last value.
std::vector<Hit> parseHits(const std::string& body)
{
    std::vector<Hit> hits;
    std::stringstream lines(body);
    std::string line;
    while (std::getline(lines, line)) {
        Hit hit;
        std::stringstream pairs(line);
        std::string pair;
        while (std::getline(pairs, pair, '&')) {
            auto equals = pair.find('=');
            // When there is no `=`, `equals` is `npos` and `substr(0, npos)` takes the whole pair
            // as the key. Only the value is decoded.
            hit[pair.substr(0, equals)] = decode(equals == std::string::npos ? "" : pair.substr(equals + 1));
        }
        hits.push_back(hit);
    }
    return hits;
}

/// A collector stand-in on loopback: records every post (path and hits) and answers `status`.
class Collector {
public:
    // Both addresses are registered before the server starts. The handlers keep `this`, so a
    // collector must stay where it was made; `path` is copied, and points to a literal that
    // outlives the loop.
    Collector()
    {
        for (const char* path : { "/collect", "/batch" }) {
            server.http().Post(
                path, [this, path](const httplib::Request& request, httplib::Response& response) {
                    // httplib calls handlers on the server's threads while the test reads `posts`
                    // from its own, so both sides take the mutex.
                    std::lock_guard lock(mutex);
                    posts.push_back(
                        { path, request.get_header_value("Content-Type"), parseHits(request.body) });
                    response.status = status;
                });
        }
        started = server.start();
    }

    struct Post {
        std::string path;
        std::string contentType;
        std::vector<Hit> hits;
    };
    // Returns a copy made under the lock, which the test can go through while further posts
    // arrive.
    std::vector<Post> received()
    {
        std::lock_guard lock(mutex);
        return posts;
    }

    support::LoopbackServer server;
    // Whether the server came up; tests check it before they ask for an address.
    bool started = false;
    // The handler records a post whatever this says, so a refused batch still counts in
    // `received()`.
    int status = 200;

private:
    std::mutex mutex;
    std::vector<Post> posts;
};

/// Frames of the desktop loop (the UI queue, then the HTTP client) until the condition holds.
bool runUntil(
    CurlHttpClient& http, const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        // Draining comes before the condition is tried, so that "no request active" cannot be met
        // by hits that are still waiting in the queue.
        drainUiQueue();
        http.pump();
        if (condition()) return true;
        // Sleeps until the client has something to do, 10 ms at most, so the loop neither spins
        // nor misses a change on the collector's side for long.
        http.waitForActivity(10ms);
    }
    // One last look after the limit, for a condition that came true during the final wait.
    return condition();
}

// Time stands still unless a test moves `now`. The options carry a function that points back to
// this object, so it has to outlive the analytics made with them and must not be moved.
struct FakeClock {
    std::chrono::steady_clock::time_point now {};
    AnalyticsOptions options(const std::string& url, HttpClient& http)
    {
        AnalyticsOptions options;
        options.collectUrl = url;
        options.http = &http;
        options.clock = [this] { return now; };
        return options;
    }
};

TEST(DesktopAnalyticsTest, HitsOfOneFrameLeaveAsOneBatchOfMeasurementProtocolHits)
{
    Collector collector;
    ASSERT_TRUE(collector.started);
    support::TempDirectory storage;
    CurlHttpClient http;
    FakeClock clock;
    // No folder lock is taken here: posting hits does not depend on holding the storage.
    DesktopAnalytics analytics(storage.string(), clock.options(collector.server.url("/collect"), http));
    ASSERT_TRUE(analytics.sendsHits());

    auto* tracker = analytics.tracker("UA-1234-5");
    tracker->setAppVersion("ios-1.0.2");
    tracker->setAppName("Snowtrot");
    tracker->sendView("Add Photo&Overlay");
    // The view was sent at 0 ms and the events at 1500 ms. The clock then stays put until the
    // batch leaves, which gives waiting times of exactly 1500 and 0.
    clock.now += 1500ms;
    tracker->sendEvent("InfoScreen", "FAQ");
    tracker->sendEvent("EndScreen", "ContinueToQuibbo", std::string("see-all"));
    tracker->sendEvent("Casting", "Dance", std::string("Snowtrot"), 0);
    tracker->sendEvent("Email", "Send", std::string(""), 3);
    EXPECT_EQ(http.activeCount(), 0u) << "nothing leaves before the frame is over";

    // The collector records a post before the client has read the answer, so the count alone would
    // not show that the request is over.
    ASSERT_TRUE(runUntil(http, [&] { return collector.received().size() == 1 && http.activeCount() == 0; }));
    // Copied, not bound by reference: `received()` returns a temporary that is gone after this
    // statement.
    const auto post = collector.received().at(0);
    // The address given ends in `/collect`, yet several hits together go to `/batch` on the same
    // server.
    EXPECT_EQ(post.path, "/batch");
    EXPECT_EQ(post.contentType, "application/x-www-form-urlencoded");
    ASSERT_EQ(post.hits.size(), 5u);
    for (const auto& hit : post.hits) {
        EXPECT_EQ(hit.at("v"), "1");
        EXPECT_EQ(hit.at("tid"), "UA-1234-5");
        EXPECT_EQ(hit.at("cid").size(), 36u);
        EXPECT_EQ(hit.at("cid"), post.hits[0].at("cid"));
        EXPECT_EQ(hit.at("an"), "Snowtrot");
        EXPECT_EQ(hit.at("av"), "ios-1.0.2");
    }
    EXPECT_EQ(post.hits[0].at("t"), "screenview");
    // Sent raw, the `&` would have split the pair, leaving "Add Photo" here and a stray key
    // "Overlay".
    EXPECT_EQ(post.hits[0].at("cd"), "Add Photo&Overlay");
    EXPECT_EQ(post.hits[0].at("qt"), "1500") << "the view waited while the clock moved on";
    EXPECT_EQ(post.hits[1].at("qt"), "0");

    EXPECT_EQ(post.hits[1].at("t"), "event");
    EXPECT_EQ(post.hits[1].at("ec"), "InfoScreen");
    EXPECT_EQ(post.hits[1].at("ea"), "FAQ");
    EXPECT_FALSE(post.hits[1].contains("el"));
    EXPECT_FALSE(post.hits[1].contains("ev"));
    EXPECT_EQ(post.hits[2].at("el"), "see-all");
    EXPECT_FALSE(post.hits[2].contains("ev"));
    EXPECT_EQ(post.hits[3].at("el"), "Snowtrot");
    EXPECT_EQ(post.hits[3].at("ev"), "0");
    EXPECT_EQ(post.hits[4].at("el"), "") << "an empty label sent with a value is kept";
    EXPECT_EQ(post.hits[4].at("ev"), "3");

    EXPECT_FALSE(std::filesystem::exists(storage.file("analytics.jsonl")))
        << "posted hits are not kept locally";

    // The same installation keeps its client id; a lone hit goes to the single-hit address.
    DesktopAnalytics again(storage.string(), clock.options(collector.server.url("/collect"), http));
    again.tracker("UA-1234-5")->sendView("Casting");
    ASSERT_TRUE(runUntil(http, [&] { return collector.received().size() == 2 && http.activeCount() == 0; }));
    const auto single = collector.received().at(1);
    EXPECT_EQ(single.path, "/collect");
    ASSERT_EQ(single.hits.size(), 1u);
    EXPECT_EQ(single.hits[0].at("cid"), post.hits[0].at("cid"));
    EXPECT_EQ(single.hits[0].at("cd"), "Casting");
}

TEST(DesktopAnalyticsTest, OneBatchAtATimeAtMostTwentyHitsEach)
{
    Collector collector;
    ASSERT_TRUE(collector.started);
    support::TempDirectory storage;
    CurlHttpClient http;
    FakeClock clock;
    DesktopAnalytics analytics(storage.string(), clock.options(collector.server.url("/collect"), http));
    auto* tracker = analytics.tracker("UA-1");

    tracker->sendView("First");
    drainUiQueue(); // the first batch is out
    // The client has not been pumped, so this request stays active and holds back the 45 events
    // that follow.
    EXPECT_EQ(http.activeCount(), 1u);
    for (int i = 0; i < 45; ++i)
        tracker->sendEvent("Casting", "Dance", std::string("Snowtrot"), i);
    drainUiQueue();
    EXPECT_EQ(http.activeCount(), 1u) << "later hits wait for the batch that is out";

    // One post for the view and three for the 45 events.
    ASSERT_TRUE(runUntil(http, [&] { return collector.received().size() == 4 && http.activeCount() == 0; }));
    auto posts = collector.received();
    std::vector<size_t> sizes;
    std::vector<std::string> values;
    for (const auto& post : posts) {
        sizes.push_back(post.hits.size());
        // The view carries no `ev`, so only the events' numbers are gathered, in order of arrival.
        for (const auto& hit : post.hits)
            if (hit.contains("ev")) values.push_back(hit.at("ev"));
    }
    EXPECT_EQ(sizes, (std::vector<size_t> { 1, 20, 20, 5 }));
    ASSERT_EQ(values.size(), 45u);
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(values[i], std::to_string(i)) << "hits keep their order";
}

TEST(DesktopAnalyticsTest, OfflineOrRefusedHitsAreDroppedWithOneLineAndSendingGoesOn)
{
    // Made first, so it outlives the client's kept-alive connection to it.
    Collector collector;
    ASSERT_TRUE(collector.started);
    std::vector<std::string> lines;
    setLogSink([&](LogLevel, std::string_view line) { lines.emplace_back(line); });
    // An address on which nothing listens, so each round's request fails.
    support::ClosedLoopbackPort closed;
    ASSERT_GT(closed.port(), 0);
    support::TempDirectory storage;
    CurlHttpClient http;
    FakeClock clock;
    const std::string offline = "http://127.0.0.1:" + std::to_string(closed.port()) + "/collect";
    DesktopAnalytics analytics(storage.string(), clock.options(offline, http));
    auto* tracker = analytics.tracker("UA-1");
    for (int round = 0; round < 3; ++round) {
        tracker->sendView("Home");
        tracker->sendEvent("InfoScreen", "FAQ");
        drainUiQueue();
        ASSERT_TRUE(runUntil(http, [&] { return http.activeCount() == 0; }));
    }
    setLogSink({});
    // Only lines that name analytics are counted; the client may log lines of its own, but the
    // loop below lets none of them carry a screen name.
    const auto dropped = std::count_if(lines.begin(), lines.end(),
        [](const std::string& line) { return line.find("analytics") != line.npos; });
    EXPECT_EQ(dropped, 1) << "one line for the whole outage";
    for (const auto& line : lines)
        EXPECT_EQ(line.find("Home"), std::string::npos) << "no hit content in the log: " << line;
    // Hits that could not be posted do not fall back to the local file.
    EXPECT_FALSE(std::filesystem::exists(storage.file("analytics.jsonl")));

    // A collector that refuses a batch costs that batch only.
    collector.status = 500;
    DesktopAnalytics refused(storage.string(), clock.options(collector.server.url("/collect"), http));
    refused.tracker("UA-1")->sendView("Home");
    drainUiQueue();
    ASSERT_TRUE(runUntil(http, [&] { return collector.received().size() == 1 && http.activeCount() == 0; }));
    collector.status = 200;
    refused.tracker("UA-1")->sendView("Casting");
    ASSERT_TRUE(runUntil(http, [&] { return collector.received().size() == 2 && http.activeCount() == 0; }));
    // The second post begins with the new view, so the refused one was not sent again ahead of it.
    EXPECT_EQ(collector.received().at(1).hits.at(0).at("cd"), "Casting");
}

TEST(DesktopAnalyticsTest, WithoutATrackingIdOrAnAddressHitsStayInTheFile)
{
    support::TempDirectory storage;
    const auto held = files::FolderLock::acquire(storage.string());
    CurlHttpClient http;
    AnalyticsOptions noAddress;
    // A client alone is not enough to post: without an address `sendsHits()` stays false.
    noAddress.http = &http;
    DesktopAnalytics local(storage.string(), noAddress);
    EXPECT_FALSE(local.sendsHits());
    local.tracker("UA-1")->sendView("Home");

    AnalyticsOptions withAddress;
    withAddress.http = &http;
    withAddress.collectUrl = "http://127.0.0.1:9/collect";
    DesktopAnalytics noId(storage.string(), withAddress);
    // The address is set this time, but the empty id keeps the hit from being posted, and no
    // request starts even once the queue is drained.
    noId.tracker("")->sendView("Casting");
    drainUiQueue();
    EXPECT_EQ(http.activeCount(), 0u);

    auto lines = readLines(storage.file("analytics.jsonl"));
    // Both objects write under the one lock and append to the same file, in the order the hits
    // were sent.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["screen"], "Home");
    EXPECT_EQ(lines[1]["screen"], "Casting");
}

}

namespace {

TEST(DesktopAnalyticsTest, TheDesktopServicesPostThroughTheirOwnHttpClient)
{
    Collector collector;
    ASSERT_TRUE(collector.started);
    support::TempDirectory storage;
    DesktopServiceOptions options;
    options.storageDirectory = storage.string();
    options.deviceFolder = "/nonexistent";
    // Only the address is set, not `analytics.http`: the services have to supply the client
    // themselves.
    options.analytics.collectUrl = collector.server.url("/collect");
    DesktopServices desktop(options);
    auto bundle = desktop.bundle();
    bundle.analytics->tracker("UA-9")->sendView("Home");
    // `runUntil` pumps only the services' own client, so the post can arrive only if it went out
    // through that one.
    ASSERT_TRUE(runUntil(desktop.http(), [&] { return collector.received().size() == 1; }));
    EXPECT_EQ(collector.received()[0].hits.at(0).at("tid"), "UA-9");
}

}
