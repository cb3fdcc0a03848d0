#pragma once

#include "Texture.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <platform/JsonFwd.h>
#include <platform/LifeToken.h>
#include <platform/PictureDecoder.h>
#include <set>
#include <string>
#include <vector>

namespace scene {

class AssetLoader;

/// Packaged assets by file stem: textures (PNG, at the manager's scale factor), sounds (WAV/OGG,
/// played by name), JSON objects and fonts (TTF, registered under their stem). Folders are queued,
/// then loaded frame by frame on the global scheduler as they are ready. Pictures are read and
/// decoded ahead on worker threads; their textures go to the device on the UI thread when first
/// drawn, or before that in what is left of frames once loading is over (on a device's clock).
class AssetManager {
public:
    explicit AssetManager(double scaleFactor = 1);
    ~AssetManager();

    double scaleFactor() const { return assetScale; }
    /// Queues every file of a folder (not its subfolders). A missing folder logs a line naming it.
    void enqueue(const std::string& folder);
    int numQueuedAssets() const { return int(queue.size()); }
    /// Loads the queue; `onProgress` hears ratios rising to exactly 1, the last one after everything
    /// is loaded. An unreadable file logs a line naming it and loading goes on.
    void loadQueue(std::function<void(double ratio)> onProgress);
    bool isLoading() const { return loading; }
    /// Loads queued files now until `budgetBytes` of files were read (at least one file; a zero
    /// budget loads exactly one) and reports progress; used by tests. Pictures not yet decoded are
    /// waited for.
    void loadSlice(size_t budgetBytes);
    /// One frame's loading, the loader's step on the global scheduler: the files that are ready, in
    /// queue order, and reports progress when anything was loaded or the queue is empty. On a
    /// device a picture is ready once a worker finished it: the frame stops at the first one still
    /// decoding, which it does not wait for, and while the frame's own work (textures made, other
    /// files read) stays within `FRAME_BUDGET`, at least one file. On a virtual clock
    /// (`platform::FrameClock`) work on workers takes no time, so every picture is ready once
    /// waited for and the frame takes the whole queue: how many frames loading takes never
    /// depends on the machine, nor on how large the files are.
    void loadReady();
    /// What the loader still has to do in a frame: loading, or textures to make in spare time.
    bool hasFrameWork() const;
    /// The share of a 60 Hz frame that loading takes on a device when results wait for it: most of
    /// the frame, the rest left for drawing it. Loading only ever waits for pictures, never for
    /// this share: when little is ready a frame takes little.
    static constexpr std::chrono::microseconds FRAME_BUDGET { 12000 };
    /// The UI thread's time a frame gives, once loading is over, to the textures of loaded pictures
    /// that nothing has drawn yet: those whose cost, judged by their size, fits what is left of it.
    static constexpr std::chrono::microseconds IDLE_TEXTURE_BUDGET { 3000 };
    /// Hands the textures of loaded pictures not drawn yet to the device, in queue order, skipping
    /// any whose expected cost no longer fits `budget`; one too large for any budget waits until it
    /// is drawn. The loader calls it each frame after loading, on a device's clock; tests call it.
    void makeWaitingTextures(std::chrono::microseconds budget);
    /// Loaded pictures whose textures are not on the device yet.
    int waitingTextures() const;
    /// A texture of the app's own (`Texture::fromBitmapWhenDrawn`) made like the loaded pictures':
    /// when first drawn, or in the spare time of frames once loading is over.
    void makeInSpareTime(const std::shared_ptr<Texture>& texture);
    /// How far ahead of the loader pictures are decoded, in bytes of picture files, and at least
    /// two pictures a worker: enough to keep every worker busy, little enough that the decoded
    /// pixels waiting for their textures stay a few tens of megabytes.
    static constexpr size_t DECODE_AHEAD_BYTES = size_t(1024) * 1024;
    /// Decodes a picture the app needs before any queued one (the launch picture, the saved heads)
    /// on the workers that decode the queue, ahead of every file handed to them after this call; on
    /// the calling thread when there are none. The workers are kept until it is done.
    std::future<platform::DecodedFile> decodeFirst(std::function<platform::Result<platform::Bitmap>()> work);
    /// Worker threads that decode pictures ahead; 0 decodes each on the UI thread when its turn
    /// comes. Set it before queuing: the workers start with the first picture queued. By default
    /// one a core the process may use (`platform::PictureDecoder::defaultThreadCount`).
    void setDecodeThreads(int threads);
    /// The workers decoding now; 0 once every picture has been taken and they went.
    int decodeWorkers() const { return decoder ? decoder->threadCount() : 0; }

    /// The texture of that stem. An unknown name (a file missing from the install, or one that
    /// did not decode) logs one line naming it and gets a grey checked placeholder, so a damaged
    /// install shows a gap instead of stopping the app.
    std::shared_ptr<Texture> getTexture(const std::string& name) const;
    /// Unknown textures and sounds stay silent: the install is known to be missing, and said so once.
    void setReportsUnknownAssets(bool reports) { reportsUnknown = reports; }
    bool hasTexture(const std::string& name) const;
    std::vector<std::string> getTextureNames(const std::string& prefix = {}) const;
    void addTexture(const std::string& name, std::shared_ptr<Texture> texture);

    /// Plays a sound once; an unknown name logs a line.
    void playSound(const std::string& name) const;
    bool hasSound(const std::string& name) const;

    /// The JSON object of that stem, or none.
    const platform::Json* getObject(const std::string& name) const;
    void addObject(const std::string& name, platform::Json object);

    bool hasFont(const std::string& name) const;

private:
    struct QueuedFile {
        std::string path;
        size_t bytes = 0; // the file's size when queued, for the slice's budget
        bool picture = false;
        std::optional<std::future<platform::DecodedFile>> decoded; // started on a worker
    };
    void decodeAhead();
    void loadFile(QueuedFile& file);
    void takeFront();
    void reportProgress();
    void makeTexture(const std::string& path, const std::string& stem, platform::DecodedFile decoded);
    void releaseIdleWorkers();

    double assetScale;
    std::deque<QueuedFile> queue;
    size_t queuedTotal = 0;
    size_t loadedCount = 0;
    double lastRatio = 0;
    bool loading = false;
    std::function<void(double)> progressHandler;
    std::shared_ptr<AssetLoader> activeLoader; // on the global scheduler while loading
    std::map<std::string, std::shared_ptr<Texture>> textures;
    std::deque<std::weak_ptr<Texture>> texturesToMake; // loaded, not on the device yet
    double makeNanosPerPixel = 5; // what handing a texture to the device has cost, by its size
    mutable std::shared_ptr<Texture> placeholder;
    mutable std::set<std::string> reportedUnknown;
    bool reportsUnknown = true;
    std::map<std::string, std::string> sounds;
    std::map<std::string, std::unique_ptr<platform::Json>> objects; // kept whole, read where used
    std::map<std::string, std::string> fontFiles;
    int decodeThreads = -1; // below zero: the platform's choice
    size_t decodingBytes = 0; // picture bytes handed to the workers and not yet made textures
    int decodingFiles = 0; // and their count
    std::shared_ptr<std::atomic<int>> firstJobs = std::make_shared<std::atomic<int>>(0); // decodeFirst's
    platform::LifeToken alive; // for the workers' word, through the UI queue, that they are idle
    std::unique_ptr<platform::PictureDecoder> decoder; // last: its workers stop before the queue goes
};

}
