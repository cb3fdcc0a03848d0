/*
 * Runs the photo library against real files in temporary folders, with a shell script in place of
 * the system chooser and the UI queue drained by hand. A browse is answered from a photo folder, a
 * chooser program or a dropped file, and its outcome is heard as selected, cancelled or failed.
 * Those notices come through the queue, so the tests drain before looking at them. A selected
 * notice carries a promise, whose bytes arrive only after it is opened and the queue is drained
 * further.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/UiQueue.h>
#include <platform/desktop/DesktopPhotoLibrary.h>
#include <support/TempDirectory.h>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// What the camera-roll picker hears from one browse.
struct Picker {
    // The slots capture this, so a Picker must stay where it was built and outlive any notice. The
    // tests declare it after its library and drain while both are alive.
    explicit Picker(PhotoLibrary& library)
    {
        library.selected.connect([this](std::shared_ptr<MediaPromise> chosen) {
            notices.push_back("selected");
            promise = std::move(chosen);
        });
        library.cancelled.connect([this] { notices.push_back("cancelled"); });
        library.failed.connect([this](const std::string&) { notices.push_back("failed"); });
    }
    // Notices pile up in order across browses, so comparing the whole list also catches one too
    // many.
    std::vector<std::string> notices;
    std::shared_ptr<MediaPromise> promise;
};

// Worker threads and child processes answer for real, so this drains in short naps.
bool drainUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 5s)
{
    // The steady clock keeps the bound true even if the system time is changed during a run.
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        drainUiQueue();
        std::this_thread::sleep_for(1ms);
    }
    // One last drain, run even when done was true from the start, picks up notices still queued,
    // so a surplus one shows up in the caller's comparison. The condition is then asked afresh,
    // which lets an answer arriving at the deadline count.
    drainUiQueue();
    return done();
}

// Writes PNG bytes whatever the extension says, and returns them so a test can compare what comes
// back through a promise.
std::vector<uint8_t> writePng(const std::string& path, uint32_t colour)
{
    auto png = encodePng(Bitmap(3, 2, colour));
    EXPECT_TRUE(png);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before anyone reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.value().data()), png.value().size());
    return png.value();
}

// Opens the promise as the picker does and waits for its bytes.
std::vector<uint8_t> readPromise(MediaPromise& promise)
{
    auto source = promise.open();
    EXPECT_TRUE(source) << (source ? "" : source.error());
    // Returning empty bytes avoids touching a source that does not exist, and the caller's
    // comparison then fails too.
    if (!source) return {};
    EXPECT_TRUE(promise.isAsync());
    EXPECT_TRUE(source.value()->reportsCompletion());
    bool complete = false;
    // Connected before the queue is drained again, so a completion waiting there is not missed.
    source.value()->complete.connect([&] { complete = true; });
    EXPECT_TRUE(drainUntil([&] { return complete; }));
    return source.value()->readAll();
}

// The three options are the photo folder, the chooser program and the storage folder. Only the
// first is filled in here, so browsing can be answered only from a folder or a drop.
PhotoLibraryOptions noChooser(std::string folder = {}) { return { std::move(folder), std::string(), {} }; }

TEST(DesktopPhotoLibraryTest, WithoutChooserFolderOrDropBrowsingIsUnsupportedAndFails)
{
    DesktopPhotoLibrary library(noChooser());
    EXPECT_FALSE(library.isBrowseSupported());
    Picker picker(library);
    // Browsing without any source is allowed and still gets an answer, which is a queued failure.
    library.browse();
    EXPECT_TRUE(picker.notices.empty()) << "nothing is heard inside browse";
    drainUiQueue();
    EXPECT_EQ(picker.notices, (std::vector<std::string> { "failed" }));

    DesktopPhotoLibrary missingFolder(noChooser("/nonexistent-photos-folder"));
    EXPECT_FALSE(missingFolder.isBrowseSupported());
}

TEST(DesktopPhotoLibraryTest, APhotosFolderListsItsImagesAndChoosingOneReadsItsBytes)
{
    support::TempDirectory folder;
    // Written first but listed second, and with an upper-case extension: the list is in name order
    // and the extension's case does not matter.
    auto second = writePng(folder.file("b.PNG"), 0xFF00FF00);
    writePng(folder.file("a.jpg"), 0xFF0000FF); // listed by its name; its bytes do not matter here
    std::ofstream(folder.file("notes.txt")) << "not a photo";
    // A directory with a picture's name must stay out of the list.
    fs::create_directory(folder.path() / "sub.png");

    DesktopPhotoLibrary library(noChooser(folder.string()));
    ASSERT_TRUE(library.isBrowseSupported());
    EXPECT_EQ(library.photos(), (std::vector<std::string> { folder.file("a.jpg"), folder.file("b.PNG") }));

    Picker picker(library);
    int opened = 0;
    library.chooserOpened.connect([&] { ++opened; });
    EXPECT_FALSE(library.choose(0)) << "no browse is open yet";
    library.browse();
    // Unlike the outcome notices, chooserOpened is heard inside browse, before any drain.
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(library.isChoosing());
    // With two photos the valid indexes are 0 and 1. An index out of range is refused and leaves
    // the browse open, so the next choice still succeeds.
    EXPECT_FALSE(library.choose(2));
    ASSERT_TRUE(library.choose(1));
    EXPECT_FALSE(library.isChoosing());
    drainUiQueue();
    ASSERT_EQ(picker.notices, (std::vector<std::string> { "selected" }));
    EXPECT_EQ(picker.promise->fileName(), "b.PNG");
    EXPECT_EQ(readPromise(*picker.promise), second);

    library.browse();
    library.cancelChoice();
    drainUiQueue();
    EXPECT_EQ(picker.notices, (std::vector<std::string> { "selected", "cancelled" }));
}

TEST(DesktopPhotoLibraryTest, ADroppedImageAnswersTheOpenBrowseOrWaitsForTheNext)
{
    support::TempDirectory folder;
    auto dropped = writePng(folder.file("dropped.png"), 0xFFFF0000);
    std::ofstream(folder.file("fake.png")) << "text pretending to be a picture";

    DesktopPhotoLibrary library(noChooser());
    Picker picker(library);
    // With no browse open, a drop is judged by its content: the .png name does not get this text
    // file accepted.
    EXPECT_FALSE(library.offerDroppedFile(folder.file("fake.png")));
    EXPECT_FALSE(library.offerDroppedFile(folder.file("nothing-here.png")));
    // Refused drops are not kept, so there is still nothing to browse.
    EXPECT_FALSE(library.isBrowseSupported());

    ASSERT_TRUE(library.offerDroppedFile(folder.file("dropped.png")));
    EXPECT_TRUE(library.isBrowseSupported());
    library.browse();
    drainUiQueue();
    ASSERT_EQ(picker.notices, (std::vector<std::string> { "selected" }));
    EXPECT_EQ(readPromise(*picker.promise), dropped);
    EXPECT_FALSE(library.isBrowseSupported()) << "a drop is used once";

    // With a folder chooser open, a drop answers it.
    support::TempDirectory photos;
    writePng(photos.file("x.png"), 0xFF000000);
    DesktopPhotoLibrary withFolder(noChooser(photos.string()));
    Picker folderPicker(withFolder);
    withFolder.browse();
    ASSERT_TRUE(withFolder.isChoosing());
    ASSERT_TRUE(withFolder.offerDroppedFile(folder.file("dropped.png")));
    // The drop closes the choice at once; only the selected notice waits for the drain.
    EXPECT_FALSE(withFolder.isChoosing());
    drainUiQueue();
    ASSERT_EQ(folderPicker.notices, (std::vector<std::string> { "selected" }));
    EXPECT_EQ(folderPicker.promise->fileName(), "dropped.png");
}

TEST(DesktopPhotoLibraryTest, APhotoGoneBeforeItIsOpenedFailsToOpen)
{
    support::TempDirectory folder;
    writePng(folder.file("p.png"), 0xFF123456);
    DesktopPhotoLibrary library(noChooser(folder.string()));
    Picker picker(library);
    library.browse();
    // Choosing does not open the file, so the promise is delivered as usual and the loss only
    // shows when open is called.
    library.choose(0);
    drainUiQueue();
    ASSERT_TRUE(picker.promise);
    fs::remove(folder.file("p.png"));
    EXPECT_FALSE(picker.promise->open().ok());
}

// A stand-in for the system chooser: records its arguments, then answers as told.
std::string writeChooser(const support::TempDirectory& folder, const std::string& answer, int exitCode)
{
    std::string path = folder.file("chooser.sh");
    // The script writes its arguments one per line, replacing those of the previous run, then
    // prints the answer and exits with the given code. Single quotes keep spaces in the answer, as
    // in "chosen photo.png", but an answer or folder path containing a single quote would break
    // the script.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << folder.file("arguments.txt") << "'\n"
                        << "printf '%s\\n' '" << answer << "'\nexit " << exitCode << "\n";
    // A newly written file is not executable, and the library could not start it without this.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST(DesktopPhotoLibraryTest, TheSystemChooserRunsWithFixedArgumentsAndItsAnswerIsTheOutcome)
{
    support::TempDirectory folder;
    auto photo = writePng(folder.file("chosen photo.png"), 0xFF00FFFF);
    struct Case {
        const char* name;
        std::string answer;
        int exitCode;
        const char* notice;
    };
    // Exit code 0 with a path means selected, 1 means cancelled and 5 means failed. An empty
    // answer still prints a bare newline, so the third case shows that a blank line with code 0
    // counts as cancelled, not as a photo with an empty name.
    Case cases[] = {
        { "chosen", folder.file("chosen photo.png"), 0, "selected" },
        { "cancelled", "", 1, "cancelled" },
        { "nothing printed", "", 0, "cancelled" },
        { "broken", "", 5, "failed" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        DesktopPhotoLibrary library({ {}, writeChooser(folder, test.answer, test.exitCode), {} });
        ASSERT_TRUE(library.isBrowseSupported());
        Picker picker(library);
        library.browse();
        library.browse(); // a second browse while one is open is ignored
        ASSERT_TRUE(drainUntil([&] { return !picker.notices.empty(); }));
        // Exactly one notice is expected although browse was called twice.
        EXPECT_EQ(picker.notices, (std::vector<std::string> { test.notice }));
        if (picker.promise) {
            EXPECT_EQ(readPromise(*picker.promise), photo);
        }

        std::ifstream arguments(folder.file("arguments.txt"));
        std::string all((std::istreambuf_iterator<char>(arguments)), std::istreambuf_iterator<char>());
        // The whole text is compared, so an added or reordered argument fails. The filter contains
        // spaces yet stands on one line, because it is passed as a single argument.
        EXPECT_EQ(all,
            "--file-selection\n--title=Choose a photo\n--file-filter=Photos | *.jpg *.jpeg *.png *.JPG "
            "*.JPEG "
            "*.PNG\n");
    }

    // A chooser that cannot be started is reported through the same failed notice.
    DesktopPhotoLibrary missing({ {}, folder.file("no-such-chooser"), {} });
    Picker picker(missing);
    missing.browse();
    ASSERT_TRUE(drainUntil([&] { return !picker.notices.empty(); }));
    EXPECT_EQ(picker.notices, (std::vector<std::string> { "failed" }));
}

}

namespace {

TEST(DesktopPhotoLibraryTest, SeveralDroppedPhotosWaitInTurnAndAnythingDroppedOnAnOpenBrowseAnswersIt)
{
    support::TempDirectory folder;
    auto first = writePng(folder.file("first.png"), 0xFFFF0000);
    auto second = writePng(folder.file("second.png"), 0xFF00FF00);
    std::ofstream(folder.file("notes.txt")) << "not a photo";
    DesktopPhotoLibrary library(noChooser());
    Picker picker(library);
    ASSERT_TRUE(library.offerDroppedFile(folder.file("first.png")));
    ASSERT_TRUE(library.offerDroppedFile(folder.file("second.png")));
    for (const auto* expected : { &first, &second }) {
        // Clears the previous round's promise; otherwise the wait below would be satisfied at once
        // and read the first photo again.
        picker.promise.reset();
        library.browse();
        ASSERT_TRUE(drainUntil([&] { return picker.promise != nullptr; }));
        EXPECT_EQ(readPromise(*picker.promise), *expected);
    }
    EXPECT_FALSE(library.isBrowseSupported()) << "each drop is used once";

    // A browse that waits takes whatever comes, so that the app's error box can speak for a file
    // that is no photo, rather than nothing happening.
    support::TempDirectory photos;
    writePng(photos.file("x.png"), 0xFF000000);
    DesktopPhotoLibrary withFolder(noChooser(photos.string()));
    Picker folderPicker(withFolder);
    withFolder.browse();
    // The same kind of file is refused when no browse is open, as the fake.png drop above shows.
    ASSERT_TRUE(withFolder.offerDroppedFile(folder.file("notes.txt")));
    ASSERT_TRUE(drainUntil([&] { return folderPicker.promise != nullptr; }));
    EXPECT_EQ(folderPicker.promise->fileName(), "notes.txt");
}

TEST(DesktopPhotoLibraryTest, TheFileChooserOpensInTheFolderChosenLastAcrossRuns)
{
    support::TempDirectory folder;
    support::TempDirectory storage;
    fs::create_directories(folder.path() / "holiday");
    const std::string chosen = folder.file("holiday") + "/elves.png";
    writePng(chosen, 0xFF00FFFF);
    const std::string chooser = writeChooser(folder, chosen, 0);
    // Reads the file afresh on each call, since every run of the script overwrites it.
    auto arguments = [&] {
        std::ifstream file(folder.file("arguments.txt"));
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    // Declared ahead of both libraries, so the lock on the storage folder is held until they are
    // gone.
    const auto held = files::FolderLock::acquire(storage.string());
    ASSERT_TRUE(held.held());
    {
        // The inner scope destroys this library before the next is built, so the remembered folder
        // can only reach the second one through storage.
        DesktopPhotoLibrary library({ {}, chooser, storage.string() });
        Picker picker(library);
        library.browse();
        ASSERT_TRUE(drainUntil([&] { return picker.promise != nullptr; }));
        EXPECT_EQ(arguments().find("--filename="), std::string::npos) << "no folder chosen yet";
        EXPECT_EQ(library.lastFolder(), folder.file("holiday"));
    }
    // The next run opens there.
    DesktopPhotoLibrary again({ {}, chooser, storage.string() });
    Picker picker(again);
    again.browse();
    ASSERT_TRUE(drainUntil([&] { return picker.promise != nullptr; }));
    // The newlines on both sides require a whole argument that is not the first, ending in a slash
    // after the folder's name.
    EXPECT_NE(arguments().find("\n--filename=" + folder.file("holiday") + "/\n"), std::string::npos)
        << arguments();
}

}
