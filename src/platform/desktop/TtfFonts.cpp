/*
 * Turns text into sizes and ARGB bitmaps through SDL_ttf. Measuring and rendering both round the
 * size to whole pixels, resolve the font name to a file path and take an open face from a cache
 * keyed by that path and size. Both split the text the same way and add up the same line heights,
 * so measured and drawn heights agree. The const methods still change the mutable face cache and
 * the set of reported names without a lock, so calls on one object must not overlap between
 * threads.
 */
#include "TtfFonts.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <platform/Log.h>
#include <string_view>

namespace platform {

namespace {

    constexpr const char* DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    constexpr int MAX_PIXEL_SIZE = 1000;
    constexpr int64_t MAX_TEXT_PIXELS = 16384LL * 16384LL;
    // Open faces are cheap to keep but shrink-to-fit walks through many sizes; past this many the
    // cache starts over.
    constexpr size_t MAX_OPEN_FACES = 96;

    int toPixelSize(double pixelSize)
    {
        // NaN and infinity cannot be rounded, so they become the smallest size. Other sizes are
        // rounded and then clamped: 12.5 gives 13, 0.2 gives 1 and 5000 gives 1000.
        if (!std::isfinite(pixelSize)) return 1;
        return std::clamp(int(std::lround(pixelSize)), 1, MAX_PIXEL_SIZE);
    }

    std::vector<std::string> splitLines(const std::string& text)
    {
        // The result holds at least one line, so callers may subtract one from its size. An empty
        // text gives one empty line, and a trailing newline adds an empty last line that counts
        // towards the height.
        std::vector<std::string> lines;
        size_t start = 0;
        while (true) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return lines;
    }

    int lineWidth(TTF_Font* face, const std::string& line)
    {
        if (line.empty()) return 0;
        int width = 0, height = 0;
        if (TTF_SizeUTF8(face, line.c_str(), &width, &height) != 0) return 0;
        return width;
    }

}

void TtfFonts::FaceDeleter::operator()(_TTF_Font* face) const { TTF_CloseFont(face); }

TtfFonts::TtfFonts()
{
    started = TTF_Init() == 0;
    if (!started) logError(std::string("cannot start the font renderer: ") + TTF_GetError());
}

TtfFonts::~TtfFonts()
{
    // Faces must be closed while the library is still running, and the member itself is destroyed
    // only after this body, so the cache is emptied before TTF_Quit.
    faces.clear();
    if (started) TTF_Quit();
}

bool TtfFonts::registerFont(const std::string& name, const std::string& path)
{
    if (!started) return false;
    // The probe only proves that the file loads. A failure returns before `paths` is touched, so
    // an earlier registration of the name survives.
    TTF_Font* probe = TTF_OpenFont(path.c_str(), 12);
    if (!probe) {
        logWarning("font \"" + name + "\" not registered: " + path + ": " + TTF_GetError());
        return false;
    }
    TTF_CloseFont(probe);
    // A name registered again gets the new path but keeps its place in the order, so the fallback
    // font does not move.
    if (!paths.contains(name)) order.push_back(name);
    paths[name] = path;
    return true;
}

std::string TtfFonts::fallbackPath() const
{
    std::error_code error;
    if (std::filesystem::is_regular_file(DEJAVU_SANS, error)) return DEJAVU_SANS;
    if (!order.empty()) return paths.at(order.front());
    return {};
}

std::string TtfFonts::pathFor(const std::string& name) const
{
    auto found = paths.find(name);
    if (found != paths.end()) return found->second;
    // The insert succeeds only for a name not seen before, so each unknown name is logged once
    // however often it is drawn.
    if (reportedUnknown.insert(name).second)
        logInfo("font \"" + name + "\" is not registered; drawing with the default face");
    return fallbackPath();
}

_TTF_Font* TtfFonts::face(const std::string& name, int pixelSize) const
{
    if (!started) return nullptr;
    std::string path = pathFor(name);
    if (path.empty()) return nullptr;
    // Keyed by path, so names that resolve to the same file share a face.
    auto key = std::make_pair(path, pixelSize);
    auto found = faces.find(key);
    if (found != faces.end()) return found->second.get();
    TTF_Font* opened = TTF_OpenFont(path.c_str(), pixelSize);
    if (!opened) {
        logWarning("cannot open font " + path + ": " + TTF_GetError());
        return nullptr;
    }
    // This closes the faces handed out earlier, so a returned pointer holds only until a later
    // call opens another face. The new one is not stored yet and survives.
    if (faces.size() >= MAX_OPEN_FACES) faces.clear();
    faces[key].reset(opened);
    return opened;
}

TextMetrics TtfFonts::measure(const std::string& font, double pixelSize, const std::string& text) const
{
    TTF_Font* face = this->face(font, toPixelSize(pixelSize));
    if (!face) return {};
    auto lines = splitLines(text);
    TextMetrics metrics;
    for (auto& line : lines)
        metrics.width = std::max(metrics.width, double(lineWidth(face, line)));
    // The first line counts its full height and each further one a line skip: height 20, skip 22
    // and three lines give 64.
    metrics.height = double(TTF_FontHeight(face)) + double(lines.size() - 1) * TTF_FontLineSkip(face);
    return metrics;
}

Bitmap TtfFonts::render(const std::string& font, double pixelSize, uint32_t argb, const std::string& text,
    int width, int height, TextAlign align)
{
    if (width <= 0 || height <= 0) return {};
    if (int64_t(width) * height > MAX_TEXT_PIXELS) {
        logWarning("text bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " refused");
        return {};
    }
    Bitmap bitmap(width, height);
    TTF_Font* face = this->face(font, toPixelSize(pixelSize));
    if (!face || text.empty()) return bitmap;

    auto lines = splitLines(text);
    const int lineSkip = TTF_FontLineSkip(face);
    const int textHeight = TTF_FontHeight(face) + int(lines.size() - 1) * lineSkip;
    // Text taller than the bitmap gets a negative top and is cut at both ends: height 51 and text
    // height 64 give -7.
    const int top = int(std::floor((height - textHeight) / 2.0));
    const uint32_t rgb = argb & 0x00FFFFFF;
    const uint32_t alpha = argb >> 24;
    auto& pixels = bitmap.pixels();

    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        if (line.empty()) continue;
        // White glyphs: only their coverage is used, the colour comes from `argb`.
        SDL_Surface* rendered = TTF_RenderUTF8_Blended(face, line.c_str(), SDL_Color { 255, 255, 255, 255 });
        if (!rendered) {
            logWarning(std::string("cannot draw text: ") + TTF_GetError());
            continue;
        }
        SDL_Surface* glyphs = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
        if (!glyphs) continue;
        const int left = align == TextAlign::Left ? 0
            : align == TextAlign::Right           ? width - glyphs->w
                                                  : int(std::floor((width - glyphs->w) / 2.0));
        const int lineTop = top + int(index) * lineSkip;
        for (int y = 0; y < glyphs->h; ++y) {
            int targetY = lineTop + y;
            if (targetY < 0 || targetY >= height) continue;
            auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(glyphs->pixels) + ptrdiff_t(y) * glyphs->pitch);
            for (int x = 0; x < glyphs->w; ++x) {
                int targetX = left + x;
                if (targetX < 0 || targetX >= width) continue;
                // Scales glyph coverage by the colour's own alpha: 128 of 255 at alpha 128 gives
                // 64.
                uint32_t coverage = (row[x] >> 24) * alpha / 255;
                uint32_t& target = pixels[size_t(targetY) * width + targetX];
                // Lines may touch where descenders meet ascenders; the denser ink wins.
                if (coverage > (target >> 24)) target = (coverage << 24) | rgb;
            }
        }
        SDL_FreeSurface(glyphs);
    }
    return bitmap;
}

}
