#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <platform/RenderDevice.h>
#include <platform/desktop/HeldDraws.h>
#include <platform/desktop/VertexShapes.h>
#include <vector>

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Vertex;
struct SDL_Window;
union SDL_Event;

namespace platform {

/// The render device on a window made by the desktop runtime: SDL's GL renderer (opengl, else
/// opengles2) as offscreen pictures have it, SDL's software renderer only when neither can be made.
/// The window is not owned and must outlive the device. None (and a log line) when SDL can make no
/// renderer for the window.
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
        void operator()(SDL_Window* window) const;
    };
    using RendererPointer = std::unique_ptr<SDL_Renderer, SdlDeleter>;
    using SurfacePointer = std::unique_ptr<SDL_Surface, SdlDeleter>;
    using TexturePointer = std::unique_ptr<SDL_Texture, SdlDeleter>;
    using WindowPointer = std::unique_ptr<SDL_Window, SdlDeleter>;

    /// Where an offscreen renderer draws: a surface of the software renderer, or a render target on
    /// a hidden window that only carries the GL context. Empty for a window's own renderer.
    struct Offscreen {
        WindowPointer window;
        SurfacePointer surface;
        TexturePointer target;
    };

    /// Takes a renderer that is ready to draw into `offscreen` (or its window); `ownsVideo` says the
    /// device holds a reference on SDL's video and lets go of it.
    SdlRenderDevice(RendererPointer renderer, Offscreen offscreen, bool ownsVideo);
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
    Bitmap readPixelArea(const Rectangle& pixels) override;
    /// A window that was uncovered or resized since the last present.
    bool needsFrame() const override { return exposed; }

    /// Hands the held calls to the GL driver and has it start drawing them; no wait.
    void startDrawing();
    /// Replaced textures are looked at block by block from now on (see drawForRecording).
    void drawForRecording() { recording = true; }

    /// The name of SDL's renderer backend ("software", "opengl", ...).
    const char* backendName() const;

private:
    struct TextureEntry {
        TexturePointer texture;
        bool opaque = false; // every pixel at full alpha: drawn without blending where it can be
        bool turned = false; // kept as R, G, B, A bytes: pixels go in turned to that order
        bool transparent = false; // every pixel at zero alpha: drawing it changes nothing
        /// For a large texture as it was made: per block of texels, whether all are at zero alpha;
        /// empty when not known (a small texture, or pixels replaced since).
        std::vector<bool> clearBlocks;
        /// Likewise, whether all are at full alpha.
        std::vector<bool> opaqueBlocks;
        int width = 0, height = 0;
        /// For a recording, the texture replaced pixels go into while the frame before still draws
        /// from the other one; the two change places at each replacement.
        TexturePointer spare;
    };
    /// A GL draw call held until the frame is read or shown, so that calls whose every pixel a later
    /// opaque rectangle paints over are never shaded.
    struct HeldDraw {
        TextureId texture = NO_TEXTURE;
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
        int clip[4] = {}; // left, top, right, bottom in pixels
        culling::HeldArea area; // what it can touch and what it paints over
        /// An upright rectangle whose every pixel centre lands on a texel centre: a linear filter
        /// gives the texel itself there, as the nearest does at a fraction of the cost.
        bool texelPerPixel = false;
    };
    void applyClip();
    /// Queues a GL draw of the converted vertices, dropping it when it cannot change a pixel.
    void holdGeometry(TextureId texture, const TextureEntry* entry, const int* indices, int indexCount);
    /// The boxes of a held upright rectangle of a texture with clear blocks where that texture
    /// shows anything; false when nothing of it shows.
    bool visibleParts(const TextureEntry& entry, HeldDraw& held);
    static std::optional<culling::TexelMap> texelMap(const TextureEntry& entry, const HeldDraw& held);
    /// Draws the held calls that stay visible, in order.
    void flushHeld();
    /// Draws triangles of the converted vertices.
    void drawGeometry(SDL_Texture* texture, const int* indices, int indexCount);
    void drawRectangle(const TextureEntry* texture, const shapes::PlainRectangle& rectangle);
    /// Puts a straight-ARGB bitmap into a texture of its size, in the texture's own byte order.
    bool uploadPixels(SDL_Texture* texture, bool turned, const Bitmap& bitmap);
    /// Reads an area of the target into `output`, of its size; SDL's status.
    int readTarget(Bitmap& output, const SDL_Rect& area);
    /// A texture of the same size, format and modes as `texture`; none when SDL refuses.
    TexturePointer twinOf(SDL_Texture* texture);
    /// Has GL keep a new texture's pixels in the byte order of our ARGB words, so that they go in as
    /// they are; false (the texture as it was) where the driver will not.
    bool keepInArgbOrder(SDL_Texture* texture, const Bitmap& bitmap);
    /// One triangle on the software renderer, cut into pieces small enough for it.
    void drawSoftwareTriangle(SDL_Texture* texture, const SDL_Vertex& first, const SDL_Vertex& second,
        const SDL_Vertex& third, int depth);
    static int watchWindow(void* device, SDL_Event* event);

    // Declared in teardown order, last first: textures go before the renderer, the renderer before
    // the surface or window it draws into.
    bool ownsVideoSystem;
    WindowPointer sdlWindow;
    SurfacePointer softwareSurface;
    RendererPointer sdlRenderer;
    TexturePointer targetTexture;
    bool recording = false;
    std::map<TextureId, TextureEntry> textures;
    uint32_t nextTexture = 1; // the next texture's number; 0 is no texture
    int maxTextureWidth = 0;
    int maxTextureHeight = 0;
    Rectangle viewRect;
    bool viewportSet = false;
    double logicalWidth = 0;
    double logicalHeight = 0;
    std::optional<Rectangle> logicalClip;
    bool clipEmpty = false;
    int clipPixels[4] = {}; // left, top, right, bottom of what may be drawn now
    bool software = false;
    // SDL's GL renderers have textures kept as R, G, B, A bytes, which our ARGB words are not: the
    // desktop GL renderer's textures are asked to keep the words' own order instead; where that
    // fails, pixels are turned to R, G, B, A here, far faster than the driver turns them itself.
    bool rgbaTextures = false;
    bool desktopGl = false;
    std::vector<uint32_t> uploadBand; // a few rows of pixels in the texture's order, reused by every upload
    bool exposed = false;
    bool watching = false;
    std::vector<SDL_Vertex> vertexScratch; // reused by every draw call
    std::vector<HeldDraw> heldDraws; // the first heldCount are this frame's; the rest keep their memory
    size_t heldCount = 0;
};

}
