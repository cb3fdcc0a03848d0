// `snowtrot --cut-head PHOTO OUT.png`: the app headless, from the camera roll to the stored head.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <string>
#include <support/RealPhoto.h>
#include <support/TempDirectory.h>
#include <sys/wait.h>

#ifndef SNOWTROT_APP_BINARY
// Lets the file compile when the build does not define the path of the app.
#define SNOWTROT_APP_BINARY ""
#endif

namespace {

// The status stays -1 when the command could not be started, and is set to -1 when it ended
// without an exit status.
struct Run {
    int status = -1;
    std::string output; // standard output and error, in order
};

Run cutHead(const std::string& photo, const std::string& out)
{
    // The single quotes keep paths with spaces in one piece, but a path must not hold a single
    // quote itself. The redirection is needed because popen reads standard output alone.
    const std::string command = std::string("'") + SNOWTROT_APP_BINARY + "' --cut-head '" + photo + "' '"
        + out + "' --install '" + SNOWTROT_TEST_ASSET_DIR + "' 2>&1";
    Run run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    // A line longer than 511 characters arrives in pieces that simply join up again. Reading to
    // the end before pclose keeps the app from blocking on a full pipe.
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

/// The lines that are not the app's log.
std::string said(const std::string& output)
{
    std::string lines, line;
    // The added line end flushes a last line that has none. Empty lines are dropped, so blank
    // output gives an empty string.
    for (char c : output + "\n") {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty() && line.rfind("[snowtrot ", 0) != 0 && line.rfind("[ERROR", 0) != 0)
            lines += line + "\n";
        line.clear();
    }
    return lines;
}

}

TEST(CutHead, WritesTheFittedHeadOfASidewaysPhoto)
{
    if (support::sampleBytes("astronaut-orientation-6.jpg").empty())
        GTEST_SKIP() << "no astronaut sample (run scripts/setup, then build)";
    support::TempDirectory folder;
    const std::string out = folder.file("head.png");
    const auto run
        = cutHead(std::string(SNOWTROT_TEST_ASSET_DIR) + "/samples/astronaut-orientation-6.jpg", out);
    ASSERT_EQ(run.status, 0) << run.output;
    // Stored a quarter turn back: the face stands upright after about a quarter turn.
    double turn = 0, scale = 0, x = 0, y = 0;
    // sscanf returns the number of values it filled, so 4 means that the whole line had the
    // expected form.
    ASSERT_EQ(std::sscanf(said(run.output).c_str(), "face found: turn %lf deg, scale %lf, offset (%lf, %lf)",
                  &turn, &scale, &x, &y),
        4)
        << run.output;
    EXPECT_NEAR(turn, 90, 6);
    EXPECT_GT(scale, 1);

    auto bytes = platform::files::readAll(out);
    ASSERT_TRUE(bytes);
    auto head = platform::decodePng(bytes.value());
    ASSERT_TRUE(head);
    EXPECT_EQ(head.value().width(), 400);
    EXPECT_EQ(head.value().height(), 600);
    // The top byte is the alpha: the corner lies outside the cut head and must be clear, while the
    // middle of the 400 by 600 picture must be opaque.
    EXPECT_EQ(head.value().getPixel32(0, 0) >> 24, 0u);
    EXPECT_EQ(head.value().getPixel32(200, 300) >> 24, 0xFFu);
}

TEST(CutHead, APhotoWithoutAFaceIsCutWhereItOpens)
{
    support::TempDirectory folder;
    const std::string out = folder.file("head.png");
    const auto run = cutHead(std::string(SNOWTROT_TEST_ASSET_DIR) + "/textures/1x/background.png", out);
    ASSERT_EQ(run.status, 0) << run.output;
    // The text is compared in full: without a face the photo keeps its neutral placement, and the
    // run still counts as a success.
    EXPECT_EQ(said(run.output), "no face found: turn 0.0 deg, scale 1.000, offset (0.0, 0.0)\n");
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST(CutHead, AnUnreadablePhotoFailsPlainlyAndWritesNothing)
{
    support::TempDirectory folder;
    const std::string notAPhoto = folder.file("notes.jpg");
    std::ofstream(notAPhoto) << "these are not the bytes of a picture";
    // One file exists without being a picture, the other does not exist. Both must end with the
    // same message and status.
    for (const auto& photo : { notAPhoto, folder.file("missing.jpg") }) {
        SCOPED_TRACE(photo);
        const std::string out = folder.file("head.png");
        const auto run = cutHead(photo, out);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("snowtrot: cannot read the photo " + photo), std::string::npos)
            << run.output;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}
