#pragma once

#include <optional>
#include <platform/Geometry.h>
#include <platform/RenderDevice.h>
#include <vector>

namespace scene {

using platform::Matrix;
using platform::Rectangle;

class DisplayObject;

/// Recorded draw calls of a flattened subtree, in the flattened container's own coordinates.
class RenderBatch {
public:
    struct Call {
        platform::TextureId texture = platform::NO_TEXTURE;
        std::vector<platform::Vertex> vertices; // already multiplied by the alpha at record time
        std::vector<int> indices;
        std::optional<Rectangle> clip; // in the container's coordinates
    };
    std::vector<Call> calls;
};

/// What a display object renders with: the current transform to stage coordinates, clip
/// rectangles in stage coordinates, and quads batched into triangle calls on the device.
/// A container draws each child between pushMatrix / transformMatrix(child) and popMatrix, so an
/// object's render finds its own local-to-stage transform current. Consecutive quads of one texture
/// under one clip go to the device as one call.
class RenderSupport {
public:
    explicit RenderSupport(platform::RenderDevice& device);

    const Matrix& modelViewMatrix() const { return matrix; }
    void pushMatrix();
    void popMatrix();
    /// Prepends an object's own transform to the current one.
    void transformMatrix(const DisplayObject& object);

    /// Intersects the current clip with a rectangle given in the current local coordinates.
    void pushClipRect(const Rectangle& local);
    void popClipRect();

    /// A quad in local coordinates (corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
    void drawQuad(const platform::Vertex corners[4], platform::TextureId texture);
    /// Replays a recorded batch through the current transform and clip, with extra alpha.
    void drawBatch(const RenderBatch& batch, double alpha);

    /// Starts recording into a batch instead of drawing (flattening); the transform restarts from
    /// identity so the record is in the flattened container's own coordinates.
    void beginRecording(RenderBatch& batch);
    void endRecording();

    /// Sends what is batched to the device.
    void finish();

    platform::RenderDevice& device() { return renderDevice; }

private:
    /// Queues triangles given in the current local coordinates, under the current clip.
    void addTriangles(platform::TextureId texture, const platform::Vertex* vertices, int vertexCount,
        const int* indices, int indexCount, float alpha);

    platform::RenderDevice& renderDevice;
    Matrix matrix;
    std::vector<Matrix> matrixStack;
    std::vector<std::optional<Rectangle>> clipStack;
    std::optional<Rectangle> activeClip;
    RenderBatch* recording = nullptr;
    Matrix savedMatrix;
    std::vector<Matrix> savedMatrixStack;
    std::vector<std::optional<Rectangle>> savedClipStack;
    std::optional<Rectangle> savedClip;
    // Pending batch for the device.
    platform::TextureId batchTexture = platform::NO_TEXTURE;
    std::vector<platform::Vertex> batchVertices;
    std::vector<int> batchIndices;
    std::optional<Rectangle> batchClip;
    std::optional<Rectangle> deviceClip; // what the device was last told; none after beginFrame
};

}
