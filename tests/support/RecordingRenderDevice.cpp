/*
 * Stands in for a real renderer by keeping records of the calls made to it. Textures live in a map
 * by id and stay there, marked, after they are destroyed, which is how later misuse of an id is
 * noticed and written to the fault list. Each draw call stores its own copy of the geometry with
 * the clip set at that moment. beginFrame drops the draws and the clip of the frame before, while
 * textures, faults and the clip history carry on across frames.
 */
#include "RecordingRenderDevice.h"

#include <algorithm>
#include <limits>
#include <string>

namespace support {

using platform::Bitmap;
using platform::Rectangle;
using platform::TextureId;

platform::Rectangle RecordingRenderDevice::DrawCall::bounds() const
{
    // Without this the untouched start values below would give a nonsense box.
    if (vertices.empty()) return {};
    float left = std::numeric_limits<float>::max(), top = left;
    // lowest() is the most negative float, whereas min() is the smallest positive one and would be
    // wrong for vertices left of or above zero.
    float right = std::numeric_limits<float>::lowest(), bottom = right;
    for (auto& vertex : vertices) {
        left = std::min(left, vertex.x);
        top = std::min(top, vertex.y);
        right = std::max(right, vertex.x);
        bottom = std::max(bottom, vertex.y);
    }
    // Vertices (10, 20) and (30, 25) give left 10, top 20, width 20, height 5.
    return { left, top, double(right) - left, double(bottom) - top };
}

RecordingRenderDevice::RecordingRenderDevice(int pixelWidth, int pixelHeight)
    : outputWidth(pixelWidth)
    , outputHeight(pixelHeight)
    , viewRect { 0, 0, double(pixelWidth), double(pixelHeight) }
    , designWidth(pixelWidth)
    , designHeight(pixelHeight)
{
}

TextureId RecordingRenderDevice::createTexture(const Bitmap& bitmap, bool smoothing)
{
    if (refuseTextures || bitmap.isEmpty()) return platform::NO_TEXTURE;
    TextureRecord record;
    // Ids count up from 1 and are not given out again, so an old id cannot come to mean a newer
    // texture.
    record.id = TextureId { nextTexture++ };
    record.width = bitmap.width();
    record.height = bitmap.height();
    record.smoothing = smoothing;
    record.pixels = bitmap;
    textureRecords[record.id] = record;
    return record.id;
}

bool RecordingRenderDevice::updateTexture(TextureId texture, const Bitmap& bitmap)
{
    auto found = textureRecords.find(texture);
    if (found == textureRecords.end() || found->second.destroyed) return false;
    // A texture keeps the size it was created with. A mismatch is refused with false and leaves
    // the pixels and the update count alone.
    if (bitmap.width() != found->second.width || bitmap.height() != found->second.height) return false;
    found->second.pixels = bitmap;
    ++found->second.updates;
    return true;
}

void RecordingRenderDevice::destroyTexture(TextureId texture)
{
    auto found = textureRecords.find(texture);
    // Destroying twice or destroying an unknown id is a fault in the caller's ownership.
    if (found == textureRecords.end() || found->second.destroyed) {
        recordedFaults.push_back("texture " + std::to_string(static_cast<uint32_t>(texture))
            + " destroyed twice or never created");
        return;
    }
    // The record stays in the map, so a second destroy or a later draw finds the mark; only the
    // pixels are let go.
    found->second.destroyed = true;
    found->second.pixels.dispose();
}

void RecordingRenderDevice::setLogicalSize(double width, double height)
{
    designWidth = width;
    designHeight = height;
}

void RecordingRenderDevice::beginFrame(uint32_t clearRgb)
{
    ++framesBegun;
    clearColour = clearRgb;
    recordedDraws.clear();
    // A clip does not outlast its frame. This reset is not added to the clip history, which holds
    // only setClipRect calls.
    activeClip.reset();
}

void RecordingRenderDevice::setClipRect(const std::optional<Rectangle>& logical)
{
    activeClip = logical;
    clipsSet.push_back(logical);
}

void RecordingRenderDevice::drawTriangles(
    TextureId texture, const platform::Vertex* vertices, int vertexCount, const int* indices, int indexCount)
{
    if (texture != platform::NO_TEXTURE) {
        auto found = textureRecords.find(texture);
        // The fault is noted but the call is still recorded below, so counts of draws and
        // triangles include it.
        if (found == textureRecords.end() || found->second.destroyed)
            recordedFaults.push_back("drawing with texture " + std::to_string(static_cast<uint32_t>(texture))
                + " that does not exist");
    }
    DrawCall call;
    call.texture = texture;
    // Copies are taken, so the caller may reuse its arrays straight after the call.
    call.vertices.assign(vertices, vertices + vertexCount);
    call.indices.assign(indices, indices + indexCount);
    call.clip = activeClip;
    recordedDraws.push_back(std::move(call));
}

Bitmap RecordingRenderDevice::readPixels()
{
    // The clear colour comes without alpha, so it is made opaque here: 0x336699 fills the bitmap
    // with 0xFF336699.
    return Bitmap(outputWidth, outputHeight, 0xFF000000 | clearColour);
}

const RecordingRenderDevice::TextureRecord* RecordingRenderDevice::texture(TextureId id) const
{
    auto found = textureRecords.find(id);
    // Records are not erased and map entries do not move, so the pointer holds as long as the
    // device does. Destroyed textures are found too.
    return found == textureRecords.end() ? nullptr : &found->second;
}

int RecordingRenderDevice::liveTextureCount() const
{
    return int(std::count_if(
        textureRecords.begin(), textureRecords.end(), [](auto& entry) { return !entry.second.destroyed; }));
}

int RecordingRenderDevice::triangleCount() const
{
    int count = 0;
    // Each call rounds down by itself: two calls of 4 indices count as 2 triangles.
    for (auto& call : recordedDraws)
        count += call.triangleCount();
    return count;
}

}
