#include "Builtin.h"

#include "Files.h"
#include "FullFrame.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace assetgen {

const std::vector<BuiltinSpec>& builtinTable()
{
    // The launch picture matches the background texture's pixel sizes; the candy bar keeps the
    // 492 : 60 aspect and has more pixels than the 288-unit bar shows.
    static const std::vector<BuiltinSpec> table = {
        { "Background1x", 700, 500, 1, drawLaunchPicture },
        { "Background2x", 700, 500, 2, drawLaunchPicture },
        { "CandyBarAtlas1x", 328, 40, 1, drawCandyBarAtlas },
        { "CandyBarAtlas2x", 328, 40, 2, drawCandyBarAtlas },
    };
    return table;
}

Canvas drawBuiltin(const BuiltinSpec& recipe)
{
    Canvas canvas(recipe.width, recipe.height, recipe.scale);
    cairo_save(canvas.cr());
    recipe.draw(canvas);
    cairo_restore(canvas.cr());
    return canvas;
}

bool writeBuiltinSource(const std::filesystem::path& file, int threads)
{
    const auto& table = builtinTable();
    std::vector<std::vector<uint8_t>> pictures(table.size());
    std::vector<std::thread> workers;
    for (size_t i = 0; i < table.size(); ++i) {
        auto work = [&, i] { pictures[i] = drawBuiltin(table[i]).png(); };
        if (threads > 1)
            workers.emplace_back(work);
        else
            work();
    }
    for (auto& worker : workers)
        worker.join();

    std::ostringstream out;
    out << "// Drawn by assetgen; do not edit.\n#include \"snowtrot/BuiltinPictures.h\"\n\nnamespace "
           "snowtrot {\n\n"
           "namespace {\n";
    for (size_t i = 0; i < table.size(); ++i) {
        out << "    const uint8_t picture" << i << "[" << pictures[i].size() << "] = {";
        char number[8];
        for (size_t k = 0; k < pictures[i].size(); ++k) {
            if (k % 24 == 0) out << "\n        ";
            std::snprintf(number, sizeof number, "%u,", unsigned(pictures[i][k]));
            out << number;
        }
        out << "\n    };\n";
    }
    out << "}\n\nstd::span<const uint8_t> builtinPicture(std::string_view name)\n{\n";
    for (size_t i = 0; i < table.size(); ++i)
        out << "    if (name == \"" << table[i].name << "\") return picture" << i << ";\n";
    out << "    return {};\n}\n\n}\n";
    const std::string text = out.str();

    std::ifstream existing(file, std::ios::binary);
    if (existing) {
        std::ostringstream old;
        old << existing.rdbuf();
        if (old.str() == text) return true;
    }
    return writeWhole(file, text);
}

}
