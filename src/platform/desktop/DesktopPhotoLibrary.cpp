/*
 * Answers a browse for a photo from one of three sources and delivers the result as a promise
 * whose file is read on its own thread. `browse` tries dropped files, then the photos folder, then
 * a chooser process run by `runChooser` on `chooserThread`. A chosen path ends in
 * `finishWithFile`, which posts `selected` to the UI thread. The flags `browsing` and `choosing`
 * track an open browse, and `generationCount` tells a current chooser answer from a stale one.
 * Queued callbacks check the life token first, so they do nothing once the library is gone.
 */
#include "DesktopPhotoLibrary.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/Log.h>
#include <platform/UiQueue.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

    namespace fs = std::filesystem;

    // Bigger files are not photos a phone would hand over; refusing them keeps memory bounded.
    constexpr uintmax_t MAX_PHOTO_BYTES = 256u << 20;

    // Judges by the name alone, in any letter case: "IMG_1.JPG" passes, and the contents are not
    // looked at.
    bool hasImageExtension(const fs::path& path)
    {
        std::string extension = path.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
            [](unsigned char c) { return std::tolower(c); });
        return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
    }

    // Returns the first executable regular file of that name in PATH order, or an empty string.
    // With "/usr/bin:/bin" the first folder ends at 8 and the second runs from 9 to 13; `start`
    // then becomes 14, past the size of 13, and the loop ends. Empty entries are skipped, not
    // taken as the current folder.
    std::string findOnPath(const std::string& program)
    {
        const char* path = std::getenv("PATH");
        if (!path) return {};
        std::string folders = path;
        size_t start = 0;
        while (start <= folders.size()) {
            size_t end = folders.find(':', start);
            if (end == std::string::npos) end = folders.size();
            std::string folder = folders.substr(start, end - start);
            if (!folder.empty()) {
                fs::path candidate = fs::path(folder) / program;
                std::error_code error;
                if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
                    return candidate.string();
            }
            start = end + 1;
        }
        return {};
    }

    /// Reads one file on its own thread; `complete` or `failed` follows on the UI thread.
    class FileDataSource : public MediaDataSource, public std::enable_shared_from_this<FileDataSource> {
    public:
        explicit FileDataSource(std::string path)
            : filePath(std::move(path))
        {
        }

        // The reader thread uses `this` directly, so the object must outlive it. Letting go of the
        // last reference therefore waits until the file has been read.
        ~FileDataSource() override
        {
            if (reader.joinable()) reader.join();
        }

        // Needs an object already owned by a `shared_ptr`, because `shared_from_this` throws
        // otherwise; that is why the constructor does not start the read.
        void start()
        {
            std::weak_ptr<FileDataSource> weak = shared_from_this();
            reader = std::thread([this, weak] {
                std::ifstream file(filePath, std::ios::binary);
                std::vector<uint8_t> bytes;
                bool ok = false;
                if (file) {
                    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
                    ok = !file.bad();
                }
                {
                    // The bytes are stored before the signal is posted, so a listener to
                    // `complete` that calls `readAll` finds them there.
                    std::lock_guard lock(mutex);
                    photoBytes = std::move(bytes);
                }
                // The callback holds only a weak reference: a source dropped in the meantime stays
                // silent and is not kept alive by the queue.
                postToUiThread([weak, ok] {
                    if (auto source = weak.lock()) {
                        if (ok)
                            source->complete.emit();
                        else
                            source->failed.emit("the photo could not be read");
                    }
                });
            });
        }

        bool reportsCompletion() const override { return true; }

        // Hands out a copy under the lock; it is empty while the read is still running.
        std::vector<uint8_t> readAll() override
        {
            std::lock_guard lock(mutex);
            return photoBytes;
        }

    private:
        std::string filePath;
        std::mutex mutex;
        std::vector<uint8_t> photoBytes;
        std::thread reader;
    };

    class FileMediaPromise : public MediaPromise {
    public:
        explicit FileMediaPromise(std::string path)
            : filePath(std::move(path))
        {
        }

        bool isAsync() const override { return true; }
        std::string fileName() const override { return fs::path(filePath).filename().string(); }

        // The file is checked here and not when it was chosen, since it may have vanished or
        // changed between the two. A size of exactly MAX_PHOTO_BYTES (268,435,456) still passes.
        // Each call starts a new source with its own thread.
        Result<std::shared_ptr<MediaDataSource>> open() override
        {
            std::error_code error;
            if (!fs::is_regular_file(filePath, error)) return Error { "the photo is no longer there" };
            uintmax_t size = fs::file_size(filePath, error);
            if (error || size > MAX_PHOTO_BYTES) return Error { "the photo is too large to read" };
            auto source = std::make_shared<FileDataSource>(filePath);
            source->start();
            return std::shared_ptr<MediaDataSource>(source);
        }

    private:
        std::string filePath;
    };

    // Looks at the first 16 bytes and ignores the name. A shorter file passes on only the bytes
    // really read, so the zero padding is not judged.
    bool looksLikeImage(const std::string& path)
    {
        std::error_code error;
        if (!fs::is_regular_file(path, error)) return false;
        std::ifstream file(path, std::ios::binary);
        uint8_t head[16] = {};
        file.read(reinterpret_cast<char*>(head), sizeof head);
        return sniffImageFormat({ head, static_cast<size_t>(file.gcount()) }) != ImageFormat::Unknown;
    }

}

// A stored folder counts only if it still exists; otherwise `recentFolder` stays empty and the
// chooser gets no starting folder.
DesktopPhotoLibrary::DesktopPhotoLibrary(PhotoLibraryOptions options)
    : libraryOptions(std::move(options))
{
    chooser = libraryOptions.chooserProgram ? *libraryOptions.chooserProgram : findOnPath("zenity");
    if (!libraryOptions.stateFolder.empty()) {
        std::ifstream file(fs::path(libraryOptions.stateFolder) / LAST_FOLDER_FILE);
        std::string folder;
        std::getline(file, folder);
        std::error_code error;
        if (!folder.empty() && fs::is_directory(folder, error)) recentFolder = folder;
    }
}

// Keeps the parent of the chosen file: "/home/me/pics/a.jpg" gives "/home/me/pics". The same
// folder twice in a row writes nothing, and a failed write only costs the memory across runs, not
// the choice itself.
void DesktopPhotoLibrary::rememberFolderOf(const std::string& path)
{
    std::error_code error;
    const auto folder = fs::absolute(path, error).parent_path().string();
    if (error || folder.empty() || folder == recentFolder) return;
    recentFolder = folder;
    // The storage belongs to whoever holds its lock; another instance remembers for its run only.
    if (libraryOptions.stateFolder.empty() || !files::FolderLock::heldHere(libraryOptions.stateFolder))
        return;
    // The constructor reads this back with `getline`, which takes off the newline added here.
    const std::string line = folder + "\n";
    if (auto written
        = files::writeAtomically((fs::path(libraryOptions.stateFolder) / LAST_FOLDER_FILE).string(),
            std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
        !written)
        logWarning("photo library: the last photo folder is not kept: " + written.error());
}

// The chooser thread works on this object's members, and destroying a `std::thread` that is still
// joinable ends the program, so it is joined first.
DesktopPhotoLibrary::~DesktopPhotoLibrary() { stopChooser(); }

bool DesktopPhotoLibrary::isBrowseSupported() const
{
    std::error_code error;
    bool folder
        = !libraryOptions.photosFolder.empty() && fs::is_directory(libraryOptions.photosFolder, error);
    return !dropped.empty() || folder || !chooser.empty();
}

// Starts at most one browse at a time; a call during an open one is ignored. Results, including
// the unsupported case, go through the UI queue and so arrive after this returns, while
// `chooserOpened` is sent from inside the call.
void DesktopPhotoLibrary::browse()
{
    if (browsing) return;
    const auto alive = lifeToken.watch();
    if (!isBrowseSupported()) {
        postToUiThread([this, alive] {
            if (!alive.expired()) failed.emit("browsing for photos is not supported here");
        });
        return;
    }
    browsing = true;
    if (!dropped.empty()) {
        // Copied before the pop, which destroys the string in the queue.
        std::string path = dropped.front();
        dropped.pop_front();
        finishWithFile(path);
        return;
    }
    std::error_code error;
    if (!libraryOptions.photosFolder.empty() && fs::is_directory(libraryOptions.photosFolder, error)) {
        choosing = true;
        chooserOpened.emit();
        return;
    }
    // The thread of an earlier browse may have ended but still be joinable, and assigning over it
    // would end the program. This joins it, stopping its child first if one still runs.
    stopChooser();
    uint64_t generation = ++generationCount;
    chooserThread = std::thread([this, generation] { runChooser(generation); });
}

// Lists the folder itself without its subfolders. An entry whose type cannot be read is left out,
// and a folder that cannot be listed is logged.
std::vector<std::string> DesktopPhotoLibrary::photos() const
{
    std::vector<std::string> paths;
    if (libraryOptions.photosFolder.empty()) return paths;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(libraryOptions.photosFolder, error)) {
        std::error_code entryError;
        if (entry.is_regular_file(entryError) && hasImageExtension(entry.path()))
            paths.push_back(entry.path().string());
    }
    if (error)
        logWarning("photo library: cannot list " + libraryOptions.photosFolder + ": " + error.message());
    // Directory order is unspecified; sorting gives `choose` the same indexes as long as the
    // folder does not change.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Reads the folder anew. An index past the end returns false and leaves the browse waiting, so
// another choice or a cancellation can still follow.
bool DesktopPhotoLibrary::choose(size_t index)
{
    if (!choosing) return false;
    auto paths = photos();
    if (index >= paths.size()) return false;
    choosing = false;
    finishWithFile(paths[index]);
    return true;
}

// The flags are cleared at once and only the signal is queued, so a new browse may begin before
// `cancelled` arrives.
void DesktopPhotoLibrary::cancelChoice()
{
    if (!choosing) return;
    choosing = false;
    browsing = false;
    const auto alive = lifeToken.watch();
    postToUiThread([this, alive] {
        if (!alive.expired()) cancelled.emit();
    });
}

bool DesktopPhotoLibrary::offerDroppedFile(const std::string& path)
{
    if (!browsing) {
        if (!looksLikeImage(path)) {
            logInfo("photo library: a dropped file that is not a PNG or JPEG picture was refused");
            return false;
        }
        if (dropped.size() >= MAX_WAITING_DROPS) {
            logInfo("photo library: too many dropped photos wait already; this one was refused");
            return false;
        }
        dropped.push_back(path);
        return true;
    }
    // The drop answers the browse that is open; the chooser it replaces is closed and its answer dropped.
    choosing = false;
    ++generationCount;
    // Only asks the child to end and does not wait, which keeps the UI thread free; the worker is
    // joined by the next `stopChooser`.
    if (int pid = chooserPid.load(); pid > 0) kill(pid, SIGTERM);
    finishWithFile(path);
    return true;
}

// Every successful browse ends here. `browsing` is cleared before the signal is delivered, so a
// listener to `selected` can start the next browse straight away.
void DesktopPhotoLibrary::finishWithFile(const std::string& path)
{
    browsing = false;
    auto promise = std::make_shared<FileMediaPromise>(path);
    const auto alive = lifeToken.watch();
    postToUiThread([this, alive, promise] {
        if (!alive.expired()) selected.emit(promise);
    });
}

// Runs on `chooserThread` and blocks there until the child closes its output and exits. The
// outcome is gathered in local variables and handed to the UI thread, which alone changes the
// browse flags.
void DesktopPhotoLibrary::runChooser(uint64_t generation)
{
    // Fixed arguments only: nothing from outside reaches the command line, and no shell runs it.
    std::string program = chooser;
    std::vector<std::string> arguments = { program, "--file-selection", "--title=Choose a photo",
        "--file-filter=Photos | *.jpg *.jpeg *.png *.JPG *.JPEG *.PNG" };
    // The folder is one this app wrote down from an earlier choice, passed as one argument.
    if (!recentFolder.empty()) arguments.push_back("--filename=" + recentFolder + "/");
    // These pointers lead into the strings of `arguments`, which must stay unchanged until the
    // spawn; the list has to end with a null pointer.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    enum class Ending { Chosen, Cancelled, Failed } ending = Ending::Failed;
    std::string output;
    std::string reason;
    int pipeEnds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made on its
    // standard output stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        reason = "cannot open a pipe to the file chooser";
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end, or `read` would never report the end of the
        // output.
        close(pipeEnds[1]);
        if (spawned != 0) {
            reason = "cannot start the file chooser";
        } else {
            // The id is published before `stopping` is tested, while `stopChooser` sets `stopping`
            // before it reads the id. Whichever order the threads run in, at least one of them
            // sends the signal.
            chooserPid = pid;
            if (stopping) kill(pid, SIGTERM);
            char buffer[4096];
            ssize_t count;
            while ((count = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
                if (count < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                // Past the limit the output is still read but thrown away, so the child cannot
                // block on a full pipe. As the test comes before the append, at most 65,535 +
                // 4,096 bytes are kept.
                if (output.size() < 65536) output.append(buffer, static_cast<size_t>(count));
            }
            // Until it is waited for, the child's id cannot be reused, so a late kill hits nobody else.
            chooserPid = 0;
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
            // Exit code 0 with "/p/a.jpg\n" gives the path "/p/a.jpg"; 0 with no output, or 1, is
            // a cancellation. Other codes, or death by a signal, are failures.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
                    output.pop_back();
                ending = output.empty() ? Ending::Cancelled : Ending::Chosen;
            } else if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
                ending = Ending::Cancelled;
            } else {
                reason = "the file chooser failed";
            }
        }
        close(pipeEnds[0]);
    }

    const auto alive = lifeToken.watch();
    postToUiThread([this, alive, generation, ending, output, reason] {
        // If a drop raised the count from 1 to 2 while the chooser of generation 1 was open, its
        // late answer stops here and cannot end a newer browse.
        if (alive.expired() || generation != generationCount || !browsing) return;
        switch (ending) {
        case Ending::Chosen:
            rememberFolderOf(output);
            finishWithFile(output);
            break;
        case Ending::Cancelled:
            browsing = false;
            cancelled.emit();
            break;
        case Ending::Failed:
            browsing = false;
            logWarning("photo library: " + reason);
            failed.emit(reason);
            break;
        }
    });
}

// Returns only when the worker has ended, so it waits for the child to react. `stopping` is reset
// after the join; left set, it would make the next chooser be killed as soon as it started.
void DesktopPhotoLibrary::stopChooser()
{
    stopping = true;
    if (int pid = chooserPid.load(); pid > 0) kill(pid, SIGTERM);
    if (chooserThread.joinable()) chooserThread.join();
    stopping = false;
}

}
