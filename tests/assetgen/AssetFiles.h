/*
 * Finds the built assets and reads them back, either as raw bytes or as a decoded PNG whose alpha
 * can be asked for pixel by pixel. A failed load gives an empty Picture, so it must be tested
 * before its size or alpha is read.
 */
#pragma once

#include "CairoHandles.h"

#include <cairo.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace assetgen::testing {

/// The install directory the build wrote.
inline std::filesystem::path installDir() { return SNOWTROT_TEST_ASSET_DIR; }

inline std::vector<uint8_t> readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

/// A decoded PNG; empty (null) when the file is missing or not a PNG.
struct Picture {
    assetgen::CairoSurface surface;

    explicit operator bool() const { return surface != nullptr; }
    int width() const { return cairo_image_surface_get_width(surface.get()); }
    int height() const { return cairo_image_surface_get_height(surface.get()); }
    uint8_t alpha(int x, int y) const
    {
        // Cairo leaves the top byte of an RGB24 pixel undefined, so it must not be read as alpha.
        if (cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_RGB24) return 255;
        const auto* row = cairo_image_surface_get_data(surface.get())
            + size_t(y) * cairo_image_surface_get_stride(surface.get());
        return uint8_t(reinterpret_cast<const uint32_t*>(row)[x] >> 24);
    }
};

inline Picture loadPng(const std::filesystem::path& file)
{
    Picture picture;
    assetgen::CairoSurface surface(cairo_image_surface_create_from_png(file.c_str()));
    // Fully opaque pictures are written without an alpha channel.
    const cairo_format_t format = cairo_image_surface_get_format(surface.get());
    // On failure cairo returns an error surface and no null pointer, so only the status tells.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS
        || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24))
        return picture;
    // Cairo wants a flush before the pixel data is read directly.
    cairo_surface_flush(surface.get());
    picture.surface = std::move(surface);
    return picture;
}

}
