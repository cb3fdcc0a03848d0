/*
 * Turns quads and recorded batches into triangle calls on the device. Both drawing methods end in
 * addTriangles, which moves vertices out of local coordinates and appends them to the batch being
 * recorded, or else to the one pending for the device. A change of texture or clip closes the
 * running call. Pushes and pops must pair up, and the last pending triangles reach the device only
 * through finish.
 */
#include "RenderSupport.h"

#include "DisplayObject.h"

#include <cassert>

namespace scene {

namespace {

    // The two triangles share the diagonal from corner 1 to corner 2 and turn the same way round.
    constexpr int QUAD_INDICES[6] = { 0, 1, 2, 1, 3, 2 };

}

RenderSupport::RenderSupport(platform::RenderDevice& device)
    : m_device(device)
{
}

void RenderSupport::pushMatrix() { m_matrixStack.push_back(m_matrix); }

void RenderSupport::popMatrix()
{
    assert(!m_matrixStack.empty() && "popMatrix without a matching pushMatrix");
    if (m_matrixStack.empty()) return;
    m_matrix = m_matrixStack.back();
    m_matrixStack.pop_back();
}

void RenderSupport::transformMatrix(const DisplayObject& object)
{
    // The object's own matrix applies first: with the object at x 10 under a parent scaled by 2,
    // local x 0 lands at 20.
    m_matrix = object.transformationMatrix().concat(m_matrix);
}

void RenderSupport::pushClipRect(const Rectangle& local)
{
    // The saved value may be none, so the outermost pop goes back to no clip at all.
    m_clipStack.push_back(m_clip);
    // A turned clip clips to its axis-aligned box on the stage.
    Rectangle clip = transformedBounds(m_matrix, local);
    // A nested clip can only narrow the outer one. When the two do not overlap, addTriangles drops
    // whatever is drawn inside.
    m_clip = m_clip ? m_clip->intersection(clip) : clip;
}

void RenderSupport::popClipRect()
{
    assert(!m_clipStack.empty() && "popClipRect without a matching pushClipRect");
    if (m_clipStack.empty()) return;
    m_clip = m_clipStack.back();
    m_clipStack.pop_back();
}

void RenderSupport::drawQuad(const platform::Vertex corners[4], platform::TextureId texture)
{
    addTriangles(texture, corners, 4, QUAD_INDICES, 6, 1.0f);
}

void RenderSupport::drawBatch(const RenderBatch& batch, double alpha)
{
    for (auto& call : batch.calls) {
        // Recorded clips are in the batch's coordinates, so they go through the current matrix
        // just as its vertices do.
        if (call.clip) pushClipRect(*call.clip);
        addTriangles(call.texture, call.vertices.data(), int(call.vertices.size()), call.indices.data(),
            int(call.indices.size()), float(alpha));
        if (call.clip) popClipRect();
    }
}

void RenderSupport::addTriangles(platform::TextureId texture, const platform::Vertex* vertices,
    int vertexCount, const int* indices, int indexCount, float alpha)
{
    // Nothing under an empty clip can show.
    if (m_clip && m_clip->isEmpty()) return;

    std::vector<platform::Vertex>* targetVertices;
    std::vector<int>* targetIndices;
    if (m_recording) {
        auto& calls = m_recording->calls;
        // Looks at the last call only, because merging with an earlier one would change the
        // drawing order: textures A, B, A make three calls.
        if (calls.empty() || calls.back().texture != texture || calls.back().clip != m_clip) {
            calls.emplace_back();
            calls.back().texture = texture;
            calls.back().clip = m_clip;
        }
        targetVertices = &calls.back().vertices;
        targetIndices = &calls.back().indices;
    } else {
        // Must come before the texture and clip are overwritten, since finish sends the old
        // triangles with those fields.
        if (!m_batchVertices.empty() && (m_batchTexture != texture || m_batchClip != m_clip)) finish();
        m_batchTexture = texture;
        m_batchClip = m_clip;
        targetVertices = &m_batchVertices;
        targetIndices = &m_batchIndices;
    }

    // Indices count from the start of the shared list: the second quad of a batch has base 4, so
    // its 1, 3, 2 become 5, 7, 6.
    int base = int(targetVertices->size());
    for (int i = 0; i < vertexCount; ++i) {
        // Works on a copy, so a recorded batch can be replayed under another transform.
        platform::Vertex vertex = vertices[i];
        Point point = m_matrix.transformPoint({ vertex.x, vertex.y });
        vertex.x = float(point.x);
        vertex.y = float(point.y);
        vertex.a *= alpha;
        targetVertices->push_back(vertex);
    }
    for (int i = 0; i < indexCount; ++i)
        targetIndices->push_back(base + indices[i]);
}

void RenderSupport::beginRecording(RenderBatch& batch)
{
    assert(!m_recording && "a recording is already running; flatten one container at a time");
    finish();
    m_savedMatrix = m_matrix;
    // The outer stacks are set aside whole, so pops during the recording cannot reach them.
    m_savedMatrixStack = std::move(m_matrixStack);
    m_savedClipStack = std::move(m_clipStack);
    m_savedClip = m_clip;
    m_matrix = Matrix::identity();
    // A moved-from vector has no guaranteed content, hence the explicit clear.
    m_matrixStack.clear();
    m_clipStack.clear();
    m_clip.reset();
    batch.calls.clear();
    // Held by pointer: the batch must stay alive and in place until endRecording.
    m_recording = &batch;
}

void RenderSupport::endRecording()
{
    assert(m_recording && "endRecording without beginRecording");
    m_recording = nullptr;
    m_matrix = m_savedMatrix;
    m_matrixStack = std::move(m_savedMatrixStack);
    m_clipStack = std::move(m_savedClipStack);
    m_clip = m_savedClip;
    m_savedMatrixStack.clear();
    m_savedClipStack.clear();
}

void RenderSupport::finish()
{
    if (m_batchVertices.empty()) return;
    // The clip goes to the device only when it differs from the one last sent.
    if (m_batchClip != m_deviceClip) {
        m_device.setClipRect(m_batchClip);
        m_deviceClip = m_batchClip;
    }
    m_device.drawTriangles(m_batchTexture, m_batchVertices.data(), int(m_batchVertices.size()),
        m_batchIndices.data(), int(m_batchIndices.size()));
    m_batchVertices.clear();
    m_batchIndices.clear();
}

}
