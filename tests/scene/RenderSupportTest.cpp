/*
 * Exercises RenderSupport on its own, without a Renderer: quads go in with local corners, pass
 * through the current matrix and clip, and come out as draw calls on a recording device. Quads
 * collect into a run until the texture or the clip changes, and the last run is sent only by
 * finish, so the tests call it before they check the full list. Matrices, clips and recordings are
 * opened and closed in matched pairs around the drawing they affect.
 */
#include <gtest/gtest.h>
#include <numbers>
#include <scene/DisplayObjectContainer.h>
#include <scene/RenderSupport.h>
#include <support/RecordingRenderDevice.h>

using namespace scene;
using support::RecordingRenderDevice;

namespace {

// Two textures as a device would number them.
constexpr platform::TextureId FIRST { 1 };
constexpr platform::TextureId SECOND { 2 };

// Fills the corners in the order top left, top right, bottom left, bottom right, in white with the
// given alpha. The last two values run from (0, 0) to (1, 1) in the same order: for i = 2 the
// position is (0, size) and the pair is (0, 1).
void unitQuad(platform::Vertex out[4], float size = 10, float alpha = 1)
{
    const float xs[4] = { 0, size, 0, size };
    const float ys[4] = { 0, 0, size, size };
    for (int i = 0; i < 4; ++i)
        out[i] = { xs[i], ys[i], 1, 1, 1, alpha, float(i % 2), float(i / 2) };
}

class RenderSupportTest : public ::testing::Test {
protected:
    // Draws a 10 by 10 quad with its top left corner at (x, y) of the current space. The sprite
    // only carries the offset into transformMatrix, and the push and pop leave the caller's matrix
    // as it was.
    void quadAt(double x, double y, platform::TextureId texture = platform::NO_TEXTURE, float alpha = 1)
    {
        support.pushMatrix();
        auto place = std::make_shared<Sprite>();
        place->setPosition(x, y);
        support.transformMatrix(*place);
        platform::Vertex corners[4];
        unitQuad(corners, 10, alpha);
        support.drawQuad(corners, texture);
        support.popMatrix();
    }

    RecordingRenderDevice device { 480, 320 };
    RenderSupport support { device };
};

TEST_F(RenderSupportTest, BatchesRunsOfOneTextureIntoOneCall)
{
    struct Case {
        const char* name;
        std::vector<platform::TextureId> textures;
        std::vector<int> trianglesPerCall;
    };
    // A quad is two triangles, so three quads of one texture make one call of 6. Going back to
    // FIRST starts a new call, because joining the earlier run would draw that quad before the
    // SECOND one. Having no texture splits a run just as another texture does.
    const Case cases[] = {
        { "one texture", { FIRST, FIRST, FIRST }, { 6 } },
        { "texture changes", { FIRST, FIRST, SECOND, FIRST }, { 4, 2, 2 } },
        { "plain colour between", { FIRST, platform::NO_TEXTURE, FIRST }, { 2, 2, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the device, so its list has to start empty for the counts below to hold.
        // The local RenderSupport likewise begins without a run left over from the case before.
        device.beginFrame(0);
        RenderSupport frame(device);
        for (size_t i = 0; i < c.textures.size(); ++i) {
            platform::Vertex corners[4];
            unitQuad(corners);
            frame.drawQuad(corners, c.textures[i]);
        }
        EXPECT_EQ(device.drawCalls().size(), c.trianglesPerCall.size() - 1)
            << "the last run waits for finish";
        frame.finish();
        ASSERT_EQ(device.drawCalls().size(), c.trianglesPerCall.size());
        for (size_t i = 0; i < c.trianglesPerCall.size(); ++i)
            EXPECT_EQ(device.drawCalls()[i].triangleCount(), c.trianglesPerCall[i]);
    }
}

TEST_F(RenderSupportTest, TransformsQuadsToStageCoordinates)
{
    auto outer = std::make_shared<Sprite>();
    outer->setPosition(100, 50);
    outer->setScale(2);
    auto inner = std::make_shared<Sprite>();
    inner->setRotation(std::numbers::pi / 2); // a quarter turn clockwise: x runs down the screen
    support.pushMatrix();
    // The inner turn applies first, then the outer scale and offset: local (10, 0) turns to (0,
    // 10), doubles to (0, 20) and lands at (100, 70).
    support.transformMatrix(*outer);
    support.pushMatrix();
    support.transformMatrix(*inner);
    platform::Vertex corners[4];
    unitQuad(corners);
    support.drawQuad(corners, platform::NO_TEXTURE);
    support.popMatrix();
    support.popMatrix();
    quadAt(0, 0); // back at the stage's own coordinates
    support.finish();

    // One call holds both quads: a change of matrix does not split a batch, as the corners are
    // already transformed when they are added. Vertices 4 to 7 belong to the second quad.
    ASSERT_EQ(device.drawCalls().size(), 1u);
    const auto& vertices = device.drawCalls()[0].vertices;
    ASSERT_EQ(vertices.size(), 8u);
    EXPECT_NEAR(vertices[1].x, 100, 1e-4); // local (10, 0) -> down by 20
    EXPECT_NEAR(vertices[1].y, 70, 1e-4);
    EXPECT_NEAR(vertices[2].x, 80, 1e-4); // local (0, 10) -> left by 20
    EXPECT_NEAR(vertices[2].y, 50, 1e-4);
    EXPECT_NEAR(vertices[7].x, 10, 1e-4);
    EXPECT_NEAR(vertices[7].y, 10, 1e-4);
}

TEST_F(RenderSupportTest, ClipsIntersectInStageCoordinatesAndSplitBatches)
{
    auto offset = std::make_shared<Sprite>();
    offset->setPosition(100, 0);
    offset->setScale(2);
    support.pushMatrix();
    support.transformMatrix(*offset);
    support.pushClipRect({ 0, 0, 50, 50 }); // stage 100..200 x 0..100
    quadAt(0, 0);
    support.pushClipRect({ 25, 25, 100, 100 }); // stage 150..250 x 50..150, meets at 150..200 x 50..100
    // This quad covers stage x 100..120, outside its clip of 150..200, and still produces a call:
    // quads are not dropped for their position, only when the clip itself is empty.
    quadAt(0, 0);
    support.popClipRect();
    quadAt(0, 0);
    support.popClipRect();
    // Stage x 220..240, while the next clip covers 100..120. The two share nothing, so the quad
    // drawn under them is missing from the calls below.
    support.pushClipRect({ 60, 0, 10, 10 });
    support.pushClipRect({ 0, 0, 10, 10 }); // does not meet the outer clip: drawn nowhere
    quadAt(0, 0);
    support.popClipRect();
    support.popClipRect();
    support.popMatrix();
    quadAt(0, 0);
    support.finish();

    ASSERT_EQ(device.drawCalls().size(), 4u);
    using R = platform::Rectangle;
    EXPECT_EQ(device.drawCalls()[0].clip, (R { 100, 0, 100, 100 }));
    EXPECT_EQ(device.drawCalls()[1].clip, (R { 150, 50, 50, 50 }));
    // The same clip and texture as call 0, yet a separate call, because the quad with the smaller
    // clip was drawn in between.
    EXPECT_EQ(device.drawCalls()[2].clip, (R { 100, 0, 100, 100 }));
    EXPECT_EQ(device.drawCalls()[3].clip, std::nullopt);
    EXPECT_EQ(device.triangleCount(), 8);
}

TEST_F(RenderSupportTest, RecordsInLocalCoordinatesAndReplaysThroughTheCurrentTransform)
{
    RenderBatch batch;
    auto away = std::make_shared<Sprite>();
    away->setPosition(300, 300);
    support.pushMatrix();
    support.transformMatrix(*away);
    support.beginRecording(batch); // the record ignores where the recording container sits
    quadAt(5, 0, FIRST, 0.5f);
    support.pushClipRect({ 0, 0, 8, 8 });
    quadAt(20, 0, FIRST);
    support.popClipRect();
    support.endRecording();
    support.popMatrix();
    // Quads drawn while recording went into the batch, so finish has nothing to send.
    support.finish();
    EXPECT_TRUE(device.drawCalls().empty());
    // Both quads use one texture; the clip alone keeps them apart as two calls.
    ASSERT_EQ(batch.calls.size(), 2u);
    EXPECT_FLOAT_EQ(batch.calls[0].vertices[0].x, 5);
    EXPECT_EQ(batch.calls[1].clip, (platform::Rectangle { 0, 0, 8, 8 }));

    auto place = std::make_shared<Sprite>();
    place->setPosition(40, 60);
    support.pushMatrix();
    support.transformMatrix(*place);
    // Replaying applies the current matrix to corners and clips and multiplies each alpha by 0.5.
    // The first corner moves from x 5 to 5 + 40 = 45 and its alpha goes from 0.5 to 0.25; the
    // second quad's alpha goes from 1 to 0.5.
    support.drawBatch(batch, 0.5);
    support.popMatrix();
    support.finish();
    ASSERT_EQ(device.drawCalls().size(), 2u);
    EXPECT_FLOAT_EQ(device.drawCalls()[0].vertices[0].x, 45);
    EXPECT_FLOAT_EQ(device.drawCalls()[0].vertices[0].y, 60);
    EXPECT_FLOAT_EQ(device.drawCalls()[0].vertices[0].a, 0.25f);
    EXPECT_FLOAT_EQ(device.drawCalls()[1].vertices[0].a, 0.5f);
    EXPECT_EQ(device.drawCalls()[1].clip, (platform::Rectangle { 40, 60, 8, 8 }));
}

}
