#include "AssetManager.h"

#include "Renderer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <platform/Audio.h>
#include <platform/Codecs.h>
#include <platform/Fonts.h>
#include <platform/Frame.h>
#include <platform/Json.h>
#include <platform/Log.h>
#include <platform/UiQueue.h>

namespace scene {

namespace fs = std::filesystem;

/// The per-frame slice on the global scheduler. It holds the manager by a plain pointer that the
/// manager clears when it goes away first.
class AssetLoader : public Animatable {
public:
    explicit AssetLoader(AssetManager* owner)
        : manager(owner)
    {
    }
    void advanceTime(double) override
    {
        if (!manager) return;
        if (manager->isLoading())
            manager->loadReady();
        else
            manager->makeWaitingTextures(AssetManager::IDLE_TEXTURE_BUDGET);
    }
    bool isComplete() const override { return !manager || !manager->hasFrameWork(); }

    AssetManager* manager;
};

namespace {

    std::string lowercase(std::string text)
    {
        std::transform(
            text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    }

    platform::ImageFormat pictureFormat(const std::string& path)
    {
        const std::string extension = lowercase(fs::path(path).extension().string());
        if (extension == ".png") return platform::ImageFormat::Png;
        if (extension == ".jpg" || extension == ".jpeg") return platform::ImageFormat::Jpeg;
        return platform::ImageFormat::Unknown;
    }

    // Packaged pictures: their chunk checksums catch any damaged byte of the file, so the stream's
    // checksum of the unpacked pixels is skipped.
    constexpr auto PACKAGED_PNG_CHECKS = platform::PngChecks::ChunkChecksums;

}

AssetManager::AssetManager(double scaleFactor)
    : assetScale(scaleFactor > 0 ? scaleFactor : 1)
{
}

AssetManager::~AssetManager()
{
    if (AssetLoader* loader = activeLoader.get()) {
        loader->manager = nullptr;
        if (Renderer* renderer = Renderer::current()) renderer->scheduler().remove(loader);
    }
}

void AssetManager::enqueue(const std::string& folder)
{
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        platform::logWarning("assets: folder \"" + folder + "\" not found; nothing queued from it");
        return;
    }
    std::vector<QueuedFile> files;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        QueuedFile file;
        file.path = it->path().string();
        std::error_code sizeError;
        const auto size = it->file_size(sizeError);
        file.bytes = sizeError ? 0 : size_t(size);
        file.picture = pictureFormat(file.path) != platform::ImageFormat::Unknown;
        files.push_back(std::move(file));
    }
    if (error)
        platform::logWarning(
            "assets: folder \"" + folder + "\" could not be listed completely: " + error.message());
    // A stable order keeps loading (and which of two same-named files wins) the same on every run.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    for (auto& file : files)
        queue.push_back(std::move(file));
    queuedTotal += files.size();
    decodeAhead();
}

void AssetManager::setDecodeThreads(int threads)
{
    // Pictures already on their way stay with the workers that have them.
    decodeThreads = threads;
}

void AssetManager::decodeAhead()
{
    if (decodeThreads == 0) return;
    for (auto& file : queue) {
        // Pictures start in queue order, so the next one is always on its way, however large.
        const int workers = decoder ? decoder->threadCount() : platform::PictureDecoder::defaultThreadCount();
        if (decodingBytes >= DECODE_AHEAD_BYTES && decodingFiles >= 2 * workers) break;
        if (!file.picture || file.decoded) continue;
        if (!decoder) decoder = std::make_unique<platform::PictureDecoder>(decodeThreads);
        file.decoded = decoder->decodeFile(file.path, pictureFormat(file.path), PACKAGED_PNG_CHECKS);
        decodingBytes += file.bytes;
        ++decodingFiles;
    }
}

std::future<platform::DecodedFile> AssetManager::decodeFirst(
    std::function<platform::Result<platform::Bitmap>()> work)
{
    if (decodeThreads == 0) {
        std::promise<platform::DecodedFile> done;
        done.set_value(platform::DecodedFile { .readable = true, .picture = work() });
        return done.get_future();
    }
    if (!decoder) decoder = std::make_unique<platform::PictureDecoder>(decodeThreads);
    ++*firstJobs;
    return decoder->decode([work = std::move(work), jobs = firstJobs, watch = alive.watch(), this] {
        auto picture = work();
        // The last of these after loading ended: the workers may go now, from the UI thread.
        if (--*jobs == 0)
            platform::postToUiThread([watch, this] {
                if (!watch.expired()) releaseIdleWorkers();
            });
        return picture;
    });
}

void AssetManager::releaseIdleWorkers()
{
    if (queue.empty() && *firstJobs == 0) decoder.reset();
}

void AssetManager::loadQueue(std::function<void(double ratio)> onProgress)
{
    progressHandler = std::move(onProgress);
    if (loading) return; // the running loader carries on and reports to the new listener
    loading = true;
    queuedTotal = queue.size();
    loadedCount = 0;
    lastRatio = 0;
    activeLoader = std::make_shared<AssetLoader>(this);
    globalScheduler().add(activeLoader);
}

void AssetManager::takeFront()
{
    QueuedFile file = std::move(queue.front());
    queue.pop_front();
    loadFile(file);
    ++loadedCount;
    decodeAhead();
}

void AssetManager::loadSlice(size_t budgetBytes)
{
    size_t bytesRead = 0;
    // At least one file per slice, so loading always moves on; a zero budget loads exactly one.
    decodeAhead();
    while (!queue.empty()) {
        bytesRead += queue.front().bytes;
        takeFront();
        if (bytesRead >= budgetBytes) break;
    }
    reportProgress();
}

void AssetManager::loadReady()
{
    decodeAhead();
    // Workers take no time on a virtual clock: a frame waits for each picture in turn.
    const bool waitsForWorkers = platform::frameClock() == platform::FrameClock::Virtual;
    const auto began = std::chrono::steady_clock::now();
    const size_t before = loadedCount;
    while (!queue.empty()) {
        if (!waitsForWorkers) {
            // A picture still decoding ends this frame's loading; the next frame takes it.
            QueuedFile& next = queue.front();
            if (next.decoded && next.decoded->wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                break;
            // Making textures and reading the other files is the UI thread's own work: a share of
            // the frame, at least one file.
            if (loadedCount > before && std::chrono::steady_clock::now() - began >= FRAME_BUDGET) break;
        }
        takeFront();
    }
    if (loadedCount > before || queue.empty()) reportProgress();
}

void AssetManager::reportProgress()
{
    // Every picture has been taken: the workers are not kept for the life of the app (those still
    // decoding a first picture go once it is done).
    releaseIdleWorkers();
    if (!loading) return;

    double ratio = 1;
    if (!queue.empty())
        ratio = queuedTotal > 0 ? std::min(double(loadedCount) / double(queuedTotal), 1.0) : 0;
    // Files queued while loading may lower the plain ratio; what is reported never goes back.
    ratio = std::max(ratio, lastRatio);
    if (!queue.empty() && ratio >= 1) ratio = lastRatio;
    lastRatio = ratio;
    if (queue.empty()) {
        loading = false;
        queuedTotal = 0;
        loadedCount = 0;
    }
    // The listener may queue more or start building screens: it runs last.
    if (progressHandler) {
        auto onProgress = progressHandler;
        onProgress(ratio);
    }
}

void AssetManager::makeTexture(
    const std::string& path, const std::string& stem, platform::DecodedFile decoded)
{
    if (!decoded.readable) {
        platform::logWarning("assets: cannot read texture file \"" + path + "\"");
        return;
    }
    if (!decoded.picture) {
        platform::logWarning(
            "assets: cannot decode texture file \"" + path + "\": " + decoded.picture.error());
        return;
    }
    if (!Renderer::current()) {
        platform::logError("assets: no renderer to make the texture \"" + path + "\" on");
        return;
    }
    auto texture = Texture::fromBitmapWhenDrawn(std::move(*decoded.picture), assetScale);
    if (texture->isWaiting()) texturesToMake.push_back(texture);
    textures[stem] = std::move(texture);
}

int AssetManager::waitingTextures() const
{
    return int(std::count_if(
        textures.begin(), textures.end(), [](const auto& named) { return named.second->isWaiting(); }));
}

void AssetManager::makeInSpareTime(const std::shared_ptr<Texture>& texture)
{
    if (!texture || !texture->isWaiting()) return;
    texturesToMake.push_back(texture);
    // The loader may have left the scheduler with its work done: it comes back for this.
    if (!activeLoader) activeLoader = std::make_shared<AssetLoader>(this);
    if (hasFrameWork() && !globalScheduler().contains(activeLoader.get()))
        globalScheduler().add(activeLoader);
}

bool AssetManager::hasFrameWork() const
{
    // On a virtual clock frames have no spare time: textures are made when drawn.
    return loading || (platform::frameClock() == platform::FrameClock::Device && !texturesToMake.empty());
}

void AssetManager::makeWaitingTextures(std::chrono::microseconds budget)
{
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    const double budgetNanos = double(std::chrono::nanoseconds(budget).count());
    std::deque<std::weak_ptr<Texture>> left;
    for (auto& weak : texturesToMake) {
        auto texture = weak.lock();
        if (!texture || !texture->isWaiting()) continue; // drawn, disposed or let go meanwhile
        const double pixels = double(texture->nativeWidth()) * double(texture->nativeHeight());
        const double cost = pixels * makeNanosPerPixel;
        if (cost > budgetNanos) continue; // no frame has room for it: it waits to be drawn
        const double spent = double(std::chrono::nanoseconds(Clock::now() - began).count());
        if (spent + cost > budgetNanos) {
            left.push_back(std::move(weak));
            continue;
        }
        const auto start = Clock::now();
        texture->make();
        const double took = double(std::chrono::nanoseconds(Clock::now() - start).count());
        // The latest cost counts most: the device's cost per pixel hardly changes.
        if (pixels > 0) makeNanosPerPixel = 0.5 * makeNanosPerPixel + 0.5 * took / pixels;
    }
    texturesToMake = std::move(left);
}

void AssetManager::loadFile(QueuedFile& queued)
{
    const std::string& path = queued.path;
    fs::path file(path);
    std::string stem = file.stem().string();
    std::string extension = lowercase(file.extension().string());
    Renderer* renderer = Renderer::current();

    if (queued.picture) {
        if (queued.decoded) {
            // Waits only when the workers are behind; the texture is made here, on the UI thread.
            decodingBytes -= std::min(decodingBytes, queued.bytes);
            --decodingFiles;
            makeTexture(path, stem, queued.decoded->get());
        } else {
            makeTexture(
                path, stem, platform::decodePictureFile(path, pictureFormat(path), PACKAGED_PNG_CHECKS));
        }
    } else if (extension == ".wav" || extension == ".ogg" || extension == ".mp3") {
        platform::Audio* audio = renderer ? renderer->audio() : nullptr;
        if (!audio) {
            platform::logWarning("assets: no audio to load the sound \"" + path + "\" into");
            return;
        }
        if (!audio->loadSound(stem, path)) {
            platform::logWarning("assets: cannot load sound file \"" + path + "\"");
            return;
        }
        sounds[stem] = path;
    } else if (extension == ".json") {
        std::ifstream stream(path, std::ios::binary);
        if (!stream) {
            platform::logWarning("assets: cannot read JSON file \"" + path + "\"");
            return;
        }
        platform::Json object = platform::Json::parse(stream, nullptr, /*allow_exceptions=*/false);
        if (object.is_discarded()) {
            platform::logWarning("assets: JSON file \"" + path + "\" does not parse");
            return;
        }
        objects[stem] = std::make_unique<platform::Json>(std::move(object));
    } else if (extension == ".ttf" || extension == ".otf") {
        platform::Fonts* fonts = renderer ? renderer->fonts() : nullptr;
        if (!fonts) {
            platform::logWarning("assets: no font service to register \"" + path + "\" with");
            return;
        }
        if (!fonts->registerFont(stem, path)) {
            platform::logWarning("assets: cannot load font file \"" + path + "\"");
            return;
        }
        fontFiles[stem] = path;
    } else {
        platform::logDebug("assets: skipping \"" + path + "\", not a kind of asset");
    }
}

std::shared_ptr<Texture> AssetManager::getTexture(const std::string& name) const
{
    auto found = textures.find(name);
    if (found != textures.end()) return found->second;
    if (reportsUnknown && reportedUnknown.insert(name).second)
        platform::logError("assets: no texture named \"" + name + "\"; drawing a placeholder");
    if (!placeholder) {
        // 16 x 16 pixels of grey checks at the manager's scale: plainly not art, never alarming.
        platform::Bitmap checks(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                checks.setPixel32(x, y, ((x / 4 + y / 4) % 2) ? 0xFF9A9A9A : 0xFF6E6E6E);
        placeholder = Texture::fromBitmap(checks, assetScale);
    }
    return placeholder;
}

bool AssetManager::hasTexture(const std::string& name) const { return textures.count(name) > 0; }

std::vector<std::string> AssetManager::getTextureNames(const std::string& prefix) const
{
    std::vector<std::string> names;
    for (auto it = textures.lower_bound(prefix); it != textures.end() && it->first.starts_with(prefix); ++it)
        names.push_back(it->first);
    return names;
}

void AssetManager::addTexture(const std::string& name, std::shared_ptr<Texture> texture)
{
    textures[name] = std::move(texture);
}

void AssetManager::playSound(const std::string& name) const
{
    Renderer* renderer = Renderer::current();
    platform::Audio* audio = renderer ? renderer->audio() : nullptr;
    if (!sounds.count(name) || !audio) {
        if (reportsUnknown) platform::logWarning("assets: no sound named \"" + name + "\" to play");
        return;
    }
    audio->play(name);
}

bool AssetManager::hasSound(const std::string& name) const { return sounds.count(name) > 0; }

const platform::Json* AssetManager::getObject(const std::string& name) const
{
    auto found = objects.find(name);
    return found == objects.end() ? nullptr : found->second.get();
}

void AssetManager::addObject(const std::string& name, platform::Json object)
{
    objects[name] = std::make_unique<platform::Json>(std::move(object));
}

bool AssetManager::hasFont(const std::string& name) const { return fontFiles.count(name) > 0; }

}
