#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <platform/RenderDevice.h>
#include <string>
#include <vector>

namespace platform {

/// A failed expectation shows a texture's number rather than its bytes.
inline void PrintTo(TextureId texture, std::ostream* out)
{
    *out << "texture " << static_cast<uint32_t>(texture);
}

}

namespace support {

/// A render device that draws nothing and remembers what it was asked: textures created, updated
/// and destroyed, clip rectangles, viewport and logical size, and every triangle call with its
/// vertices. Frames are counted; the draw calls of the current frame restart at each beginFrame.
class RecordingRenderDevice : public platform::RenderDevice {
public:
    struct TextureRecord {
        platform::TextureId id = platform::NO_TEXTURE;
        int width = 0;
        int height = 0;
        bool smoothing = true;
        int updates = 0;
        bool destroyed = false;
        platform::Bitmap pixels; // the last bitmap uploaded into it
    };

    struct DrawCall {
        platform::TextureId texture = platform::NO_TEXTURE;
        std::vector<platform::Vertex> vertices;
        std::vector<int> indices;
        std::optional<platform::Rectangle> clip; // the clip in force, logical units
        int triangleCount() const { return int(indices.size() / 3); }
        /// The box around every vertex, logical units.
        platform::Rectangle bounds() const;
    };

    explicit RecordingRenderDevice(int pixelWidth = 480, int pixelHeight = 320);

    platform::TextureId createTexture(const platform::Bitmap& bitmap, bool smoothing = true) override;
    bool updateTexture(platform::TextureId texture, const platform::Bitmap& bitmap) override;
    void destroyTexture(platform::TextureId texture) override;

    int pixelWidth() const override { return outputWidth; }
    int pixelHeight() const override { return outputHeight; }
    void setViewport(const platform::Rectangle& pixels) override { viewRect = pixels; }
    platform::Rectangle viewport() const override { return viewRect; }
    void setLogicalSize(double width, double height) override;

    void beginFrame(uint32_t clearRgb) override;
    void setClipRect(const std::optional<platform::Rectangle>& logical) override;
    void drawTriangles(platform::TextureId texture, const platform::Vertex* vertices, int vertexCount,
        const int* indices, int indexCount) override;
    void present() override { ++presents; }
    /// The output size filled with the last clear colour: this device keeps no pixels.
    platform::Bitmap readPixels() override;

    /// From now on createTexture refuses (returns NO_TEXTURE), as a device out of memory would.
    void setRefuseTextures(bool refuse) { refuseTextures = refuse; }

    /// Every texture ever created, by id, destroyed ones included.
    const std::map<platform::TextureId, TextureRecord>& textures() const { return textureRecords; }
    const TextureRecord* texture(platform::TextureId id) const;
    int liveTextureCount() const;

    /// The triangle calls since the last beginFrame (or since clearDrawCalls).
    const std::vector<DrawCall>& drawCalls() const { return recordedDraws; }
    void clearDrawCalls() { recordedDraws.clear(); }
    int triangleCount() const;
    /// Every clip rectangle set, in order, none included.
    const std::vector<std::optional<platform::Rectangle>>& clipHistory() const { return clipsSet; }

    /// Misuse seen so far (a texture destroyed twice, drawing with a destroyed texture); empty when
    /// the caller kept its textures right.
    const std::vector<std::string>& faults() const { return recordedFaults; }

    int frameCount() const { return framesBegun; }
    int presentCount() const { return presents; }
    uint32_t clearColor() const { return clearColour; }
    double logicalWidth() const { return designWidth; }
    double logicalHeight() const { return designHeight; }

private:
    int outputWidth;
    int outputHeight;
    platform::Rectangle viewRect;
    double designWidth;
    double designHeight;
    std::map<platform::TextureId, TextureRecord> textureRecords;
    uint32_t nextTexture = 1;
    bool refuseTextures = false;
    std::vector<DrawCall> recordedDraws;
    std::vector<std::optional<platform::Rectangle>> clipsSet;
    std::optional<platform::Rectangle> activeClip;
    int framesBegun = 0;
    int presents = 0;
    uint32_t clearColour = 0;
    std::vector<std::string> recordedFaults;
};

}
