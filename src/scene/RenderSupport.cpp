/*
 * Collects triangles on their way to the render device and joins neighbours that share texture and
 * clip into one draw call. Objects push matrices and clips around their drawing; addTriangles
 * applies the current matrix and alpha to the vertices and puts them in the pending batch or,
 * between beginRecording and endRecording, in a RenderBatch. drawBatch feeds such a record through
 * the same path, and finish sends the pending batch to the device.
 */
#include "RenderSupport.h"

#include "DisplayObject.h"

#include <cassert>

namespace scene {

namespace {

    // Two triangles that share the edge from corner 1 to corner 2 and wind the same way.
    constexpr int QUAD_INDICES[6] = { 0, 1, 2, 1, 3, 2 };

}

RenderSupport::RenderSupport(platform::RenderDevice& device)
    : renderDevice(device)
{
}

void RenderSupport::pushMatrix() { matrixStack.push_back(matrix); }

void RenderSupport::popMatrix()
{
    assert(!matrixStack.empty() && "popMatrix without a matching pushMatrix");
    if (matrixStack.empty()) return;
    matrix = matrixStack.back();
    matrixStack.pop_back();
}

void RenderSupport::transformMatrix(const DisplayObject& object)
{
    // Replaces the current matrix, so a caller that needs the old one back calls pushMatrix first,
    // as renderChildren does.
    matrix = object.transformationMatrix().concat(matrix);
}

void RenderSupport::pushClipRect(const Rectangle& local)
{
    // Saved even when no clip is active, so that the matching pop restores that state too.
    clipStack.push_back(activeClip);
    // A turned clip clips to its axis-aligned box on the stage.
    Rectangle clip = transformedBounds(matrix, local);
    activeClip = activeClip ? activeClip->intersection(clip) : clip;
}

void RenderSupport::popClipRect()
{
    assert(!clipStack.empty() && "popClipRect without a matching pushClipRect");
    if (clipStack.empty()) return;
    activeClip = clipStack.back();
    clipStack.pop_back();
}

void RenderSupport::drawQuad(const platform::Vertex corners[4], platform::TextureId texture)
{
    // Alpha is 1 here because the corners already carry theirs.
    addTriangles(texture, corners, 4, QUAD_INDICES, 6, 1.0f);
}

void RenderSupport::drawBatch(const RenderBatch& batch, double alpha)
{
    for (auto& call : batch.calls) {
        // The recorded clip is in the coordinates of the flattened container, and pushClipRect
        // takes it through the current matrix, so it follows when the container moves.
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
    if (activeClip && activeClip->isEmpty()) return;

    std::vector<platform::Vertex>* targetVertices;
    std::vector<int>* targetIndices;
    if (recording) {
        auto& calls = recording->calls;
        // Only the last call is a candidate for joining, which keeps the paint order: textures A,
        // B, A make three calls.
        if (calls.empty() || calls.back().texture != texture || calls.back().clip != activeClip) {
            calls.emplace_back();
            calls.back().texture = texture;
            calls.back().clip = activeClip;
        }
        targetVertices = &calls.back().vertices;
        targetIndices = &calls.back().indices;
    } else {
        // The pending triangles must go out before batchTexture and batchClip change, or they
        // would be drawn with the wrong ones.
        if (!batchVertices.empty() && (batchTexture != texture || batchClip != activeClip)) finish();
        batchTexture = texture;
        batchClip = activeClip;
        targetVertices = &batchVertices;
        targetIndices = &batchIndices;
    }

    // Indices count from the start of the shared vertex list: a second quad has base 4, so 0, 1, 2
    // become 4, 5, 6.
    int base = int(targetVertices->size());
    for (int i = 0; i < vertexCount; ++i) {
        platform::Vertex vertex = vertices[i];
        Point point = matrix.transformPoint({ vertex.x, vertex.y });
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
    assert(!recording && "a recording is already running; flatten one container at a time");
    finish();
    savedMatrix = matrix;
    savedMatrixStack = std::move(matrixStack);
    savedClipStack = std::move(clipStack);
    savedClip = activeClip;
    // From identity and without a clip, the record is free of where the container stands now and
    // can be drawn later under another transform.
    matrix = Matrix::identity();
    matrixStack.clear();
    clipStack.clear();
    activeClip.reset();
    batch.calls.clear();
    recording = &batch;
}

void RenderSupport::endRecording()
{
    assert(recording && "endRecording without beginRecording");
    recording = nullptr;
    matrix = savedMatrix;
    matrixStack = std::move(savedMatrixStack);
    clipStack = std::move(savedClipStack);
    activeClip = savedClip;
    savedMatrixStack.clear();
    savedClipStack.clear();
}

void RenderSupport::finish()
{
    if (batchVertices.empty()) return;
    // The device is told only about changes, so a clip set on it by other code would go unnoticed
    // here.
    if (batchClip != deviceClip) {
        renderDevice.setClipRect(batchClip);
        deviceClip = batchClip;
    }
    renderDevice.drawTriangles(batchTexture, batchVertices.data(), int(batchVertices.size()),
        batchIndices.data(), int(batchIndices.size()));
    batchVertices.clear();
    batchIndices.clear();
}

}
