/*
 * Runs the asset generator as a separate process into temporary folders and compares the result
 * byte for byte with the installed assets. Two further tests start no process: one looks at the
 * installed fonts, the other at the pictures built into the program. runGenerator builds the
 * command for the tests that expect success, and pictureOf takes a PNG held in memory through a
 * file so that loadPng can decode it. The install directory has to be filled before these tests
 * start, because it serves as the reference.
 */
#include "../support/TempDirectory.h"
#include "AssetFiles.h"
#include "snowtrot/BuiltinPictures.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace assetgen::testing;

namespace {

namespace fs = std::filesystem;

using TemporaryFolder = support::TempDirectory;

// Returns the status from std::system, which is 0 when the generator ran and exited with 0, so
// callers compare with 0 and nothing else.
int runGenerator(const fs::path& out, const std::string& only)
{
    // The paths stand in single quotes so that spaces in them survive the shell. The filter is not
    // quoted, so it must be one comma-separated word without spaces or shell characters. Standard
    // output is dropped, but error messages still reach the test log.
    const std::string command = std::string("'") + SNOWTROT_ASSETGEN_EXE + "' --threads 2 --out '"
        + out.string() + "' --only " + only + " > /dev/null";
    return std::system(command.c_str());
}

Picture pictureOf(std::span<const uint8_t> png, const fs::path& scratch)
{
    // The name is fixed, so a second call with the same scratch folder overwrites the first
    // picture.
    const fs::path file = scratch / "picture.png";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(png.data(), 1, png.size(), out);
    // Closing flushes the buffered bytes; loadPng must not open the file before that.
    std::fclose(out);
    return loadPng(file);
}

}

TEST(Generator, TwoRunsWriteTheSameBytesAsTheBuild)
{
    // A subset that crosses every kind of asset, drawn on several threads.
    const char* files[] = { "textures/1x/foreground.png", "textures/2x/elf-hat-5.png",
        "textures/2x/label-position-your-face.png", "textures/1x/box-fg-chimney-drop.png",
        "audio/Cast_Success.wav", "samples/face-orientation-8-ii.jpg", "fonts/2x/Ubuntu.ttf" };
    // The filter mixes bare names, a full file name and a whole folder (fonts). Each path in files
    // needs a matching entry here, or the run would not write it.
    const std::string only = "foreground,elf-hat-5,label-position-your-face,box-fg-chimney-drop,Cast_Success,"
                             "face-orientation-8-ii.jpg,fonts";
    TemporaryFolder first { "assetgen" }, second { "assetgen" };
    // An empty path would turn the joined names below into paths relative to the working
    // directory.
    ASSERT_FALSE(first.path().empty());
    ASSERT_EQ(runGenerator(first.path(), only), 0);
    ASSERT_EQ(runGenerator(second.path(), only), 0);
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const auto bytes = readBytes(first.path() / file);
        // Two empty results would compare equal, so content is required before the comparisons
        // mean anything.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, readBytes(second.path() / file));
        EXPECT_EQ(bytes, readBytes(installDir() / file));
    }
    // Only what was asked for is written.
    EXPECT_FALSE(fs::exists(first.path() / "textures" / "1x" / "background.png"));
    EXPECT_FALSE(fs::exists(first.path() / "videos"));
}

TEST(Generator, ARunReplacesFilesWholeUnderTheirReaders)
{
    // Builds and tests share install directories: a reader that has a file open keeps reading the
    // file it opened, and the name gives the new file only once it is complete.
    const char* files[] = { "textures/1x/foreground.png", "audio/Cast_Success.wav", "fonts/1x/Ubuntu.ttf" };
    const std::string only = "foreground,Cast_Success,fonts";
    TemporaryFolder folder { "assetgen" };
    // The first run creates the subfolders and files that the loop below overwrites with the old
    // text.
    ASSERT_EQ(runGenerator(folder.path(), only), 0);
    const std::string old = "the file as a reader opened it";
    std::vector<std::FILE*> readers;
    for (const char* file : files) {
        std::FILE* out = std::fopen((folder.path() / file).c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(old.data(), 1, old.size(), out);
        std::fclose(out);
        // The reader is opened before the second run and reads nothing yet. Its later fread
        // therefore goes to the file itself and not to a buffer filled earlier, and would show new
        // bytes if the generator had written into the same file.
        readers.push_back(std::fopen((folder.path() / file).c_str(), "rb"));
        ASSERT_TRUE(readers.back());
    }
    ASSERT_EQ(runGenerator(folder.path(), only), 0);
    for (size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i]);
        // The buffer is 8 bytes longer than the old text, 38 for 30, so extra bytes in a changed
        // file would show. The resize then cuts it to what fread delivered, 30 when the file is
        // untouched.
        std::string seen(old.size() + 8, '\0');
        seen.resize(std::fread(seen.data(), 1, seen.size(), readers[i]));
        std::fclose(readers[i]);
        EXPECT_EQ(seen, old);
        EXPECT_EQ(readBytes(folder.path() / files[i]), readBytes(installDir() / files[i]));
    }
    // A successful run must leave no .part file behind in any subfolder.
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

TEST(Generator, BadArgumentsAreRefusedWithoutWritingAnything)
{
    TemporaryFolder folder;
    // Built by hand because runGenerator passes just valid options. Here the error output is
    // dropped, since a complaint is expected.
    const std::string command = std::string("'") + SNOWTROT_ASSETGEN_EXE + "' --out '"
        + folder.path().string() + "' --bogus 2> /dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(Generator, FontsAreInstalledUnderTheNamesTheAppRegisters)
{
    for (const char* scale : { "1x", "2x" }) {
        for (const char* name : { "Arial.ttf", "Ubuntu.ttf" }) {
            SCOPED_TRACE(std::string(scale) + "/" + name);
            const auto bytes = readBytes(installDir() / "fonts" / scale / name);
            ASSERT_GT(bytes.size(), 10000u);
            // The size check above makes the first four bytes readable. The expected signature
            // needs its explicit length of 4: it begins with a zero byte, and without the length
            // the string would end up empty.
            const std::string signature(bytes.begin(), bytes.begin() + 4);
            EXPECT_TRUE(signature == std::string("\0\1\0\0", 4) || signature == "true")
                << "not a TrueType font";
        }
    }
}

TEST(Generator, BuiltInPicturesArePngsOfTheirSizes)
{
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        { "Background1x", 700, 500 },
        { "Background2x", 1400, 1000 },
        { "CandyBarAtlas1x", 328, 40 },
        { "CandyBarAtlas2x", 656, 80 },
    };
    TemporaryFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = snowtrot::builtinPicture(c.name);
        // A PNG signature alone takes 8 bytes, so a picture has to be longer than that.
        ASSERT_GT(bytes.size(), 8u);
        const Picture picture = pictureOf(bytes, scratch.path());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
        // Both halves of the candy bar and the whole launch picture have art in the middle.
        EXPECT_EQ(picture.alpha(c.width / 2, c.height / 4), 255);
        // For the 328 by 40 atlas the two samples lie at (164, 10) and (164, 30), one in each
        // half.
        EXPECT_EQ(picture.alpha(c.width / 2, c.height * 3 / 4), 255);
        if (std::string(c.name).starts_with("CandyBar")) {
            // Multiplying crosswise keeps the comparison in whole numbers: 328 * 60 and 40 * 492
            // are both 19680.
            EXPECT_EQ(picture.width() * 60, picture.height() * 492) << "the bar keeps its 492 : 60 aspect";
        }
    }
    // An unknown or empty name gives an empty result, not a picture of another scale.
    EXPECT_TRUE(snowtrot::builtinPicture("Background3x").empty());
    EXPECT_TRUE(snowtrot::builtinPicture("").empty());
}
