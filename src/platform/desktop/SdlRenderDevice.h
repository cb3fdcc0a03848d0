#pragma once

#include <map>
#include <memory>
#include <optional>
#include <platform/RenderDevice.h>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Vertex;
struct SDL_Window;

namespace platform {

/// The render device on a window made by the desktop runtime: a GPU renderer where the machine has
/// one, the software renderer otherwise. The window is not owned and must outlive the device.
/// None (and a log line) when SDL can make no renderer for the window.
std::unique_ptr<RenderDevice> createWindowRenderDevice(SDL_Window* window, bool vsync = true);

/// RenderDevice on SDL2's renderer. Positions arrive in logical stage units and are mapped to pixels
/// here (viewport origin plus viewport size over logical size), so the renderer itself always works in
/// plain output pixels; clip rectangles become scissor rectangles, always kept inside the viewport.
/// Textures are straight ARGB drawn with SDL's ordinary blending, tinted by the vertex colours.
class SdlRenderDevice : public RenderDevice {
public:
    struct SdlDeleter {
        void operator()(SDL_Renderer* renderer) const;
        void operator()(SDL_Surface* surface) const;
        void operator()(SDL_Texture* texture) const;
    };
    using RendererPointer = std::unique_ptr<SDL_Renderer, SdlDeleter>;
    using SurfacePointer = std::unique_ptr<SDL_Surface, SdlDeleter>;
    using TexturePointer = std::unique_ptr<SDL_Texture, SdlDeleter>;

    /// Takes a renderer that is ready to draw; `surface`, when given, is the offscreen picture the
    /// renderer draws into, and `ownsVideo` says the device started SDL's video and stops it.
    SdlRenderDevice(RendererPointer renderer, SurfacePointer surface, bool ownsVideo);
    ~SdlRenderDevice() override;
    SdlRenderDevice(const SdlRenderDevice&) = delete;
    SdlRenderDevice& operator=(const SdlRenderDevice&) = delete;

    TextureId createTexture(const Bitmap& bitmap, bool smoothing = true) override;
    bool updateTexture(TextureId texture, const Bitmap& bitmap) override;
    void destroyTexture(TextureId texture) override;

    int pixelWidth() const override;
    int pixelHeight() const override;
    void setViewport(const Rectangle& pixels) override;
    /// The whole output until a viewport is set.
    Rectangle viewport() const override;
    void setLogicalSize(double width, double height) override;

    void beginFrame(uint32_t clearRgb) override;
    void setClipRect(const std::optional<Rectangle>& logical) override;
    void drawTriangles(TextureId texture, const Vertex* vertices, int vertexCount, const int* indices,
        int indexCount) override;
    void present() override;
    Bitmap readPixels() override;

    /// The name of SDL's renderer backend ("software", "opengl", ...).
    const char* backendName() const;

private:
    struct PlainRectangle;
    struct TextureEntry {
        TexturePointer texture;
        bool opaque = false; // every pixel at full alpha: drawn without blending where it can be
    };
    static std::optional<PlainRectangle> asPlainRectangle(
        const SDL_Vertex* vertices, const int* six, bool textured);
    void applyClip();
    /// Draws triangles of the converted vertices.
    void drawGeometry(SDL_Texture* texture, const int* indices, int indexCount);
    void drawRectangle(const TextureEntry* texture, const PlainRectangle& rectangle);

    // Declared in teardown order, last first: textures go before the renderer, the renderer before
    // the surface it draws into.
    bool m_ownsVideo;
    SurfacePointer m_surface;
    RendererPointer m_renderer;
    std::map<TextureId, TextureEntry> m_textures;
    TextureId m_nextTexture = 1;
    int m_maxTextureWidth = 0;
    int m_maxTextureHeight = 0;
    Rectangle m_viewport;
    bool m_viewportSet = false;
    double m_logicalWidth = 0;
    double m_logicalHeight = 0;
    std::optional<Rectangle> m_logicalClip;
    bool m_clipEmpty = false;
    bool m_software = false;
    std::vector<SDL_Vertex> m_converted; // reused by every draw call
};

}
