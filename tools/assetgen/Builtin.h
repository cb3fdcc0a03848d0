#pragma once

#include "Canvas.h"

#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

/// A picture compiled into the app: drawn at a design size and an asset scale.
struct BuiltinSpec {
    std::string name;
    double width, height;
    int scale;
    void (*draw)(Canvas&);
};
const std::vector<BuiltinSpec>& builtinTable();

Canvas drawBuiltin(const BuiltinSpec& recipe);

/// Writes the C++ source that holds every built-in picture as PNG bytes and defines
/// snowtrot::builtinPicture. The file is left untouched when its text would not change, so the
/// app is not rebuilt for nothing. False with the reason on stderr when it cannot be written.
bool writeBuiltinSource(const std::filesystem::path& file, int threads);

}
