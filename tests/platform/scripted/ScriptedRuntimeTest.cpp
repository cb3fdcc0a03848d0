/*
 * Checks a scripted runtime that stands in for a device: it reports configured values, delivers
 * queued pointers, and emits resize, key and lifecycle notices when told to. Pointers wait in a
 * queue until pumpEvents() hands them over, while the send methods reach listeners during the call
 * itself. The return value of pumpEvents() says whether the program goes on, and this is how the
 * tests see a quit. Requests such as opening an address are only recorded for later inspection.
 */
#include <gtest/gtest.h>
#include <platform/scripted/ScriptedRuntime.h>

using platform::KEY_BACK;
using platform::PointerEvent;
using platform::PointerEvents;
using platform::ScriptedRuntime;

TEST(ScriptedRuntime, ReportsTheConfiguredDevice)
{
    ScriptedRuntime::Config config;
    config.stageWidth = 1136;
    config.stageHeight = 640;
    config.manufacturer = "iOS Apple";
    config.osDescription = "iPhone OS 7.1 iPhone5,2";
    config.debuggerAttached = true;
    config.installDirectory = "/install";
    config.storageDirectory = "/storage";
    ScriptedRuntime runtime(config);

    EXPECT_EQ(runtime.stageWidth(), 1136);
    EXPECT_EQ(runtime.stageHeight(), 640);
    // The full screen follows the stage unless it was given.
    EXPECT_EQ(runtime.fullScreenWidth(), 1136);
    EXPECT_EQ(runtime.fullScreenHeight(), 640);
    EXPECT_EQ(runtime.manufacturer(), "iOS Apple");
    EXPECT_EQ(runtime.osDescription(), "iPhone OS 7.1 iPhone5,2");
    EXPECT_TRUE(runtime.isDebuggerAttached());
    EXPECT_EQ(runtime.installDirectory(), "/install");
    EXPECT_EQ(runtime.storageDirectory(), "/storage");
    EXPECT_EQ(runtime.appVersion(), "1.0.0");

    // A given full screen size wins over the stage: the tablet reports 2048 by 1536 while its
    // configured stage is still 1136 by 640.
    config.fullScreenWidth = 2048;
    config.fullScreenHeight = 1536;
    ScriptedRuntime tablet(config);
    EXPECT_EQ(tablet.fullScreenWidth(), 2048);
    EXPECT_EQ(tablet.fullScreenHeight(), 1536);
}

TEST(ScriptedRuntime, PumpHandsOverQueuedPointersOnceAndAnnouncesTheSizeFirst)
{
    ScriptedRuntime runtime;
    int resizes = 0;
    // Connected before the first pump, because that pump announces the size once; the second pump
    // leaves the count at 1.
    runtime.resized.connect([&] { ++resizes; });
    runtime.queuePointer({ PointerEvent::Kind::Down, 0, 10, 20 });
    runtime.queuePointers(
        { { PointerEvent::Kind::Move, 0, 15, 25 }, { PointerEvent::Kind::Down, 1, 30, 40 } });

    PointerEvents pointers;
    EXPECT_TRUE(runtime.pumpEvents(pointers));
    EXPECT_EQ(resizes, 1);
    ASSERT_EQ(pointers.size(), 3u);
    EXPECT_EQ(pointers[0].kind, PointerEvent::Kind::Down);
    EXPECT_EQ(pointers[1].x, 15);
    EXPECT_EQ(pointers[2].id, 1);

    // A fresh list shows that the first pump emptied the queue, without depending on how
    // pumpEvents() treats entries already in the list it is given.
    PointerEvents next;
    EXPECT_TRUE(runtime.pumpEvents(next));
    EXPECT_TRUE(next.empty());
    EXPECT_EQ(resizes, 1);

    // The resize is heard without a pump. The default configuration gives no full screen size, so
    // fullScreenHeight() follows the new stage to 480.
    runtime.sendResize(800, 480);
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(runtime.stageWidth(), 800);
    EXPECT_EQ(runtime.fullScreenHeight(), 480);
}

TEST(ScriptedRuntime, BackKeyQuitsUnlessItsDefaultIsPrevented)
{
    struct Case {
        const char* name;
        int key;
        bool prevent;
        bool quits;
    };
    const Case cases[] = {
        { "back, nobody listens", KEY_BACK, false, true },
        { "back, prevented", KEY_BACK, true, false },
        { "another key", 65, false, false },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedRuntime runtime;
        std::vector<int> heard;
        runtime.keyDown.connect([&](platform::KeyDownNotice& notice) {
            heard.push_back(notice.keyCode());
            if (test.prevent) notice.preventDefault();
        });
        // sendKeyDown() returns whether a listener prevented the default. For the back key that
        // answer decides the next pump: unprevented it returns false here and pumpEvents() then
        // returns false too, while a prevented back key lets pumping go on. Key 65 never quits.
        EXPECT_EQ(runtime.sendKeyDown(test.key), test.prevent);
        EXPECT_EQ(heard, std::vector<int> { test.key });
        PointerEvents pointers;
        EXPECT_EQ(runtime.pumpEvents(pointers), !test.quits);
    }
}

TEST(ScriptedRuntime, SendsLifecycleNoticesAndRecordsRequests)
{
    ScriptedRuntime runtime;
    std::vector<std::string> notices;
    runtime.activated.connect([&] { notices.push_back("activated"); });
    runtime.deactivated.connect([&] { notices.push_back("deactivated"); });
    // The notice is taken by non-const reference so that preventDefault() marks the sender's own
    // object, which sendOrientationChange() then reports as true.
    runtime.orientationChanging.connect([&](platform::OrientationNotice& notice) {
        notices.push_back("orientation");
        notice.preventDefault();
    });
    runtime.sendDeactivate();
    runtime.sendActivate();
    EXPECT_TRUE(runtime.sendOrientationChange());
    EXPECT_EQ(notices, (std::vector<std::string> { "deactivated", "activated", "orientation" }));

    runtime.openUrl("https://example.org/a?b=1");
    runtime.setKeepAwake(true);
    EXPECT_TRUE(runtime.isKeptAwake());
    runtime.setKeepAwake(false);
    EXPECT_FALSE(runtime.isKeptAwake());
    EXPECT_EQ(runtime.openedUrls(), std::vector<std::string> { "https://example.org/a?b=1" });
    // isKeptAwake() tells only the latest state, while this list keeps each request in order.
    EXPECT_EQ(runtime.keepAwakeCalls(), (std::vector<bool> { true, false }));
}
