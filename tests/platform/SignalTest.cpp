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
    platform::ListenerId second = 0;
    signal.connect([&](int) {
        heard.push_back("first");
        signal.disconnect(second);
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
