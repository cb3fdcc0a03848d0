/*
 * These tests drive a signal through connect, emit and disconnect, and check which listeners run
 * in which order by collecting strings or counting calls. They cover changes to the listener list
 * from inside a running emit, a notice that stops its own delivery, and scoped connections that
 * end by leaving scope, by being replaced or by outliving their signal. The last test checks the
 * token behind that final case, whose watches expire with its owner.
 */
#include <gtest/gtest.h>
#include <platform/Input.h>
#include <platform/Signal.h>
#include <string>
#include <vector>

using platform::KeyDownNotice;
using platform::Signal;

TEST(Signal, ListenersMayDisconnectAndConnectWhileANoticeIsSent)
{
    Signal<int> signal;
    std::vector<std::string> heard;
    // Declared ahead of the first listener, which captures it by reference and reads the real id
    // only once emit runs.
    platform::ListenerId second = 0;
    signal.connect([&](int) {
        heard.push_back("first");
        signal.disconnect(second);
        // Each emit adds one more of these, yet none runs in the emit that added it. The second
        // emit therefore hears "added" once, from the listener left by the first.
        signal.connect([&](int) { heard.push_back("added"); });
    });
    second = signal.connect([&](int) { heard.push_back("second"); });
    signal.emit(1);
    EXPECT_EQ(heard, std::vector<std::string> { "first" });
    heard.clear();
    signal.emit(2);
    EXPECT_EQ(heard, (std::vector<std::string> { "first", "added" }));
}

TEST(Signal, AStoppedNoticeReachesNoLaterListener)
{
    Signal<KeyDownNotice&> keyDown;
    int later = 0;
    keyDown.connect([](KeyDownNotice& notice) {
        notice.preventDefault();
        notice.stopImmediatePropagation();
    });
    keyDown.connect([&](KeyDownNotice&) { ++later; });
    KeyDownNotice notice(platform::KEY_BACK);
    keyDown.emit(notice);
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(notice.isDefaultPrevented());

    KeyDownNotice other(42);
    Signal<KeyDownNotice&> quiet;
    quiet.connect([&](KeyDownNotice&) { ++later; });
    quiet.connect([&](KeyDownNotice&) { ++later; });
    quiet.emit(other);
    EXPECT_EQ(later, 2);
}

TEST(Signal, AScopedConnectionListensUntilItGoesOrIsReplaced)
{
    Signal<int> signal;
    std::vector<std::string> heard;
    {
        auto connection = signal.connectScoped([&](int) { heard.push_back("scoped"); });
        signal.emit(1);
        EXPECT_TRUE(connection.connected());
        // A connection assigned over another lets the first one go.
        connection = signal.connectScoped([&](int) { heard.push_back("replacement"); });
        signal.emit(2);
        // The move takes over the registration, so the emit of 3 still reaches "replacement" and
        // the end of the block ends it.
        platform::ScopedConnection moved = std::move(connection);
        EXPECT_FALSE(connection.connected());
        signal.emit(3);
    }
    signal.emit(4);
    EXPECT_EQ(heard, (std::vector<std::string> { "scoped", "replacement", "replacement" }));
    EXPECT_TRUE(signal.empty());
}

TEST(Signal, AScopedConnectionOutlivingItsSignalLetsGoQuietly)
{
    platform::ScopedConnection connection;
    {
        Signal<> signal;
        connection = signal.connectScoped([] {});
        EXPECT_TRUE(connection.connected());
    }
    EXPECT_FALSE(connection.connected());
    connection.disconnect(); // would touch the destroyed signal without its token
}

TEST(LifeToken, WatchesExpireWithTheOwnerAndACopyHasItsOwn)
{
    platform::LifeToken::Watch watch, copyWatch;
    {
        auto owner = std::make_unique<platform::LifeToken>();
        watch = owner->watch();
        // A copied token starts its own life: resetting the owner leaves the copy's watch alive
        // until the block ends.
        platform::LifeToken copy(*owner);
        copyWatch = copy.watch();
        owner.reset();
        EXPECT_TRUE(watch.expired());
        EXPECT_FALSE(copyWatch.expired());
    }
    EXPECT_TRUE(copyWatch.expired());
    platform::LifeToken early;
    auto before = early.watch();
    early.expire();
    EXPECT_TRUE(before.expired());
    // A watch taken after expire() is live again, so expiring cuts off earlier watches only and
    // the token stays usable.
    EXPECT_FALSE(early.watch().expired());
}
