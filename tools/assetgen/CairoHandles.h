#pragma once

#include <cairo.h>
#include <memory>

namespace assetgen {

// Owning handles for cairo objects: each is released when its handle goes, on every path out.
namespace detail {
    struct CairoDeleter {
        void operator()(cairo_t* cr) const { cairo_destroy(cr); }
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
        void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
        void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
        void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
    };
}

using CairoContext = std::unique_ptr<cairo_t, detail::CairoDeleter>;
using CairoSurface = std::unique_ptr<cairo_surface_t, detail::CairoDeleter>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, detail::CairoDeleter>;
using CairoPath = std::unique_ptr<cairo_path_t, detail::CairoDeleter>;
using CairoFontOptions = std::unique_ptr<cairo_font_options_t, detail::CairoDeleter>;

/// A context drawing on `surface` (which it keeps alive while it draws).
inline CairoContext makeContext(cairo_surface_t* surface) { return CairoContext(cairo_create(surface)); }

}
