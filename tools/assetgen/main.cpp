// Draws every packaged asset of the app into an install directory:
//   assetgen --out DIR [--threads N] [--only NAME,NAME...] [--contact DIR] [--photos DIR]
// where NAME is an asset's name or a kind: textures, sounds, samples, fonts, icons, dance, contact.
//   assetgen --builtin-source FILE
// Output is the same bytes on every run, so the build can compare and tests can check it.
#include "Art.h"
#include "Builtin.h"
#include "Canvas.h"
#include "ContactSheet.h"
#include "Files.h"
#include "Samples.h"
#include "Sounds.h"
#include "Textures.h"
#include "dance/Dance.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

struct Job {
    std::string name; // what --only matches: the asset's name,
    std::string group; // or its kind ("textures", "sounds", "samples", "fonts")
    std::function<bool()> run;
};

bool copyFont(Face face, const fs::path& to)
{
    const fs::path from = fontFile(face);
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    const fs::path partial = partialName(to);
    if (from.empty() || !fs::copy_file(from, partial, fs::copy_options::overwrite_existing, error)) {
        std::fprintf(stderr, "assetgen: cannot copy the font for %s\n", to.c_str());
        fs::remove(partial, error);
        return false;
    }
    return putInPlace(partial, to);
}

std::vector<Job> assetJobs(const fs::path& out, const std::string& photos)
{
    std::vector<Job> jobs;
    if (!photos.empty()) {
        jobs.push_back({ "photos", "samples", [out, photos] {
                            bool ok = true;
                            for (auto& [name, bytes] : realPhotoSamples(photos))
                                ok = writeWhole(out / "samples" / name, bytes) && ok;
                            return ok;
                        } });
    }
    // The big sample photo first, so the pool does not end waiting on it.
    for (const auto& recipe : sampleTable()) {
        jobs.push_back({ recipe.file, "samples",
            [&recipe, out] { return writeWhole(out / "samples" / recipe.file, makeSample(recipe)); } });
    }
    for (const auto& recipe : textureTable()) {
        for (int scale : { 1, 2 }) {
            const fs::path file = out / "textures" / (std::to_string(scale) + "x") / (recipe.name + ".png");
            jobs.push_back({ recipe.name, "textures",
                [&recipe, scale, file] { return drawTexture(recipe, scale).writePng(file); } });
        }
    }
    for (const auto& recipe : soundTable()) {
        const fs::path file = out / "audio" / (recipe.name + ".wav");
        jobs.push_back({ recipe.name, "sounds",
            [&recipe, file] { return writeWhole(file, wavBytes(recipe.synthesize())); } });
    }
    // The app's icon at the sizes desktops look for.
    for (int size : { 16, 24, 32, 48, 64, 128, 256, 512 }) {
        const fs::path file
            = out / "icons" / (std::to_string(size) + "x" + std::to_string(size)) / "snowtrot.png";
        jobs.push_back({ "icons", "icons", [size, file] {
                            Canvas canvas(64, 64, size / 64.0);
                            appIcon(canvas);
                            return canvas.writePng(file);
                        } });
    }
    // The app registers fonts by file stem: "Arial" and "Ubuntu".
    jobs.push_back({ "fonts", "fonts", [out] {
                        bool ok = true;
                        for (const char* scale : { "1x", "2x" }) {
                            ok = copyFont(Face::Sans, out / "fonts" / scale / "Arial.ttf") && ok;
                            ok = copyFont(Face::Humanist, out / "fonts" / scale / "Ubuntu.ttf") && ok;
                        }
                        return ok;
                    } });
    return jobs;
}

bool runJobs(std::vector<Job>& jobs, int threads)
{
    std::atomic<size_t> next { 0 };
    std::atomic<bool> ok { true };
    auto worker = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++)
            if (!jobs[i].run()) ok = false;
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    for (auto& thread : pool)
        thread.join();
    return ok;
}

std::set<std::string> splitNames(const std::string& list)
{
    std::set<std::string> names;
    std::string name;
    for (const char c : list + ',') {
        if (c == ',') {
            if (!name.empty()) names.insert(name);
            name.clear();
        } else {
            name += c;
        }
    }
    return names;
}

}

namespace {

int run(int argc, char** argv)
{
    std::string outText, builtinText, contactText, onlyText, photos;
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    CLI::App app { "Draws every packaged asset into DIR, or the built-in pictures into a source file.",
        "assetgen" };
    app.set_version_flag("--version", std::string("assetgen ") + SNOWTROT_VERSION);
    auto* outOption = app.add_option("--out", outText, "the install folder to draw the assets into");
    auto* builtinOption
        = app.add_option("--builtin-source", builtinText, "write the built-in pictures as a C++ source file");
    outOption->excludes(builtinOption);
    app.add_option("--threads", threads, "drawing workers")->check(CLI::Range(1, 256))->capture_default_str();
    app.add_option("--only", onlyText, "NAME,...: draw only these assets or groups");
    app.add_option("--contact", contactText, "also write contact sheets into this folder");
    app.add_option("--photos", photos, "a folder of real photographs to add to the samples");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    if (outText.empty() == builtinText.empty()) {
        std::fprintf(stderr, "assetgen: give --out DIR or --builtin-source FILE (see --help)\n");
        return 2;
    }
    const fs::path out = outText, builtinSource = builtinText, contact = contactText;
    const std::set<std::string> only = splitNames(onlyText);
    if (!loadFonts()) return 1;

    const auto started = std::chrono::steady_clock::now();
    if (!builtinSource.empty()) return writeBuiltinSource(builtinSource, threads) ? 0 : 1;

    std::vector<Job> jobs = assetJobs(out, photos);
    if (!only.empty()) {
        std::erase_if(
            jobs, [&](const Job& job) { return !only.contains(job.name) && !only.contains(job.group); });
    } else {
        // A full run replaces what an older table left behind.
        std::error_code error;
        for (const char* folder : { "textures", "audio", "fonts", "samples", "icons" })
            fs::remove_all(out / folder, error);
    }

    bool ok = true;
    // The dance draws on its own workers beside the pool; both are CPU-bound, so sharing the cores
    // costs nothing over running them one after the other.
    std::atomic<bool> danceOk { true };
    std::thread dance;
    if (only.empty() || only.contains("dance"))
        dance = std::thread([&] { danceOk = writeDance(out, threads); });
    if (!runJobs(jobs, threads)) ok = false;
    if (dance.joinable()) dance.join();
    ok = ok && danceOk;
    if (!contact.empty() && (only.empty() || only.contains("contact"))) {
        ok = writeContactSheet(out / "textures" / "1x", contact / "textures-1x.png") && ok;
        for (const auto& recipe : builtinTable())
            ok = drawBuiltin(recipe).writePng(contact / ("builtin-" + recipe.name + ".png")) && ok;
        if (fs::exists(out / "videos" / "render-hd-x1.flv")) ok = writeDanceContactSheets(out, contact) && ok;
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("assetgen: %zu files in %.1f s%s\n", jobs.size(), seconds, ok ? "" : " (with errors)");
    return ok ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    // Runtime failures travel as values; what still throws (out of memory) ends the program plainly.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "assetgen: %s\n", error.what());
        return 1;
    }
}
