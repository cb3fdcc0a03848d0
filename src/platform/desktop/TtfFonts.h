#pragma once

#include <map>
#include <memory>
#include <platform/Fonts.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct _TTF_Font;

namespace platform {

/// Fonts on SDL2_ttf: one open face per (name, pixel size), kept for reuse; text rasterised with
/// anti-aliasing into straight-ARGB bitmaps. An unknown name draws with DejaVu Sans (or, where that
/// is missing, the first registered font). Used on the desktop and in tests alike.
class TtfFonts : public Fonts {
public:
    TtfFonts();
    ~TtfFonts() override;
    TtfFonts(const TtfFonts&) = delete;
    TtfFonts& operator=(const TtfFonts&) = delete;

    bool registerFont(const std::string& name, const std::string& path) override;
    bool hasFont(const std::string& name) const override { return paths.contains(name); }
    TextMetrics measure(const std::string& font, double pixelSize, const std::string& text) const override;
    Bitmap render(const std::string& font, double pixelSize, uint32_t argb, const std::string& text,
        int width, int height, TextAlign align) override;

    /// The file an unknown font name falls back to; empty when there is none.
    std::string fallbackPath() const;

private:
    struct FaceDeleter {
        void operator()(_TTF_Font* face) const;
    };
    /// The face for a name at a pixel size, opened on first use; none when no file can be found.
    _TTF_Font* face(const std::string& name, int pixelSize) const;
    std::string pathFor(const std::string& name) const;

    bool started = false;
    std::map<std::string, std::string> paths;
    std::vector<std::string> order; // registration order, for the fallback
    mutable std::map<std::pair<std::string, int>, std::unique_ptr<_TTF_Font, FaceDeleter>> faces;
    mutable std::set<std::string> reportedUnknown;
};

}
