/*
 * Pins down the easing curves by value: the endpoints and midpoint for a table of transitions,
 * then the shape of the bounce and elastic curves, and finally the lookup by name. The curves are
 * pure functions of a progress from 0 to 1, so the tests share no state and can run in any order.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <scene/Transitions.h>

using scene::ease;
using scene::Transition;

TEST(Transitions, EndpointsAndMidpoints)
{
    struct Case {
        Transition transition;
        double atHalf;
    };
    // The cubic curves give 0.5 cubed = 0.125 and 1 - 0.125 = 0.875. The bounces mirror each
    // other: 1 - 0.765625 = 0.234375. The elastic value is 1 + 1/32 x 0.5.
    const Case cases[] = {
        { Transition::Linear, 0.5 },
        { Transition::EaseIn, 0.125 },
        { Transition::EaseOut, 0.875 },
        { Transition::EaseInOut, 0.5 },
        { Transition::EaseOutIn, 0.5 },
        { Transition::EaseOutBounce, 0.765625 },
        { Transition::EaseInBounce, 0.234375 },
        { Transition::EaseOutElastic, 1.015625 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.transition));
        EXPECT_NEAR(ease(c.transition, 0), 0, 1e-12);
        EXPECT_NEAR(ease(c.transition, 1), 1, 1e-12);
        EXPECT_NEAR(ease(c.transition, 0.5), c.atHalf, 1e-9);
    }
}

TEST(Transitions, BounceTouchesTheFloorThreeTimesBeforeSettling)
{
    // The ease-out bounce rises to 1 at 1/2.75, dips, comes back to 1 at 2/2.75 and 2.5/2.75.
    EXPECT_NEAR(ease(Transition::EaseOutBounce, 1 / 2.75), 1.0, 1e-9);
    // The dips lie midway between the touches and shrink by a factor of four: 1 - 1/4, 1 - 1/16
    // and 1 - 1/64.
    EXPECT_NEAR(ease(Transition::EaseOutBounce, 1.5 / 2.75), 0.75, 1e-9);
    EXPECT_NEAR(ease(Transition::EaseOutBounce, 2.25 / 2.75), 0.9375, 1e-9);
    EXPECT_NEAR(ease(Transition::EaseOutBounce, 2.625 / 2.75), 0.984375, 1e-9);
    for (double t = 0; t <= 1.0; t += 0.01)
        EXPECT_LE(ease(Transition::EaseOutBounce, t), 1.0 + 1e-12);
}

TEST(Transitions, ElasticOvershootsThenSettles)
{
    double highest = 0;
    for (double t = 0; t <= 1.0; t += 0.001)
        highest = std::fmax(highest, ease(Transition::EaseOutElastic, t));
    // Sampled finely because the first swing is short. Unlike the bounce, this curve is meant to
    // pass 1.
    EXPECT_GT(highest, 1.3);
    EXPECT_NEAR(ease(Transition::EaseOutElastic, 0.99), 1.0, 0.01);
}

// Names start in lower case, unlike the enumerators.
TEST(Transitions, ByName)
{
    EXPECT_EQ(scene::transitionByName("easeInOut"), Transition::EaseInOut);
    EXPECT_EQ(scene::transitionByName("easeOutElastic"), Transition::EaseOutElastic);
}
