#include "SdlRenderDevice.h"

#include "HeldDraws.h"
#include "VertexShapes.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <platform/Log.h>
#include <platform/OffscreenRenderDevice.h>
#include <string>
#include <vector>

namespace platform {

void SdlRenderDevice::SdlDeleter::operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
void SdlRenderDevice::SdlDeleter::operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
void SdlRenderDevice::SdlDeleter::operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
void SdlRenderDevice::SdlDeleter::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }

namespace {

    struct AlphaRange {
        bool opaque = true;
        bool transparent = true;
    };

    /// Whether every pixel is at full alpha, and whether every one is at zero; one pass that stops
    /// as soon as both are known false.
    AlphaRange alphaRange(const Bitmap& bitmap)
    {
        AlphaRange range;
        for (uint32_t pixel : bitmap.pixels()) {
            range.opaque = range.opaque && pixel >= 0xFF000000;
            range.transparent = range.transparent && pixel < 0x01000000;
            if (!range.opaque && !range.transparent) break;
        }
        return range;
    }

    // Rows a little short of the core's own cache, so that the driver reads them back from it.
    constexpr size_t UPLOAD_BAND_PIXELS = size_t(64) * 1024;

    /// Straight ARGB words (0xAARRGGBB) to words whose bytes in memory are R, G, B, A (0xAABBGGRR).
    /// Four words at a time: the plain loop is left unvectorised and costs several times as much.
    void toRgbaOrder(const uint32_t* __restrict from, uint32_t* __restrict to, size_t count)
    {
        using Words = uint32_t __attribute__((vector_size(16)));
        constexpr size_t LANES = sizeof(Words) / sizeof(uint32_t);
        size_t i = 0;
        for (; i + LANES <= count; i += LANES) {
            Words pixel;
            std::memcpy(&pixel, from + i, sizeof pixel);
            const Words turned = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
            std::memcpy(to + i, &turned, sizeof turned);
        }
        for (; i < count; ++i) {
            const uint32_t pixel = from[i];
            to[i] = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
        }
    }

    bool offersFormat(const SDL_RendererInfo& info, Uint32 format)
    {
        for (Uint32 i = 0; i < info.num_texture_formats; ++i)
            if (info.texture_formats[i] == format) return true;
        return false;
    }

    uint8_t toByte(float channel) { return uint8_t(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)); }

    // SDL 2.26's software triangles draw nothing or read outside the texture once a triangle spans
    // somewhat over a thousand pixels; pieces of this size have never done either.
    constexpr float SOFTWARE_TRIANGLE_EDGE = 256; // pixels
    // Far past what any on-screen piece needs; only a runaway input gets here.
    constexpr int SOFTWARE_SPLIT_DEPTH = 40;

    // SDL's GL renderers, in the order asked for.
    constexpr const char* GL_RENDERERS[] = { "opengl", "opengles2" };

    int renderDriverIndex(const char* name)
    {
        for (int index = 0; index < SDL_GetNumRenderDrivers(); ++index) {
            SDL_RendererInfo info {};
            if (SDL_GetRenderDriverInfo(index, &info) == 0 && info.name && std::string(info.name) == name)
                return index;
        }
        return -1;
    }

    /// SDL's GL renderer for a window, or none with the reasons in `failures`.
    SdlRenderDevice::RendererPointer createGlRenderer(SDL_Window* window, Uint32 flags, std::string& failures)
    {
        for (const char* name : GL_RENDERERS) {
            int index = renderDriverIndex(name);
            if (index < 0) continue;
            SdlRenderDevice::RendererPointer renderer(
                SDL_CreateRenderer(window, index, flags | SDL_RENDERER_ACCELERATED));
            if (renderer) return renderer;
            failures += std::string(failures.empty() ? "" : "; ") + name + ": " + SDL_GetError();
        }
        if (failures.empty()) failures = "SDL has no GL renderer";
        return nullptr;
    }

    /// Says once which of SDL's renderers draws, and again only when that changes.
    void logBackend(const char* name, const char* where)
    {
        static std::string told;
        std::string line
            = std::string("render device: drawing with SDL's \"") + name + "\" renderer (" + where + ")";
        if (line == told) return;
        told = line;
        logInfo(line);
    }

    SDL_Vertex midpoint(const SDL_Vertex& first, const SDL_Vertex& second)
    {
        auto mix = [](Uint8 a, Uint8 b) { return Uint8((unsigned(a) + unsigned(b) + 1) / 2); };
        SDL_Vertex middle;
        middle.position
            = { (first.position.x + second.position.x) / 2, (first.position.y + second.position.y) / 2 };
        middle.color = { mix(first.color.r, second.color.r), mix(first.color.g, second.color.g),
            mix(first.color.b, second.color.b), mix(first.color.a, second.color.a) };
        middle.tex_coord
            = { (first.tex_coord.x + second.tex_coord.x) / 2, (first.tex_coord.y + second.tex_coord.y) / 2 };
        return middle;
    }

    float squaredLength(const SDL_Vertex& first, const SDL_Vertex& second)
    {
        float dx = first.position.x - second.position.x, dy = first.position.y - second.position.y;
        return dx * dx + dy * dy;
    }

    SDL_Rect toPixelRect(const Rectangle& rectangle)
    {
        int left = int(std::lround(rectangle.left())), top = int(std::lround(rectangle.top()));
        int right = int(std::lround(rectangle.right())), bottom = int(std::lround(rectangle.bottom()));
        return { left, top, std::max(0, right - left), std::max(0, bottom - top) };
    }

    /// A read picture's alpha is whatever the target's blending left there; what was shown is opaque.
    void makeOpaque(Bitmap& picture)
    {
        // Two pixels a word: the loop of one pixel at a time cost as much as the read itself.
        auto& pixels = picture.pixels();
        const size_t pairs = pixels.size() / 2;
        auto* data = reinterpret_cast<unsigned char*>(pixels.data());
        for (size_t i = 0; i < pairs; ++i) {
            uint64_t two;
            std::memcpy(&two, data + i * 8, 8);
            two |= 0xFF000000FF000000u;
            std::memcpy(data + i * 8, &two, 8);
        }
        if (pixels.size() % 2) pixels.back() |= 0xFF000000;
    }

}

SdlRenderDevice::SdlRenderDevice(RendererPointer renderer, Offscreen offscreen, bool ownsVideo)
    : ownsVideoSystem(ownsVideo)
    , sdlWindow(std::move(offscreen.window))
    , softwareSurface(std::move(offscreen.surface))
    , sdlRenderer(std::move(renderer))
    , targetTexture(std::move(offscreen.target))
{
    SDL_RendererInfo info {};
    if (SDL_GetRendererInfo(sdlRenderer.get(), &info) == 0) {
        maxTextureWidth = info.max_texture_width;
        maxTextureHeight = info.max_texture_height;
        software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        rgbaTextures = !software && offersFormat(info, SDL_PIXELFORMAT_ABGR8888);
        desktopGl = !software && info.name && std::string(info.name) == "opengl";
    }
    // Untextured triangles take the renderer's draw blend mode; textures carry their own.
    SDL_SetRenderDrawBlendMode(sdlRenderer.get(), SDL_BLENDMODE_BLEND);
    // A window's picture is lost when it is uncovered or resized: the next frame must be drawn.
    if (!softwareSurface && !targetTexture) {
        SDL_AddEventWatch(&SdlRenderDevice::watchWindow, this);
        watching = true;
    }
}

SdlRenderDevice::~SdlRenderDevice()
{
    if (watching) SDL_DelEventWatch(&SdlRenderDevice::watchWindow, this);
    textures.clear();
    targetTexture.reset();
    sdlRenderer.reset();
    softwareSurface.reset();
    sdlWindow.reset();
    if (ownsVideoSystem) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int SdlRenderDevice::watchWindow(void* device, SDL_Event* event)
{
    auto* self = static_cast<SdlRenderDevice*>(device);
    if (event->type != SDL_WINDOWEVENT) return 0;
    SDL_Window* window = SDL_RenderGetWindow(self->sdlRenderer.get());
    if (!window || event->window.windowID != SDL_GetWindowID(window)) return 0;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
        self->exposed = true;
        break;
    default:
        break;
    }
    return 0;
}

TextureId SdlRenderDevice::createTexture(const Bitmap& bitmap, bool smoothing)
{
    if (bitmap.isEmpty()) {
        logWarning("render device: refused an empty texture");
        return NO_TEXTURE;
    }
    if ((maxTextureWidth > 0 && bitmap.width() > maxTextureWidth)
        || (maxTextureHeight > 0 && bitmap.height() > maxTextureHeight)) {
        logWarning("render device: a texture of " + std::to_string(bitmap.width()) + " x "
            + std::to_string(bitmap.height()) + " pixels exceeds the largest the device takes ("
            + std::to_string(maxTextureWidth) + " x " + std::to_string(maxTextureHeight) + ")");
        return NO_TEXTURE;
    }
    TexturePointer texture(SDL_CreateTexture(sdlRenderer.get(), SDL_PIXELFORMAT_ARGB8888,
        SDL_TEXTUREACCESS_STATIC, bitmap.width(), bitmap.height()));
    bool turned = false;
    if (texture && rgbaTextures && !keepInArgbOrder(texture.get(), bitmap)) {
        texture.reset(SDL_CreateTexture(sdlRenderer.get(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
            bitmap.width(), bitmap.height()));
        turned = true;
    } else if (texture && !rgbaTextures && !uploadPixels(texture.get(), false, bitmap)) {
        return NO_TEXTURE;
    }
    if (!texture) {
        logWarning(std::string("render device: cannot create a texture: ") + SDL_GetError());
        return NO_TEXTURE;
    }
    if (turned && !uploadPixels(texture.get(), true, bitmap)) return NO_TEXTURE;
    // The pixels are straight ARGB, so SDL's ordinary blend (source times its alpha) is the right one.
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), smoothing ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    const TextureId id { nextTexture++ };
    const AlphaRange alpha = alphaRange(bitmap);
    culling::Blocks blocks = culling::blocksOf(bitmap, alpha.opaque || alpha.transparent);
    textures.emplace(id,
        TextureEntry { std::move(texture), alpha.opaque, turned, alpha.transparent, std::move(blocks.clear),
            std::move(blocks.opaque), bitmap.width(), bitmap.height(), nullptr });
    return id;
}

bool SdlRenderDevice::updateTexture(TextureId texture, const Bitmap& bitmap)
{
    auto found = textures.find(texture);
    if (found == textures.end()) return false;
    flushHeld(); // held calls draw with the pixels as they were
    int width = 0, height = 0;
    SDL_QueryTexture(found->second.texture.get(), nullptr, nullptr, &width, &height);
    if (width != bitmap.width() || height != bitmap.height()) {
        logWarning("render device: a " + std::to_string(bitmap.width()) + " x "
            + std::to_string(bitmap.height()) + " bitmap does not fit a " + std::to_string(width) + " x "
            + std::to_string(height) + " texture");
        return false;
    }
    TextureEntry& entry = found->second;
    // A recording draws the frame before while this one is made: its texture is still being read,
    // and replacing its pixels would wait for that drawing to end. They go into a twin instead.
    if (recording && !software && !entry.spare) entry.spare = twinOf(entry.texture.get());
    if (entry.spare) {
        if (!uploadPixels(entry.spare.get(), entry.turned, bitmap)) return false;
        std::swap(entry.texture, entry.spare);
    } else if (!uploadPixels(entry.texture.get(), entry.turned, bitmap)) {
        return false;
    }
    const AlphaRange alpha = alphaRange(bitmap);
    found->second.opaque = alpha.opaque;
    found->second.transparent = alpha.transparent;
    // A texture replaced every frame is looked at block by block only for a recording, where the
    // work of a frame is its drawing; a frame loop keeps the upload as cheap as it was.
    culling::Blocks blocks = culling::blocksOf(bitmap, alpha.opaque || alpha.transparent || !recording);
    found->second.clearBlocks = std::move(blocks.clear);
    found->second.opaqueBlocks = std::move(blocks.opaque);
    return true;
}

SdlRenderDevice::TexturePointer SdlRenderDevice::twinOf(SDL_Texture* texture)
{
    Uint32 format = 0;
    int access = 0, width = 0, height = 0;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_ScaleMode scale = SDL_ScaleModeNearest;
    if (SDL_QueryTexture(texture, &format, &access, &width, &height) != 0
        || SDL_GetTextureBlendMode(texture, &blend) != 0 || SDL_GetTextureScaleMode(texture, &scale) != 0)
        return nullptr;
    TexturePointer twin(SDL_CreateTexture(sdlRenderer.get(), format, access, width, height));
    if (!twin) return nullptr; // the pixels then go into the one texture, after a wait
    SDL_SetTextureBlendMode(twin.get(), blend);
    SDL_SetTextureScaleMode(twin.get(), scale);
    return twin;
}

bool SdlRenderDevice::uploadPixels(SDL_Texture* texture, bool turned, const Bitmap& bitmap)
{
    const int width = bitmap.width(), height = bitmap.height();
    bool uploaded = true;
    if (!turned) {
        uploaded = SDL_UpdateTexture(texture, nullptr, bitmap.pixels().data(), width * 4) == 0;
    } else {
        // A band at a time, so that what the driver reads is still in the cache we wrote it to.
        const int bandRows = std::max(1, int(UPLOAD_BAND_PIXELS / size_t(width)));
        uploadBand.resize(size_t(width) * size_t(std::min(bandRows, height)));
        for (int top = 0; top < height && uploaded; top += bandRows) {
            const int rows = std::min(bandRows, height - top);
            toRgbaOrder(bitmap.pixels().data() + size_t(top) * size_t(width), uploadBand.data(),
                size_t(width) * size_t(rows));
            const SDL_Rect band { 0, top, width, rows };
            uploaded = SDL_UpdateTexture(texture, &band, uploadBand.data(), width * 4) == 0;
        }
    }
    if (!uploaded) logWarning(std::string("render device: cannot upload a texture: ") + SDL_GetError());
    return uploaded;
}

bool SdlRenderDevice::keepInArgbOrder(SDL_Texture* texture, const Bitmap& bitmap)
{
    if (!desktopGl) return false;
    using TexImage
        = void(APIENTRY*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    using GetInteger = void(APIENTRY*)(GLenum, GLint*);
    using GetLevelInteger = void(APIENTRY*)(GLenum, GLint, GLenum, GLint*);
    using PixelStore = void(APIENTRY*)(GLenum, GLint);
    using GetError = GLenum(APIENTRY*)();
    static const auto texImage = reinterpret_cast<TexImage>(SDL_GL_GetProcAddress("glTexImage2D"));
    static const auto getInteger = reinterpret_cast<GetInteger>(SDL_GL_GetProcAddress("glGetIntegerv"));
    static const auto getLevelInteger
        = reinterpret_cast<GetLevelInteger>(SDL_GL_GetProcAddress("glGetTexLevelParameteriv"));
    static const auto pixelStore = reinterpret_cast<PixelStore>(SDL_GL_GetProcAddress("glPixelStorei"));
    static const auto getError = reinterpret_cast<GetError>(SDL_GL_GetProcAddress("glGetError"));
    if (!texImage || !getInteger || !getLevelInteger || !pixelStore || !getError) return false;
    if (SDL_GL_BindTexture(texture, nullptr, nullptr) != 0) return false;
    for (int stale = 0; stale < 16 && getError() != GL_NO_ERROR; ++stale) { }
    // Only a plain 2D texture of exactly the picture's size (not one padded or of another kind).
    GLint bound = 0, width = 0, height = 0;
    getInteger(GL_TEXTURE_BINDING_2D, &bound);
    if (bound != 0) {
        getLevelInteger(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        getLevelInteger(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    }
    bool kept = false;
    if (bound != 0 && width == bitmap.width() && height == bitmap.height()) {
        // An unsized format lets the driver choose the one that matches the words as they are.
        pixelStore(GL_UNPACK_ROW_LENGTH, width);
        pixelStore(GL_UNPACK_ALIGNMENT, 4);
        texImage(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
            bitmap.pixels().data());
        kept = getError() == GL_NO_ERROR;
    }
    SDL_GL_UnbindTexture(texture);
    return kept;
}

void SdlRenderDevice::destroyTexture(TextureId texture)
{
    flushHeld();
    textures.erase(texture);
}

int SdlRenderDevice::pixelWidth() const
{
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(sdlRenderer.get(), &width, &height);
    return width;
}

int SdlRenderDevice::pixelHeight() const
{
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(sdlRenderer.get(), &width, &height);
    return height;
}

Rectangle SdlRenderDevice::viewport() const
{
    if (viewportSet) return viewRect;
    return { 0, 0, double(pixelWidth()), double(pixelHeight()) };
}

void SdlRenderDevice::setViewport(const Rectangle& pixels)
{
    viewRect = pixels;
    viewportSet = true;
}

void SdlRenderDevice::setLogicalSize(double width, double height)
{
    logicalWidth = width;
    logicalHeight = height;
}

void SdlRenderDevice::beginFrame(uint32_t clearRgb)
{
    flushHeld();
    SDL_RenderSetClipRect(sdlRenderer.get(), nullptr);
    SDL_SetRenderDrawColor(
        sdlRenderer.get(), uint8_t(clearRgb >> 16), uint8_t(clearRgb >> 8), uint8_t(clearRgb), 0xFF);
    SDL_RenderClear(sdlRenderer.get());
    logicalClip.reset();
    applyClip();
}

void SdlRenderDevice::setClipRect(const std::optional<Rectangle>& logical)
{
    logicalClip = logical;
    applyClip();
}

void SdlRenderDevice::applyClip()
{
    // The stage never draws outside its viewport; a clip narrows that further.
    Rectangle view = viewport();
    Rectangle area = view;
    if (logicalClip) {
        double scaleX = logicalWidth > 0 ? view.width / logicalWidth : 1;
        double scaleY = logicalHeight > 0 ? view.height / logicalHeight : 1;
        Rectangle mapped { view.x + logicalClip->x * scaleX, view.y + logicalClip->y * scaleY,
            logicalClip->width * scaleX, logicalClip->height * scaleY };
        area = area.intersection(mapped);
    }
    SDL_Rect rect = toPixelRect(area);
    clipPixels[0] = rect.x;
    clipPixels[1] = rect.y;
    clipPixels[2] = rect.x + rect.w;
    clipPixels[3] = rect.y + rect.h;
    // SDL reads an empty scissor as "no scissor", so an empty clip must stop drawing here instead.
    clipEmpty = rect.w <= 0 || rect.h <= 0;
    if (!clipEmpty) SDL_RenderSetClipRect(sdlRenderer.get(), &rect);
}

void SdlRenderDevice::drawTriangles(
    TextureId texture, const Vertex* vertices, int vertexCount, const int* indices, int indexCount)
{
    if (clipEmpty || vertexCount <= 0 || indexCount <= 0) return;
    const TextureEntry* entry = nullptr;
    if (texture != NO_TEXTURE) {
        auto found = textures.find(texture);
        if (found == textures.end()) return; // a disposed texture draws nothing
        entry = &found->second;
    }
    SDL_Texture* sdlTexture = entry ? entry->texture.get() : nullptr;
    Rectangle view = viewport();
    float scaleX = float(logicalWidth > 0 ? view.width / logicalWidth : 1);
    float scaleY = float(logicalHeight > 0 ? view.height / logicalHeight : 1);
    float originX = float(view.x), originY = float(view.y);

    std::vector<SDL_Vertex>& converted = vertexScratch;
    converted.resize(size_t(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        const Vertex& in = vertices[i];
        SDL_Vertex& out = converted[size_t(i)];
        out.position = { originX + in.x * scaleX, originY + in.y * scaleY };
        out.color = { toByte(in.r), toByte(in.g), toByte(in.b), toByte(in.a) };
        out.tex_coord = { in.u, in.v };
    }
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] < 0 || indices[i] >= vertexCount) {
            logWarning("render device: a triangle names a vertex that was not given");
            return;
        }
    }
    if (!software) {
        holdGeometry(texture, entry, indices, indexCount);
        return;
    }
    // The software renderer's triangles cost far more than its blits, and where two of them make an
    // upright rectangle SDL turns them into a copy of its own that ignores how the texture is turned
    // and lands up to a texel short. So upright rectangles of one colour go as our own exact blits
    // and fills, and every other triangle goes alone, in the order given, in pieces it can draw.
    auto triangle = [&](const int* three) {
        drawSoftwareTriangle(sdlTexture, converted[size_t(three[0])], converted[size_t(three[1])],
            converted[size_t(three[2])], 0);
    };
    int start = 0;
    for (; start + 6 <= indexCount; start += 6) {
        if (auto rectangle
            = shapes::asPlainRectangle(converted.data(), indices + start, sdlTexture != nullptr)) {
            drawRectangle(entry, *rectangle);
        } else {
            triangle(indices + start);
            triangle(indices + start + 3);
        }
    }
    for (; start + 3 <= indexCount; start += 3)
        triangle(indices + start);
}

void SdlRenderDevice::drawSoftwareTriangle(SDL_Texture* texture, const SDL_Vertex& first,
    const SDL_Vertex& second, const SDL_Vertex& third, int depth)
{
    const SDL_Vertex* corners[3] = { &first, &second, &third };
    float left = first.position.x, right = left, top = first.position.y, bottom = top;
    for (const SDL_Vertex* corner : corners) {
        if (!std::isfinite(corner->position.x) || !std::isfinite(corner->position.y)) return;
        left = std::min(left, corner->position.x);
        right = std::max(right, corner->position.x);
        top = std::min(top, corner->position.y);
        bottom = std::max(bottom, corner->position.y);
    }
    // Pieces that cannot show are dropped before they are cut further, so a huge triangle costs
    // about as many pieces as cover the drawing area.
    if (right < float(clipPixels[0]) || left > float(clipPixels[2]) || bottom < float(clipPixels[1])
        || top > float(clipPixels[3]))
        return;
    const float edges[3]
        = { squaredLength(first, second), squaredLength(second, third), squaredLength(third, first) };
    const int longest = edges[0] >= edges[1] && edges[0] >= edges[2] ? 0 : (edges[1] >= edges[2] ? 1 : 2);
    if (edges[longest] > SOFTWARE_TRIANGLE_EDGE * SOFTWARE_TRIANGLE_EDGE) {
        if (depth >= SOFTWARE_SPLIT_DEPTH) return;
        // Halved across its longest edge, keeping the winding.
        const SDL_Vertex& a = *corners[longest];
        const SDL_Vertex& b = *corners[(longest + 1) % 3];
        const SDL_Vertex& c = *corners[(longest + 2) % 3];
        const SDL_Vertex middle = midpoint(a, b);
        drawSoftwareTriangle(texture, a, middle, c, depth + 1);
        drawSoftwareTriangle(texture, middle, b, c, depth + 1);
        return;
    }
    const SDL_Vertex piece[3] = { first, second, third };
    if (SDL_RenderGeometry(sdlRenderer.get(), texture, piece, 3, nullptr, 0) != 0)
        logWarning(std::string("render device: cannot draw triangles: ") + SDL_GetError());
}

void SdlRenderDevice::holdGeometry(
    TextureId texture, const TextureEntry* entry, const int* indices, int indexCount)
{
    // A texture that is transparent everywhere, or corners at zero alpha, blend to what is there.
    if (entry && entry->transparent) return;
    if (std::all_of(
            vertexScratch.begin(), vertexScratch.end(), [](const SDL_Vertex& v) { return v.color.a == 0; }))
        return;
    const auto bounds = shapes::boundsOf(vertexScratch.data(), indices, indexCount);
    if (!bounds) {
        // Nothing is known of where it lands: drawn as it is, after everything before it.
        flushHeld();
        drawGeometry(entry ? entry->texture.get() : nullptr, indices, indexCount);
        return;
    }
    const culling::Box reach
        = culling::reachOf(bounds->left, bounds->top, bounds->right, bounds->bottom, clipPixels);
    if (reach[0] >= reach[2] || reach[1] >= reach[3]) return;

    if (heldCount == heldDraws.size()) heldDraws.emplace_back();
    HeldDraw& held = heldDraws[heldCount++];
    held.texture = texture;
    held.vertices.assign(vertexScratch.begin(), vertexScratch.end());
    held.indices.assign(indices, indices + indexCount);
    std::copy_n(clipPixels, 4, held.clip);
    culling::HeldArea& area = held.area;
    std::copy_n(reach.begin(), 4, area.reach);
    area.covers.clear();
    area.parts.clear();
    // The shortcuts below reckon in whole pixels; a window that shows the stage scaled has none.
    float outputScaleX = 1, outputScaleY = 1;
    SDL_RenderGetScale(sdlRenderer.get(), &outputScaleX, &outputScaleY);
    const bool wholePixels = outputScaleX == 1 && outputScaleY == 1;
    held.texelPerPixel = wholePixels && entry && indexCount == 6
        && shapes::isTexelPerPixel(
            held.vertices.data(), held.vertices.size(), held.indices.data(), entry->width, entry->height);
    area.opaqueMap.reset();
    area.opaqueBlocks = nullptr;
    if (!wholePixels) return;
    if (entry && !entry->opaqueBlocks.empty() && indexCount == 6) {
        auto rectangle = shapes::asPlainRectangle(held.vertices.data(), held.indices.data(), true);
        if (rectangle && rectangle->a == 0xFF) area.opaqueMap = texelMap(*entry, held);
        if (area.opaqueMap) {
            const culling::TexelMap& map = *area.opaqueMap;
            area.opaqueBlocks = &entry->opaqueBlocks;
            area.inner = culling::wholePixelsOf(map.left, map.top, map.right, map.bottom, clipPixels);
        }
    }
    if (entry && !entry->clearBlocks.empty() && indexCount == 6 && !visibleParts(*entry, held)) {
        --heldCount; // nothing of it shows
        return;
    }
    // Upright rectangles at full alpha, plain or of an opaque texture, paint every pixel whose
    // centre is inside them over whatever lay there.
    if (entry && !entry->opaque) return;
    shapes::addCovers(vertexScratch.data(), indices, indexCount, entry != nullptr, clipPixels, area.covers);
}

std::optional<culling::TexelMap> SdlRenderDevice::texelMap(const TextureEntry& entry, const HeldDraw& held)
{
    return shapes::texelMap(
        held.vertices.data(), held.vertices.size(), held.indices.data(), entry.width, entry.height);
}

bool SdlRenderDevice::visibleParts(const TextureEntry& entry, HeldDraw& held)
{
    auto map = texelMap(entry, held);
    return !map || culling::visibleParts(entry.clearBlocks, *map, held.area);
}

void SdlRenderDevice::flushHeld()
{
    if (heldCount == 0) return;
    for (size_t i = 0; i < heldCount; ++i) {
        HeldDraw& held = heldDraws[i];
        const auto later = heldDraws.begin() + std::ptrdiff_t(i + 1),
                   end = heldDraws.begin() + std::ptrdiff_t(heldCount);
        if (!culling::stillShows(held.area, later, end,
                [](const HeldDraw& over) -> const culling::HeldArea& { return over.area; }))
            continue;
        auto found = textures.find(held.texture);
        if (held.texture != NO_TEXTURE && found == textures.end()) continue;
        SDL_Texture* texture = held.texture == NO_TEXTURE ? nullptr : found->second.texture.get();
        auto draw = [&](const SDL_Rect& clip) {
            SDL_RenderSetClipRect(sdlRenderer.get(), &clip);
            if (SDL_RenderGeometry(sdlRenderer.get(), texture, held.vertices.data(),
                    int(held.vertices.size()), held.indices.data(), int(held.indices.size()))
                != 0)
                logWarning(std::string("render device: cannot draw triangles: ") + SDL_GetError());
        };
        SDL_ScaleMode scaleMode = SDL_ScaleModeNearest;
        const bool nearest = texture && held.texelPerPixel
            && SDL_GetTextureScaleMode(texture, &scaleMode) == 0 && scaleMode != SDL_ScaleModeNearest;
        // The filter is the texture's own state, taken by the calls queued before: those go first.
        if (nearest) {
            SDL_RenderFlush(sdlRenderer.get());
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
        }
        if (held.area.parts.empty())
            draw({ held.clip[0], held.clip[1], held.clip[2] - held.clip[0], held.clip[3] - held.clip[1] });
        // The same triangles under each box: every pixel comes out as the whole draw makes it.
        for (const auto& part : held.area.parts)
            draw({ part[0], part[1], part[2] - part[0], part[3] - part[1] });
        if (nearest) {
            SDL_RenderFlush(sdlRenderer.get());
            SDL_SetTextureScaleMode(texture, scaleMode);
        }
    }
    heldCount = 0;
    applyClip();
}

void SdlRenderDevice::drawGeometry(SDL_Texture* texture, const int* indices, int indexCount)
{
    if (SDL_RenderGeometry(
            sdlRenderer.get(), texture, vertexScratch.data(), int(vertexScratch.size()), indices, indexCount)
        != 0)
        logWarning(std::string("render device: cannot draw triangles: ") + SDL_GetError());
}

void SdlRenderDevice::drawRectangle(const TextureEntry* entry, const shapes::PlainRectangle& rectangle)
{
    const SDL_Color color { rectangle.r, rectangle.g, rectangle.b, rectangle.a };
    const SDL_Rect destination { rectangle.x, rectangle.y, rectangle.width, rectangle.height };
    // Opaque pixels at full alpha cover what lies below: a plain copy, without blending, is the same.
    if (!entry) {
        SDL_SetRenderDrawColor(sdlRenderer.get(), color.r, color.g, color.b, color.a);
        if (color.a == 0xFF) SDL_SetRenderDrawBlendMode(sdlRenderer.get(), SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(sdlRenderer.get(), &destination);
        SDL_SetRenderDrawBlendMode(sdlRenderer.get(), SDL_BLENDMODE_BLEND);
        return;
    }
    SDL_Texture* texture = entry->texture.get();
    int width = 0, height = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
    int left = int(std::lround(rectangle.u0 * width)), top = int(std::lround(rectangle.v0 * height));
    SDL_Rect source { left, top, int(std::lround(rectangle.u1 * width)) - left,
        int(std::lround(rectangle.v1 * height)) - top };
    if (source.w <= 0 || source.h <= 0) return;
    // Tint and blending are texture state that the queued copy takes with it; triangles drawn later
    // with this texture want them back as they were.
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, color.a);
    if (entry->opaque && color.a == 0xFF) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(sdlRenderer.get(), texture, &source, &destination);
    SDL_SetTextureColorMod(texture, 0xFF, 0xFF, 0xFF);
    SDL_SetTextureAlphaMod(texture, 0xFF);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
}

void SdlRenderDevice::present()
{
    flushHeld();
    // An offscreen picture stays in its surface or target; only a window shows a frame.
    if (!softwareSurface && !targetTexture) SDL_RenderPresent(sdlRenderer.get());
    // A GL target is finished here, as a swap would finish it, so that frames never pile up
    // unfinished in the driver; reading one pixel back waits for exactly that.
    if (targetTexture) {
        uint32_t pixel = 0;
        const SDL_Rect corner { 0, 0, 1, 1 };
        SDL_RenderSetClipRect(sdlRenderer.get(), nullptr);
        SDL_RenderReadPixels(sdlRenderer.get(), &corner, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        applyClip();
    }
    exposed = false;
}

void SdlRenderDevice::startDrawing()
{
    if (software) return;
    flushHeld();
    SDL_RenderFlush(sdlRenderer.get());
    // The driver draws what it holds only once told to; SDL offers no call for that alone.
    using Flush = void (*)();
    static const auto glFlush = reinterpret_cast<Flush>(SDL_GL_GetProcAddress("glFlush"));
    if (glFlush) glFlush();
}

void startDrawing(RenderDevice& device)
{
    if (auto* sdl = dynamic_cast<SdlRenderDevice*>(&device)) sdl->startDrawing();
}

void drawForRecording(RenderDevice& device)
{
    if (auto* sdl = dynamic_cast<SdlRenderDevice*>(&device)) sdl->drawForRecording();
}

Bitmap SdlRenderDevice::readPixels()
{
    flushHeld();
    int width = pixelWidth(), height = pixelHeight();
    Bitmap output(width, height);
    if (output.isEmpty()) return output;
    SDL_RenderSetClipRect(sdlRenderer.get(), nullptr);
    int status = targetTexture && desktopGl ? readTarget(output, { 0, 0, width, height })
                                            : SDL_RenderReadPixels(sdlRenderer.get(), nullptr,
                                                SDL_PIXELFORMAT_ARGB8888, output.pixels().data(), width * 4);
    applyClip();
    if (status != 0) {
        logWarning(std::string("render device: cannot read the drawn pixels: ") + SDL_GetError());
        return Bitmap(width, height, 0xFF000000);
    }
    makeOpaque(output);
    return output;
}

int SdlRenderDevice::readTarget(Bitmap& output, const SDL_Rect& area)
{
    // SDL reads a target into a buffer of its own and copies that across; the target keeps the
    // bytes in the picture's own order, so the driver can read them straight into it.
    using PixelStore = void(APIENTRY*)(GLenum, GLint);
    using ReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    static const auto pixelStore = reinterpret_cast<PixelStore>(SDL_GL_GetProcAddress("glPixelStorei"));
    static const auto readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    if (!pixelStore || !readPixels)
        return SDL_RenderReadPixels(
            sdlRenderer.get(), &area, SDL_PIXELFORMAT_ARGB8888, output.pixels().data(), area.w * 4);
    // A one-pixel read through SDL sends its queue on and makes its context current with the
    // target bound; rows of a target run top down, as the picture's do.
    uint32_t corner = 0;
    const SDL_Rect one { 0, 0, 1, 1 };
    if (int status = SDL_RenderReadPixels(sdlRenderer.get(), &one, SDL_PIXELFORMAT_ARGB8888, &corner, 4);
        status != 0)
        return status;
    pixelStore(GL_PACK_ALIGNMENT, 4);
    pixelStore(GL_PACK_ROW_LENGTH, 0);
    readPixels(area.x, area.y, area.w, area.h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, output.pixels().data());
    return 0;
}

Bitmap SdlRenderDevice::readPixelArea(const Rectangle& pixels)
{
    flushHeld();
    SDL_Rect rect = toPixelRect(pixels);
    SDL_Rect whole { 0, 0, pixelWidth(), pixelHeight() };
    SDL_Rect inside {};
    if (!SDL_IntersectRect(&rect, &whole, &inside)) return {};
    Bitmap output(inside.w, inside.h);
    SDL_RenderSetClipRect(sdlRenderer.get(), nullptr);
    int status = targetTexture && desktopGl
        ? readTarget(output, inside)
        : SDL_RenderReadPixels(
            sdlRenderer.get(), &inside, SDL_PIXELFORMAT_ARGB8888, output.pixels().data(), inside.w * 4);
    applyClip();
    if (status != 0) {
        logWarning(std::string("render device: cannot read the drawn pixels: ") + SDL_GetError());
        return Bitmap(inside.w, inside.h, 0xFF000000);
    }
    makeOpaque(output);
    return output;
}

const char* SdlRenderDevice::backendName() const
{
    SDL_RendererInfo info {};
    if (SDL_GetRendererInfo(sdlRenderer.get(), &info) != 0 || !info.name) return "unknown";
    return info.name;
}

std::unique_ptr<RenderDevice> createWindowRenderDevice(SDL_Window* window, bool vsync)
{
    if (!window) {
        logError("render device: no window to draw into");
        return nullptr;
    }
    std::string failures;
    SdlRenderDevice::RendererPointer renderer
        = createGlRenderer(window, vsync ? SDL_RENDERER_PRESENTVSYNC : 0, failures);
    if (!renderer) {
        logWarning("render device: no GL renderer for the window (" + failures + "), drawing in software");
        renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    }
    if (!renderer) {
        logError(std::string("render device: cannot create a renderer: ") + SDL_GetError());
        return nullptr;
    }
    auto device
        = std::make_unique<SdlRenderDevice>(std::move(renderer), SdlRenderDevice::Offscreen {}, false);
    logBackend(device->backendName(), "window");
    return device;
}

namespace {

    /// Holds a reference on SDL's video, started on the first of `drivers` that works when nothing
    /// started it before; false (with SDL's reason left in SDL_GetError) when it will not start.
    bool holdVideo(std::initializer_list<const char*> drivers)
    {
        if (SDL_WasInit(SDL_INIT_VIDEO)) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        for (const char* driver : drivers) {
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
            const bool held = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            if (held) return true;
        }
        return false;
    }

    /// SDL's GL renderer drawing into a render target of its own; none (and a log line) when the
    /// machine has no GL to offer.
    std::unique_ptr<RenderDevice> createGlOffscreenDevice(int width, int height)
    {
        // Without a display SDL's offscreen driver brings up EGL; a running video (a desktop window)
        // gives its own GL the same way.
        if (!holdVideo({ "offscreen" })) {
            logInfo(std::string("render device: no offscreen video (") + SDL_GetError() + ")");
            return nullptr;
        }
        // Once up, video and the GL library stay up for the life of the process: bringing EGL up
        // again costs a third of a second, and the driver unloaded at each teardown leaves its own
        // allocations unreachable, which leak checkers then report as ours.
        static bool keptUp = false;
        if (!keptUp && holdVideo({ "offscreen" })) {
            keptUp = SDL_GL_LoadLibrary(nullptr) == 0;
            if (!keptUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        SdlRenderDevice::Offscreen offscreen;
        SdlRenderDevice::RendererPointer renderer;
        std::string failures;
        // The window only carries the GL context: the picture is the render target, of its own size.
        offscreen.window.reset(
            SDL_CreateWindow("Snowtrot offscreen", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL));
        if (!offscreen.window) failures = std::string("no GL window: ") + SDL_GetError();
        if (offscreen.window)
            renderer = createGlRenderer(offscreen.window.get(), SDL_RENDERER_TARGETTEXTURE, failures);
        if (renderer) {
            offscreen.target.reset(SDL_CreateTexture(
                renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height));
            if (!offscreen.target || SDL_SetRenderTarget(renderer.get(), offscreen.target.get()) != 0) {
                failures = std::string("no render target: ") + SDL_GetError();
                offscreen.target.reset();
                renderer.reset();
            }
        }
        if (!renderer) {
            logInfo("render device: no GL renderer offscreen (" + failures + ")");
            offscreen.window.reset();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return nullptr;
        }
        auto device = std::make_unique<SdlRenderDevice>(std::move(renderer), std::move(offscreen), true);
        logBackend(device->backendName(), "offscreen");
        return device;
    }

    std::unique_ptr<RenderDevice> createSoftwareOffscreenDevice(int width, int height)
    {
        // The software renderer draws into memory and needs no driver; video is started (without a
        // display) only so that the rest of SDL behaves as it does beside a window.
        const bool ownsVideo = holdVideo({ "offscreen", "dummy" });
        if (!ownsVideo)
            logWarning(std::string("render device: SDL video did not start (") + SDL_GetError()
                + "); drawing offscreen without it");
        SdlRenderDevice::Offscreen offscreen;
        offscreen.surface.reset(
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
        SdlRenderDevice::RendererPointer renderer;
        if (offscreen.surface) renderer.reset(SDL_CreateSoftwareRenderer(offscreen.surface.get()));
        if (!renderer) {
            logError(std::string("render device: cannot create an offscreen renderer: ") + SDL_GetError());
            offscreen.surface.reset();
            if (ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return nullptr;
        }
        auto device = std::make_unique<SdlRenderDevice>(std::move(renderer), std::move(offscreen), ownsVideo);
        logBackend(device->backendName(), "offscreen");
        return device;
    }

}

std::unique_ptr<RenderDevice> createOffscreenRenderDevice(int width, int height, OffscreenRenderer choice)
{
    if (width <= 0 || height <= 0) {
        logError("render device: an offscreen picture of " + std::to_string(width) + " x "
            + std::to_string(height) + " pixels cannot be made");
        return nullptr;
    }
    if (choice == OffscreenRenderer::Gpu) {
        if (auto device = createGlOffscreenDevice(width, height)) return device;
        logWarning("render device: no GL renderer offscreen, drawing in software");
    }
    return createSoftwareOffscreenDevice(width, height);
}

}
