#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <platform/LifeToken.h>
#include <platform/PhotoLibrary.h>
#include <string>
#include <thread>
#include <vector>

namespace platform {

struct PhotoLibraryOptions {
    /// A folder of photos to choose from (`--photos`); empty for none.
    std::string photosFolder;
    /// The file-chooser program, run with fixed arguments; none looks for "zenity" on PATH, an
    /// empty text means no chooser program.
    std::optional<std::string> chooserProgram;
    /// The app's storage folder, where the folder last chosen in the file chooser is kept (and
    /// written only while this instance holds the storage); empty keeps it for this run only.
    std::string stateFolder;
};

/// The camera roll of a desktop. A browse takes, in this order: the oldest image file dropped on the
/// window and not used yet; else the `--photos` folder, listed for the app's own chooser (`photos`,
/// `choose`, `cancelChoice`); else the system file chooser, a child process on a worker thread,
/// opened in the folder chosen last. With none of these, browsing is unsupported. Chosen files are
/// read off the UI thread, and the app decodes every one the same bounded way.
class DesktopPhotoLibrary : public PhotoLibrary {
public:
    explicit DesktopPhotoLibrary(PhotoLibraryOptions options = {});
    ~DesktopPhotoLibrary() override;
    DesktopPhotoLibrary(const DesktopPhotoLibrary&) = delete;
    DesktopPhotoLibrary& operator=(const DesktopPhotoLibrary&) = delete;

    bool isBrowseSupported() const override;
    void browse() override;

    /// The images (.png, .jpg, .jpeg) of the photos folder as full paths, by name.
    std::vector<std::string> photos() const;
    /// Whether a browse waits for the user to pick from `photos`.
    bool isChoosing() const { return choosing; }
    /// Ends the waiting browse with `photos()[index]`; false when none waits or the index is unknown.
    bool choose(size_t index);
    /// Ends the waiting browse with a cancellation.
    void cancelChoice();
    /// Sent when a browse starts waiting for the photos-folder chooser, so the window can show it.
    Signal<> chooserOpened;

    /// A file dropped on the window. It ends a browse that is waiting, whatever it is (a file that
    /// is no photo gets the app's own error box); otherwise an image waits, after any dropped
    /// before it, for the next browse, and anything else is refused (false).
    bool offerDroppedFile(const std::string& path);
    /// The folder the file chooser opens in: the one of the photo chosen last; empty at first.
    const std::string& lastFolder() const { return recentFolder; }
    static constexpr const char* LAST_FOLDER_FILE = "last-photo-folder";
    static constexpr size_t MAX_WAITING_DROPS = 64;

    /// The chooser program in use; empty when there is none.
    const std::string& chooserProgram() const { return chooser; }

private:
    void finishWithFile(const std::string& path);
    void runChooser(uint64_t generation);
    void stopChooser();

    PhotoLibraryOptions libraryOptions;
    std::string chooser;
    void rememberFolderOf(const std::string& path);

    std::deque<std::string> dropped;
    std::string recentFolder;
    bool browsing = false;
    bool choosing = false;
    uint64_t generationCount = 0;
    std::thread chooserThread;
    std::atomic<int> chooserPid { 0 };
    std::atomic<bool> stopping { false };
    LifeToken lifeToken;
};

}
