/*
 * Feeds pictures and audio to a scripted recorder that keeps them in memory as checksums, a last
 * picture and samples. The settings given at construction decide what it accepts, and finish()
 * ends all adding of pictures.
 */
#include <gtest/gtest.h>
#include <platform/scripted/ScriptedVideoRecorder.h>

using namespace platform;

TEST(ScriptedVideoRecorderTest, KeepsWhatARealRecorderWouldWriteAndRefusesWhatItWouldRefuse)
{
    VideoRecordingSettings settings;
    settings.width = 8;
    settings.height = 4;
    settings.audio = RecordingAudio::Samples;
    settings.channels = 2;
    ScriptedVideoRecorder recorder(settings);

    Bitmap red(8, 4, 0xFFFF0000), blue(8, 4, 0xFF0000FF);
    ASSERT_TRUE(recorder.addPicture(red).ok());
    ASSERT_TRUE(recorder.addPicture(blue).ok());
    ASSERT_TRUE(recorder.addPicture(red).ok());
    // A 4 by 4 picture does not fit the 8 by 4 recording; it is refused and leaves the count at 3.
    EXPECT_FALSE(recorder.addPicture(Bitmap(4, 4)).ok());
    ASSERT_EQ(recorder.picturesWritten(), 3);
    EXPECT_EQ(recorder.checksums()[0], recorder.checksums()[2]);
    EXPECT_NE(recorder.checksums()[0], recorder.checksums()[1]);
    EXPECT_EQ(recorder.lastPicture().getPixel32(0, 0), 0xFFFF0000u);

    const int16_t samples[] = { 1, -1, 2, -2 };
    // The count is per channel: four interleaved values over two channels make 2.
    ASSERT_TRUE(recorder.addAudio(samples, 2).ok());
    EXPECT_EQ(recorder.samples(), (std::vector<int16_t> { 1, -1, 2, -2 }));
    ASSERT_TRUE(recorder.finish().ok());
    EXPECT_FALSE(recorder.addPicture(red).ok());

    settings.audio = RecordingAudio::None;
    ScriptedVideoRecorder silent(settings);
    EXPECT_FALSE(silent.addAudio(samples, 2).ok());
}
