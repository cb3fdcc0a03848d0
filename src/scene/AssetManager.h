#pragma once

#include "Texture.h"

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <platform/JsonFwd.h>
#include <platform/PictureDecoder.h>
#include <set>
#include <string>
#include <vector>

namespace scene {

class AssetLoader;

/// Packaged assets by file stem: textures (PNG, at the manager's scale factor), sounds (WAV/OGG,
/// played by name), JSON objects and fonts (TTF, registered under their stem). Folders are queued,
/// then loaded a slice per frame on the global scheduler so no frame stalls. Pictures are read and
/// decoded ahead on worker threads; their textures are made on the UI thread, in queue order.
class AssetManager {
public:
    explicit AssetManager(double scaleFactor = 1);
    ~AssetManager();

    double scaleFactor() const { return m_scaleFactor; }
    /// Queues every file of a folder (not its subfolders). A missing folder logs a line naming it.
    void enqueue(const std::string& folder);
    int numQueuedAssets() const { return int(m_queue.size()); }
    /// Loads the queue; `onProgress` hears ratios rising to exactly 1, the last one after everything
    /// is loaded. An unreadable file logs a line naming it and loading goes on.
    void loadQueue(std::function<void(double ratio)> onProgress);
    bool isLoading() const { return m_loading; }
    /// Loads queued files now until `budgetBytes` of files were read (at least one file; a zero
    /// budget loads exactly one) and reports progress; used by the per-frame slice and by tests.
    /// Budgeting by bytes, not by the clock, makes the same frames load the same files on every
    /// machine and build.
    void loadSlice(size_t budgetBytes);
    /// What one frame of loading reads, at least one file.
    static constexpr size_t FRAME_BUDGET_BYTES = size_t(256) * 1024;
    /// How far ahead of the slice pictures are decoded, in bytes of picture files: enough to keep
    /// the workers busy for several frames, little enough that the decoded pixels waiting for their
    /// textures stay a few tens of megabytes.
    static constexpr size_t DECODE_AHEAD_BYTES = 4 * FRAME_BUDGET_BYTES;
    /// Worker threads that decode pictures ahead; 0 decodes each on the UI thread when its turn
    /// comes. Set it before queuing: the workers start with the first picture queued. By default
    /// the platform picks, one a core.
    void setDecodeThreads(int threads);

    /// The texture of that stem. An unknown name (a file missing from the install, or one that
    /// did not decode) logs one line naming it and gets a grey checked placeholder, so a damaged
    /// install shows a gap instead of stopping the app.
    std::shared_ptr<Texture> getTexture(const std::string& name) const;
    /// Unknown textures and sounds stay silent: the install is known to be missing, and said so once.
    void setReportsUnknownAssets(bool reports) { m_reportsUnknown = reports; }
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
    void makeTexture(const std::string& path, const std::string& stem, platform::DecodedFile decoded);

    double m_scaleFactor;
    std::deque<QueuedFile> m_queue;
    size_t m_queuedTotal = 0;
    size_t m_loadedCount = 0;
    double m_lastRatio = 0;
    bool m_loading = false;
    std::function<void(double)> m_onProgress;
    std::shared_ptr<AssetLoader> m_loader; // on the global scheduler while loading
    std::map<std::string, std::shared_ptr<Texture>> m_textures;
    mutable std::shared_ptr<Texture> m_placeholder;
    mutable std::set<std::string> m_reportedUnknown;
    bool m_reportsUnknown = true;
    std::map<std::string, std::string> m_sounds;
    std::map<std::string, std::unique_ptr<platform::Json>> m_objects; // kept whole, read where used
    std::map<std::string, std::string> m_fonts;
    int m_decodeThreads = -1; // below zero: the platform's choice
    size_t m_decodingBytes = 0; // picture bytes handed to the workers and not yet made textures
    std::unique_ptr<platform::PictureDecoder> m_decoder; // last: its workers stop before the queue goes
};

}
