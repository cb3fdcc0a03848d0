/*
 * Checks how events climb a parent chain and how listeners are added, removed and kept alive while
 * an event is under way. Some tests use a chain of three sprites, others a bare dispatcher or a
 * single sprite. Listeners write into a vector or a counter, and comparing the whole record
 * catches a wrong order and an unwanted call as well as a missing one. The chain fixture only
 * links the sprites; each test adds the listeners it needs.
 */
#include <gtest/gtest.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/EventDispatcher.h>
#include <string>
#include <vector>

using namespace scene;

namespace {

std::shared_ptr<Sprite> namedSprite(const std::string& name)
{
    auto sprite = std::make_shared<Sprite>();
    sprite->setName(name);
    return sprite;
}

/// A chain root > middle > leaf whose listeners write "object:currentTarget" lines into `heard`.
struct Chain : ::testing::Test {
    std::shared_ptr<Sprite> root = namedSprite("root");
    std::shared_ptr<Sprite> middle = namedSprite("middle");
    std::shared_ptr<Sprite> leaf = namedSprite("leaf");
    std::vector<std::string> heard;

    void SetUp() override
    {
        root->addChild(middle);
        middle->addChild(leaf);
    }
    // An entry reads label, target, then current target: "middle:leaf>middle" is the middle's
    // listener hearing an event sent from the leaf. The casts hold only for events dispatched on
    // display objects, so this listener must not be put on a bare EventDispatcher. It captures the
    // fixture, while the label is copied.
    Listener recorder(const std::string& label)
    {
        return [this, label](Event& event) {
            auto* target = static_cast<DisplayObject*>(event.target());
            auto* current = static_cast<DisplayObject*>(event.currentTarget());
            heard.push_back(label + ":" + target->name() + ">" + current->name());
        };
    }
};

}

TEST_F(Chain, BubblingEventClimbsTheParentsWithTargetAndCurrentTarget)
{
    for (auto* object : { root.get(), middle.get(), leaf.get() })
        object->addEventListener("ping", recorder(object->name()));

    leaf->dispatchEventWith("ping", true);
    EXPECT_EQ(heard, (std::vector<std::string> { "leaf:leaf>leaf", "middle:leaf>middle", "root:leaf>root" }));

    heard.clear();
    // The same listeners are still attached; without bubbling the event ends at the object that
    // sent it.
    leaf->dispatchEventWith("ping", false);
    EXPECT_EQ(heard, (std::vector<std::string> { "leaf:leaf>leaf" }));
}

TEST_F(Chain, DetachedObjectReachesOnlyItsOwnListeners)
{
    root->addEventListener("openModal", recorder("root"));
    middle->addEventListener("openModal", recorder("middle"));

    middle->dispatchEventWith("openModal", true, 3);
    EXPECT_EQ(heard, (std::vector<std::string> { "middle:middle>middle", "root:middle>root" }));

    heard.clear();
    middle->removeFromParent();
    // The root's listener is still there, but the middle no longer has a parent to climb to.
    middle->dispatchEventWith("openModal", true, 3);
    EXPECT_EQ(heard, (std::vector<std::string> { "middle:middle>middle" }));
}

TEST_F(Chain, StopPropagationFinishesTheCurrentObjectButStopImmediatePropagationDoesNot)
{
    struct Case {
        const char* name;
        // A pointer to a member function lets both cases run the same body and differ only in the
        // call made by the first listener.
        void (Event::*stop)();
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "stopPropagation", &Event::stopPropagation, { "middle-1", "middle-2" } },
        { "stopImmediatePropagation", &Event::stopImmediatePropagation, { "middle-1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> order;
        // The sprites are shared by both rounds, and the listeners added below capture this
        // round's `order` by reference. Without the removal, the next dispatch would call
        // listeners whose vector no longer exists.
        leaf->removeEventListeners();
        middle->removeEventListeners();
        root->removeEventListeners();
        middle->addEventListener("ping", [&](Event& event) {
            order.push_back("middle-1");
            (event.*c.stop)();
        });
        middle->addEventListener("ping", [&](Event&) { order.push_back("middle-2"); });
        root->addEventListener("ping", [&](Event&) { order.push_back("root"); });

        Event event("ping", true);
        // The leaf has no listener of its own, so the event arrives at the middle by bubbling. The
        // root is absent from both expected lists because either call ends the climb.
        leaf->dispatchEvent(event);
        EXPECT_EQ(order, c.expected);
    }
}

TEST(EventDispatcher, ListenerRemovingItselfAndAnotherDuringDispatch)
{
    EventDispatcher dispatcher;
    std::vector<std::string> calls;
    // Both ids are captured by reference, since `second` gets its value only after the first
    // listener has been added.
    ListenerId first = 0, second = 0;
    first = dispatcher.addEventListener("tick", [&](Event&) {
        calls.push_back("first");
        // The listener goes on using its captures after removing itself, so the dispatcher has to
        // keep a running listener alive until it returns.
        dispatcher.removeEventListener("tick", first);
        dispatcher.removeEventListener("tick", second);
        // Added now: heard from the next event on.
        dispatcher.addEventListener("tick", [&](Event&) { calls.push_back("late"); });
    });
    second = dispatcher.addEventListener("tick", [&](Event&) { calls.push_back("second"); });
    dispatcher.addEventListener("tick", [&](Event&) { calls.push_back("third"); });

    dispatcher.dispatchEventWith("tick");
    // The second listener was removed before its turn and is skipped, although it was registered
    // when the event was sent.
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "third" }));

    calls.clear();
    dispatcher.dispatchEventWith("tick");
    EXPECT_EQ(calls, (std::vector<std::string> { "third", "late" }));
}

TEST(EventDispatcher, RemovingByIdTypeAndAll)
{
    EventDispatcher dispatcher;
    int heard = 0;
    // The weights 1, 10 and 100 make the sum tell which listeners ran: 110 is 10 + 100, without
    // the removed 1.
    ListenerId id = dispatcher.addEventListener("a", [&](Event&) { ++heard; });
    dispatcher.addEventListener("a", [&](Event&) { heard += 10; });
    dispatcher.addEventListener("b", [&](Event&) { heard += 100; });

    dispatcher.removeEventListener("b", id); // wrong type: nothing happens
    dispatcher.removeEventListener("a", id);
    dispatcher.dispatchEventWith("a");
    dispatcher.dispatchEventWith("b");
    EXPECT_EQ(heard, 110);

    dispatcher.removeEventListeners("a");
    EXPECT_FALSE(dispatcher.hasEventListener("a"));
    EXPECT_TRUE(dispatcher.hasEventListener("b"));
    dispatcher.removeEventListeners();
    EXPECT_FALSE(dispatcher.hasEventListener("b"));
}

TEST(EventDispatcher, PayloadIsReadAsItsTypeOrTheFallback)
{
    EventDispatcher dispatcher;
    int asInt = 0;
    std::string asText = "unset";
    dispatcher.addEventListener("openModal", [&](Event& event) {
        // The payload is an int, so the fallback -1 would show a failed read here, while reading
        // it as a string gives "none" instead of a conversion.
        asInt = event.dataAs<int>(-1);
        asText = event.dataAs<std::string>("none");
    });
    dispatcher.dispatchEventWith("openModal", true, 7);
    EXPECT_EQ(asInt, 7);
    EXPECT_EQ(asText, "none");
}

TEST_F(Chain, ListenerThatDropsTheLastOwnerOfTheChainIsSafe)
{
    // The leaf's listener lets go of the whole tree; the rest of the way must not touch freed objects.
    std::weak_ptr<Sprite> watchLeaf = leaf, watchMiddle = middle;
    bool rootHeard = false;
    leaf->addEventListener("close", [this](Event&) {
        // Detaching comes first because it needs the `middle` pointer. With the parent link and
        // both fixture pointers gone, the test holds no lasting owner of either sprite.
        middle->removeFromParent();
        middle.reset();
        leaf.reset();
    });
    // A second listener on the leaf makes the dispatcher go on through the leaf's list after the
    // first one has let go of the tree.
    leaf->addEventListener("close", [](Event&) {});
    root->addEventListener("close", [&](Event&) { rootHeard = true; });

    // The temporary from lock() owns the leaf until this statement ends, so the checks for expiry
    // have to follow it. The test holds no such owner for the middle during the climb.
    watchLeaf.lock()->dispatchEventWith("close", true);
    EXPECT_TRUE(rootHeard); // the way up was fixed before the listener ran
    EXPECT_TRUE(watchLeaf.expired());
    EXPECT_TRUE(watchMiddle.expired());
}

TEST(EventDispatcher, AScopedListenerGoesWithItsConnectionAndSurvivesItsDispatcher)
{
    int heard = 0;
    auto sprite = std::make_shared<Sprite>();
    {
        // The connection removes the listener when the inner block ends, so the second ping leaves
        // the count at 1.
        auto connection = sprite->connectScoped("ping", [&](Event&) { ++heard; });
        sprite->dispatchEventWith("ping");
    }
    sprite->dispatchEventWith("ping");
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(sprite->hasEventListener("ping"));

    auto connection = sprite->connectScoped("ping", [&](Event&) { ++heard; });
    // Here the sprite goes first. The connection must notice that, because its own destructor runs
    // later, at the end of the test.
    sprite.reset();
    EXPECT_FALSE(connection.connected());
}
