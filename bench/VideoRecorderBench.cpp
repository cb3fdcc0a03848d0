// The recorder's cost per picture at the phone size the demo and the render worker record
// (1136 x 640), for the presets worth considering; the sound is encoded along with it.
#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <platform/desktop/FfmpegVideoRecorder.h>
#include <vector>

namespace {

platform::Bitmap picture(int index)
{
    // Flat colours with a moving block, like cartoon art over a video.
    platform::Bitmap bitmap(1136, 640, 0xFF2050A0);
    bitmap.fillRect({ 0, 400, 1136, 240 }, 0xFFF0F4FF);
    bitmap.fillRect({ double(index * 13 % 900), 200, 200, 300 }, 0xFFD03030);
    return bitmap;
}

void BM_RecordPictures(benchmark::State& state, const char* preset)
{
    const auto path = std::filesystem::temp_directory_path() / "snowtrot-recorder-bench.mp4";
    std::vector<platform::Bitmap> pictures;
    for (int i = 0; i < 24; ++i)
        pictures.push_back(picture(i));
    std::vector<int16_t> second(44100 * 2);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = int16_t(8000 * std::sin(double(i / 2) * 0.0627));
    for (auto _ : state) {
        platform::VideoRecordingSettings settings;
        settings.path = path.string();
        settings.width = 1136;
        settings.height = 640;
        settings.framesPerSecond = 12;
        settings.audio = platform::RecordingAudio::Samples;
        settings.preset = preset;
        auto recorder = platform::FfmpegVideoRecorder::open(settings);
        if (!recorder) {
            state.SkipWithError(recorder.error().c_str());
            break;
        }
        for (const auto& each : pictures)
            if (!(*recorder)->addPicture(each)) state.SkipWithError("picture refused");
        if (!(*recorder)->addAudio(second.data(), 44100) || !(*recorder)->addAudio(second.data(), 44100)
            || !(*recorder)->finish())
            state.SkipWithError("recording failed");
    }
    // Two seconds of the dance per iteration: items are pictures.
    state.SetItemsProcessed(state.iterations() * 24);
    std::filesystem::remove(path);
}

}

BENCHMARK_CAPTURE(BM_RecordPictures, ultrafast, "ultrafast")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RecordPictures, veryfast, "veryfast")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RecordPictures, medium, "medium")->Unit(benchmark::kMillisecond)->UseRealTime();
