#include "SdlRenderDevice.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <platform/Log.h>
#include <platform/OffscreenRenderDevice.h>
#include <string>
#include <vector>

namespace platform {

void SdlRenderDevice::SdlDeleter::operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
void SdlRenderDevice::SdlDeleter::operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
void SdlRenderDevice::SdlDeleter::operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }

namespace {

    bool isOpaque(const Bitmap& bitmap)
    {
        return std::all_of(bitmap.pixels().begin(), bitmap.pixels().end(),
            [](uint32_t pixel) { return pixel >= 0xFF000000; });
    }

    uint8_t toByte(float channel) { return uint8_t(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)); }

    constexpr float CORNER_TOLERANCE = 0.01f; // pixels

    bool sameColor(const SDL_Color& first, const SDL_Color& second)
    {
        return first.r == second.r && first.g == second.g && first.b == second.b && first.a == second.a;
    }

    SDL_Rect toPixelRect(const Rectangle& rectangle)
    {
        int left = int(std::lround(rectangle.left())), top = int(std::lround(rectangle.top()));
        int right = int(std::lround(rectangle.right())), bottom = int(std::lround(rectangle.bottom()));
        return { left, top, std::max(0, right - left), std::max(0, bottom - top) };
    }

}

struct SdlRenderDevice::PlainRectangle {
    SDL_Rect destination {};
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    SDL_Color color {};
};

/// Two triangles (six indices) that make an upright rectangle of one colour whose texture runs
/// along the axes, unflipped; none for anything else.
std::optional<SdlRenderDevice::PlainRectangle> SdlRenderDevice::asPlainRectangle(
    const SDL_Vertex* vertices, const int* six, bool textured)
{
    int ids[4];
    int count = 0;
    for (int k = 0; k < 6; ++k) {
        if (std::find(ids, ids + count, six[k]) != ids + count) continue;
        if (count == 4) return std::nullopt;
        ids[count++] = six[k];
    }
    if (count != 4) return std::nullopt;
    float left = vertices[ids[0]].position.x, right = left;
    float top = vertices[ids[0]].position.y, bottom = top;
    for (int id : ids) {
        left = std::min(left, vertices[id].position.x);
        right = std::max(right, vertices[id].position.x);
        top = std::min(top, vertices[id].position.y);
        bottom = std::max(bottom, vertices[id].position.y);
    }
    if (right - left <= CORNER_TOLERANCE || bottom - top <= CORNER_TOLERANCE) return std::nullopt;
    // Corners by slot: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    const SDL_Vertex* corners[4] = {};
    int slotOf[4] = {};
    for (int i = 0; i < 4; ++i) {
        const SDL_Vertex& vertex = vertices[ids[i]];
        bool atLeft = std::fabs(vertex.position.x - left) <= CORNER_TOLERANCE;
        bool atRight = std::fabs(vertex.position.x - right) <= CORNER_TOLERANCE;
        bool atTop = std::fabs(vertex.position.y - top) <= CORNER_TOLERANCE;
        bool atBottom = std::fabs(vertex.position.y - bottom) <= CORNER_TOLERANCE;
        if (atLeft == atRight || atTop == atBottom) return std::nullopt;
        int slot = (atRight ? 1 : 0) + (atBottom ? 2 : 0);
        if (corners[slot]) return std::nullopt;
        corners[slot] = &vertex;
        slotOf[i] = slot;
    }
    // Each triangle leaves out one corner; together they cover the rectangle only when those are opposite.
    auto missingCorner = [&](const int* triangle) {
        int seen = 0;
        for (int k = 0; k < 3; ++k)
            seen |= 1 << slotOf[std::find(ids, ids + 4, triangle[k]) - ids];
        for (int slot = 0; slot < 4; ++slot)
            if (!(seen & (1 << slot))) return slot;
        return -1;
    };
    int firstMissing = missingCorner(six), secondMissing = missingCorner(six + 3);
    if (firstMissing < 0 || secondMissing < 0 || (firstMissing ^ secondMissing) != 3) return std::nullopt;
    for (int slot = 1; slot < 4; ++slot)
        if (!sameColor(corners[slot]->color, corners[0]->color)) return std::nullopt;

    PlainRectangle rectangle;
    int pixelLeft = int(std::lround(left)), pixelTop = int(std::lround(top));
    rectangle.destination
        = { pixelLeft, pixelTop, int(std::lround(right)) - pixelLeft, int(std::lround(bottom)) - pixelTop };
    rectangle.color = corners[0]->color;
    if (rectangle.destination.w <= 0 || rectangle.destination.h <= 0) return std::nullopt;
    if (textured) {
        constexpr float UV_TOLERANCE = 1e-5f;
        rectangle.u0 = corners[0]->tex_coord.x;
        rectangle.v0 = corners[0]->tex_coord.y;
        rectangle.u1 = corners[3]->tex_coord.x;
        rectangle.v1 = corners[3]->tex_coord.y;
        if (std::fabs(corners[2]->tex_coord.x - rectangle.u0) > UV_TOLERANCE
            || std::fabs(corners[1]->tex_coord.x - rectangle.u1) > UV_TOLERANCE
            || std::fabs(corners[1]->tex_coord.y - rectangle.v0) > UV_TOLERANCE
            || std::fabs(corners[2]->tex_coord.y - rectangle.v1) > UV_TOLERANCE)
            return std::nullopt;
        if (rectangle.u1 <= rectangle.u0 || rectangle.v1 <= rectangle.v0 || rectangle.u0 < 0
            || rectangle.v0 < 0 || rectangle.u1 > 1 + UV_TOLERANCE || rectangle.v1 > 1 + UV_TOLERANCE)
            return std::nullopt;
    }
    return rectangle;
}

SdlRenderDevice::SdlRenderDevice(RendererPointer renderer, SurfacePointer surface, bool ownsVideo)
    : m_ownsVideo(ownsVideo)
    , m_surface(std::move(surface))
    , m_renderer(std::move(renderer))
{
    SDL_RendererInfo info {};
    if (SDL_GetRendererInfo(m_renderer.get(), &info) == 0) {
        m_maxTextureWidth = info.max_texture_width;
        m_maxTextureHeight = info.max_texture_height;
        m_software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    // Untextured triangles take the renderer's draw blend mode; textures carry their own.
    SDL_SetRenderDrawBlendMode(m_renderer.get(), SDL_BLENDMODE_BLEND);
}

SdlRenderDevice::~SdlRenderDevice()
{
    m_textures.clear();
    m_renderer.reset();
    m_surface.reset();
    if (m_ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TextureId SdlRenderDevice::createTexture(const Bitmap& bitmap, bool smoothing)
{
    if (bitmap.isEmpty()) {
        logWarning("render device: refused an empty texture");
        return NO_TEXTURE;
    }
    if ((m_maxTextureWidth > 0 && bitmap.width() > m_maxTextureWidth)
        || (m_maxTextureHeight > 0 && bitmap.height() > m_maxTextureHeight)) {
        logWarning("render device: a texture of " + std::to_string(bitmap.width()) + " x "
            + std::to_string(bitmap.height()) + " pixels exceeds the largest the device takes ("
            + std::to_string(m_maxTextureWidth) + " x " + std::to_string(m_maxTextureHeight) + ")");
        return NO_TEXTURE;
    }
    TexturePointer texture(SDL_CreateTexture(m_renderer.get(), SDL_PIXELFORMAT_ARGB8888,
        SDL_TEXTUREACCESS_STATIC, bitmap.width(), bitmap.height()));
    if (!texture) {
        logWarning(std::string("render device: cannot create a texture: ") + SDL_GetError());
        return NO_TEXTURE;
    }
    if (SDL_UpdateTexture(texture.get(), nullptr, bitmap.pixels().data(), bitmap.width() * 4) != 0) {
        logWarning(std::string("render device: cannot upload a texture: ") + SDL_GetError());
        return NO_TEXTURE;
    }
    // The pixels are straight ARGB, so SDL's ordinary blend (source times its alpha) is the right one.
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), smoothing ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    TextureId id = m_nextTexture++;
    m_textures.emplace(id, TextureEntry { std::move(texture), isOpaque(bitmap) });
    return id;
}

bool SdlRenderDevice::updateTexture(TextureId texture, const Bitmap& bitmap)
{
    auto found = m_textures.find(texture);
    if (found == m_textures.end()) return false;
    int width = 0, height = 0;
    SDL_QueryTexture(found->second.texture.get(), nullptr, nullptr, &width, &height);
    if (width != bitmap.width() || height != bitmap.height()) {
        logWarning("render device: a " + std::to_string(bitmap.width()) + " x "
            + std::to_string(bitmap.height()) + " bitmap does not fit a " + std::to_string(width) + " x "
            + std::to_string(height) + " texture");
        return false;
    }
    if (SDL_UpdateTexture(found->second.texture.get(), nullptr, bitmap.pixels().data(), width * 4) != 0) {
        logWarning(std::string("render device: cannot upload a texture: ") + SDL_GetError());
        return false;
    }
    found->second.opaque = isOpaque(bitmap);
    return true;
}

void SdlRenderDevice::destroyTexture(TextureId texture) { m_textures.erase(texture); }

int SdlRenderDevice::pixelWidth() const
{
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(m_renderer.get(), &width, &height);
    return width;
}

int SdlRenderDevice::pixelHeight() const
{
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(m_renderer.get(), &width, &height);
    return height;
}

Rectangle SdlRenderDevice::viewport() const
{
    if (m_viewportSet) return m_viewport;
    return { 0, 0, double(pixelWidth()), double(pixelHeight()) };
}

void SdlRenderDevice::setViewport(const Rectangle& pixels)
{
    m_viewport = pixels;
    m_viewportSet = true;
}

void SdlRenderDevice::setLogicalSize(double width, double height)
{
    m_logicalWidth = width;
    m_logicalHeight = height;
}

void SdlRenderDevice::beginFrame(uint32_t clearRgb)
{
    SDL_RenderSetClipRect(m_renderer.get(), nullptr);
    SDL_SetRenderDrawColor(
        m_renderer.get(), uint8_t(clearRgb >> 16), uint8_t(clearRgb >> 8), uint8_t(clearRgb), 0xFF);
    SDL_RenderClear(m_renderer.get());
    m_logicalClip.reset();
    applyClip();
}

void SdlRenderDevice::setClipRect(const std::optional<Rectangle>& logical)
{
    m_logicalClip = logical;
    applyClip();
}

void SdlRenderDevice::applyClip()
{
    // The stage never draws outside its viewport; a clip narrows that further.
    Rectangle view = viewport();
    Rectangle area = view;
    if (m_logicalClip) {
        double scaleX = m_logicalWidth > 0 ? view.width / m_logicalWidth : 1;
        double scaleY = m_logicalHeight > 0 ? view.height / m_logicalHeight : 1;
        Rectangle mapped { view.x + m_logicalClip->x * scaleX, view.y + m_logicalClip->y * scaleY,
            m_logicalClip->width * scaleX, m_logicalClip->height * scaleY };
        area = area.intersection(mapped);
    }
    SDL_Rect rect = toPixelRect(area);
    // SDL reads an empty scissor as "no scissor", so an empty clip must stop drawing here instead.
    m_clipEmpty = rect.w <= 0 || rect.h <= 0;
    if (!m_clipEmpty) SDL_RenderSetClipRect(m_renderer.get(), &rect);
}

void SdlRenderDevice::drawTriangles(
    TextureId texture, const Vertex* vertices, int vertexCount, const int* indices, int indexCount)
{
    if (m_clipEmpty || vertexCount <= 0 || indexCount <= 0) return;
    const TextureEntry* entry = nullptr;
    if (texture != NO_TEXTURE) {
        auto found = m_textures.find(texture);
        if (found == m_textures.end()) return; // a disposed texture draws nothing
        entry = &found->second;
    }
    SDL_Texture* sdlTexture = entry ? entry->texture.get() : nullptr;
    Rectangle view = viewport();
    float scaleX = float(m_logicalWidth > 0 ? view.width / m_logicalWidth : 1);
    float scaleY = float(m_logicalHeight > 0 ? view.height / m_logicalHeight : 1);
    float originX = float(view.x), originY = float(view.y);

    std::vector<SDL_Vertex>& converted = m_converted;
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
    if (!m_software) {
        drawGeometry(sdlTexture, indices, indexCount);
        return;
    }
    // The software renderer's triangles cost far more than its blits, and where two of them make an
    // upright rectangle SDL turns them into a copy of its own that ignores how the texture is turned
    // and lands up to a texel short. So upright rectangles of one colour go as our own exact blits
    // and fills, and every other triangle goes alone, in the order given.
    int start = 0;
    for (; start + 6 <= indexCount; start += 6) {
        if (auto rectangle = asPlainRectangle(converted.data(), indices + start, sdlTexture != nullptr)) {
            drawRectangle(entry, *rectangle);
        } else {
            drawGeometry(sdlTexture, indices + start, 3);
            drawGeometry(sdlTexture, indices + start + 3, 3);
        }
    }
    for (; start + 3 <= indexCount; start += 3)
        drawGeometry(sdlTexture, indices + start, 3);
}

void SdlRenderDevice::drawGeometry(SDL_Texture* texture, const int* indices, int indexCount)
{
    if (SDL_RenderGeometry(
            m_renderer.get(), texture, m_converted.data(), int(m_converted.size()), indices, indexCount)
        != 0)
        logWarning(std::string("render device: cannot draw triangles: ") + SDL_GetError());
}

void SdlRenderDevice::drawRectangle(const TextureEntry* entry, const PlainRectangle& rectangle)
{
    const SDL_Color& color = rectangle.color;
    // Opaque pixels at full alpha cover what lies below: a plain copy, without blending, is the same.
    if (!entry) {
        SDL_SetRenderDrawColor(m_renderer.get(), color.r, color.g, color.b, color.a);
        if (color.a == 0xFF) SDL_SetRenderDrawBlendMode(m_renderer.get(), SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(m_renderer.get(), &rectangle.destination);
        SDL_SetRenderDrawBlendMode(m_renderer.get(), SDL_BLENDMODE_BLEND);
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
    SDL_RenderCopy(m_renderer.get(), texture, &source, &rectangle.destination);
    SDL_SetTextureColorMod(texture, 0xFF, 0xFF, 0xFF);
    SDL_SetTextureAlphaMod(texture, 0xFF);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
}

void SdlRenderDevice::present()
{
    if (!m_surface) SDL_RenderPresent(m_renderer.get());
}

Bitmap SdlRenderDevice::readPixels()
{
    int width = pixelWidth(), height = pixelHeight();
    Bitmap output(width, height);
    if (output.isEmpty()) return output;
    SDL_RenderSetClipRect(m_renderer.get(), nullptr);
    int status = SDL_RenderReadPixels(
        m_renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, output.pixels().data(), width * 4);
    applyClip();
    if (status != 0) {
        logWarning(std::string("render device: cannot read the drawn pixels: ") + SDL_GetError());
        return Bitmap(width, height, 0xFF000000);
    }
    for (auto& pixel : output.pixels())
        pixel |= 0xFF000000;
    return output;
}

const char* SdlRenderDevice::backendName() const
{
    SDL_RendererInfo info {};
    if (SDL_GetRendererInfo(m_renderer.get(), &info) != 0 || !info.name) return "unknown";
    return info.name;
}

std::unique_ptr<RenderDevice> createWindowRenderDevice(SDL_Window* window, bool vsync)
{
    if (!window) {
        logError("render device: no window to draw into");
        return nullptr;
    }
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    SdlRenderDevice::RendererPointer renderer(SDL_CreateRenderer(window, -1, flags));
    if (!renderer) {
        logWarning(
            std::string("render device: no GPU renderer (") + SDL_GetError() + "), drawing in software");
        renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    }
    if (!renderer) {
        logError(std::string("render device: cannot create a renderer: ") + SDL_GetError());
        return nullptr;
    }
    return std::make_unique<SdlRenderDevice>(std::move(renderer), nullptr, false);
}

std::unique_ptr<RenderDevice> createOffscreenRenderDevice(int width, int height)
{
    if (width <= 0 || height <= 0) {
        logError("render device: an offscreen picture of " + std::to_string(width) + " x "
            + std::to_string(height) + " pixels cannot be made");
        return nullptr;
    }
    // Headless runs have no display: start SDL's video on the dummy driver unless something already
    // started it. The software renderer itself draws into memory and needs no driver.
    bool ownsVideo = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        ownsVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (!ownsVideo)
            logWarning(std::string("render device: SDL video did not start (") + SDL_GetError()
                + "); drawing offscreen without it");
    }
    SdlRenderDevice::SurfacePointer surface(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    SdlRenderDevice::RendererPointer renderer;
    if (surface) renderer.reset(SDL_CreateSoftwareRenderer(surface.get()));
    if (!renderer) {
        logError(std::string("render device: cannot create an offscreen renderer: ") + SDL_GetError());
        if (ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::make_unique<SdlRenderDevice>(std::move(renderer), std::move(surface), ownsVideo);
}

}
