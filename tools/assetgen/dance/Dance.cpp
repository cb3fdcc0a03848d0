/*
 * Turns the dance model into installed files: a JSON placement table, two videos at scales 1 and
 * 2, an AAC sound track and an overlay sheet. writeDance runs these steps in order, skips the rest
 * after a failure and prints its reason. For a video, each worker owns a FramePainter, claims
 * frame numbers under one mutex and leaves converted pictures in a ring of slots, while the
 * calling thread encodes them in frame order. The videos and the sound track are given the same
 * music samples.
 */
#include "Dance.h"

#include "CairoHandles.h"
#include "DanceArt.h"
#include "DanceModel.h"
#include "DanceMusic.h"
#include "Files.h"
#include "FlvWriter.h"
#include "OverlaySheet.h"
#include "SoundTrack.h"
#include "Sounds.h"

#include <cairo.h>
#include <formats/ShareSound.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace assetgen {

namespace {

    using namespace dance;

    // Appends the shortest text that reads back as the same double, with a decimal point whatever
    // the locale: 3.0 becomes "3". That form fits in 32 bytes. Values must be finite, since JSON
    // has no infinity or NaN.
    void appendNumber(std::string& out, double value)
    {
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        out.append(text, result.ptr);
    }

    // {"frames": [[[part, x, y, scale, rotation], ...], ...]}, one list per frame number.
    bool writePlacementTable(const std::filesystem::path& path, std::string& error)
    {
        std::string json = "{\"frames\":[";
        for (int frame = 0; frame < FRAME_COUNT; ++frame) {
            if (frame) json += ",\n";
            json += '[';
            // A frame without placements still gets an empty list, because the position in the
            // outer list is the frame number.
            const std::vector<Placement> placements = placementsOf(poseFrame(frame));
            for (size_t i = 0; i < placements.size(); ++i) {
                const Placement& placement = placements[i];
                if (i) json += ',';
                json += '[';
                appendNumber(json, placement.part);
                for (double value : { placement.x, placement.y, placement.scale, placement.rotation }) {
                    json += ',';
                    appendNumber(json, value);
                }
                json += ']';
            }
            json += ']';
        }
        json += "]}\n";
        if (!writeWhole(path, json)) {
            error = "cannot write " + path.string();
            return false;
        }
        return true;
    }

    // Draws frames of one asset scale: the colour frame (picture and strip) on top, its matte below.
    class FramePainter {
    public:
        explicit FramePainter(int scale)
            : pixelScale(scale)
            , pictureWidth(PICTURE_WIDTH * scale)
            , frameRows(FRAME_HEIGHT * scale)
        {
            // The backdrop is the same in every frame, so it is drawn once at full pixel size and
            // reused as a pattern.
            backdrop.reset(
                cairo_image_surface_create(CAIRO_FORMAT_RGB24, pictureWidth, PICTURE_HEIGHT * scale));
            CairoContext cr = makeContext(backdrop.get());
            cairo_scale(cr.get(), scale, scale);
            drawBackdrop(cr.get());
            cr.reset();
            cairo_surface_flush(backdrop.get());
            backdropPattern.reset(cairo_pattern_create_for_surface(backdrop.get()));
            // A pattern matrix maps drawing units to pattern pixels. At scale 2, x = 100 lands on
            // output pixel 200 and reads backdrop pixel 200, so the backdrop is copied one to one
            // instead of being enlarged twice.
            cairo_matrix_t matrix;
            cairo_matrix_init_scale(&matrix, scale, scale);
            cairo_pattern_set_matrix(backdropPattern.get(), &matrix);
            surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pictureWidth, 2 * frameRows));
        }

        int width() const { return pictureWidth; }
        int height() const { return 2 * frameRows; }

        void paint(int frame, Yuv420& out)
        {
            const std::vector<ElfPose> poses = poseFrame(frame);
            CairoContext cr = makeContext(surface.get());
            cairo_save(cr.get());
            cairo_scale(cr.get(), pixelScale, pixelScale);
            drawColourFrame(cr.get(), frame, poses, backdropPattern.get());
            // Dropping the first scale matters: frameRows is already in pixels, so the shift to
            // the matte half must be made in unscaled units.
            cairo_restore(cr.get());
            cairo_translate(cr.get(), 0, frameRows);
            cairo_scale(cr.get(), pixelScale, pixelScale);
            drawMatteFrame(cr.get(), poses);
            // The context is released and the surface flushed before the pixels are read directly,
            // so that no drawing is still pending.
            cr.reset();
            cairo_surface_flush(surface.get());
            convertToYuv420(cairo_image_surface_get_data(surface.get()),
                cairo_image_surface_get_stride(surface.get()), pictureWidth, height(), out);
        }

    private:
        int pixelScale;
        int pictureWidth;
        int frameRows;
        CairoSurface backdrop;
        CairoPattern backdropPattern;
        CairoSurface surface;
    };

    // Workers paint frames ahead of the encoder into a ring of slots; the encoder takes them in order.
    bool writeVideo(const std::filesystem::path& path, int scale, int threads,
        const std::vector<int16_t>& music, std::string& error)
    {
        FlvWriter::Settings settings;
        settings.width = PICTURE_WIDTH * scale;
        settings.height = 2 * FRAME_HEIGHT * scale;
        settings.framesPerSecond = FRAMES_PER_SECOND;
        settings.keyframeInterval = KEYFRAME_INTERVAL;
        settings.metadata = { { "alphaStacked", "true" } };
        settings.audio = music;
        settings.audioRate = SOUND_RATE;
        std::unique_ptr<FlvWriter> writer = FlvWriter::open(path, settings, error);
        if (!writer) return false;

        const int workers = std::max(1, threads);
        // Four threads give 10 slots. Frame 13 then uses slot 3 and cannot be claimed until frame
        // 3 has been written, so a slot is never overwritten while its picture is still wanted.
        const int window = workers * 2 + 2;
        struct Slot {
            Yuv420 picture;
            int frame = -1;
        };
        std::vector<Slot> slots(size_t(window), Slot {});
        std::mutex mutex;
        std::condition_variable changed;
        int nextToClaim = 0;
        int nextToWrite = 0;
        bool stopping = false;

        auto work = [&] {
            FramePainter painter(scale);
            Yuv420 picture;
            for (;;) {
                int frame;
                {
                    std::unique_lock lock(mutex);
                    // Three things end the wait: a failed write, no frames left, or room in the
                    // ring. The limit also bounds how many finished pictures are held in memory.
                    changed.wait(lock, [&] {
                        return stopping || nextToClaim >= FRAME_COUNT || nextToClaim < nextToWrite + window;
                    });
                    if (stopping || nextToClaim >= FRAME_COUNT) return;
                    frame = nextToClaim++;
                }
                painter.paint(frame, picture);
                std::lock_guard lock(mutex);
                Slot& slot = slots[size_t(frame % window)];
                // The picture and its frame number change under the same lock, so the encoder
                // cannot see a number without its picture.
                std::swap(slot.picture, picture);
                slot.frame = frame;
                changed.notify_all();
            }
        };
        std::vector<std::thread> pool;
        pool.reserve(size_t(workers));
        for (int i = 0; i < workers; ++i)
            pool.emplace_back(work);

        bool ok = true;
        Yuv420 picture;
        for (int frame = 0; frame < FRAME_COUNT && ok; ++frame) {
            {
                std::unique_lock lock(mutex);
                Slot& slot = slots[size_t(frame % window)];
                // Until its frame arrives, the slot holds -1 or the number of a frame already
                // written, so a worker finishing early cannot disturb the order.
                changed.wait(lock, [&] { return slot.frame == frame; });
                std::swap(slot.picture, picture);
            }
            // Encoding happens outside the lock, so workers can go on claiming and storing frames
            // meanwhile.
            ok = writer->write(picture, error);
            std::lock_guard lock(mutex);
            // Advancing this opens one more frame for claiming; the notification wakes workers
            // held back by a full ring, or tells them to stop after an error.
            nextToWrite = frame + 1;
            if (!ok) stopping = true;
            changed.notify_all();
        }
        // The workers use this function's locals by reference, so they must all end before it
        // returns, on failure too.
        for (std::thread& thread : pool)
            thread.join();
        return ok && writer->finish(error);
    }

}

bool writeDance(const std::filesystem::path& installDir, int threads)
{
    // The encoder's statistics are noise in a build log; its warnings and errors still show.
    av_log_set_level(AV_LOG_WARNING);
    std::string error;
    std::error_code fileError;
    for (const char* folder : { "videos", "json", "images" }) {
        std::filesystem::create_directories(installDir / folder, fileError);
        if (fileError) {
            std::fprintf(stderr, "dance: cannot make %s: %s\n", (installDir / folder).c_str(),
                fileError.message().c_str());
            return false;
        }
    }
    bool ok = writePlacementTable(installDir / "json" / "render.json", error);
    // The cast avoids an integer division that would cut the music to whole seconds.
    const std::vector<int16_t> music = danceMusic(double(FRAME_COUNT) / FRAMES_PER_SECOND);
    for (int scale = 1; ok && scale <= 2; ++scale)
        ok = writeVideo(installDir / "videos" / ("render-hd-x" + std::to_string(scale) + ".flv"), scale,
            threads, music, error);
    ok = ok
        && writeAacSoundTrack(
            installDir / formats::SHARE_SOUND_FILE, music, SOUND_RATE, formats::SHARE_SOUND_BIT_RATE, error);
    ok = ok && writeOverlaySheet(installDir / "images" / "thumbnail-overlay.png", error);
    if (!ok) std::fprintf(stderr, "dance: %s\n", error.c_str());
    return ok;
}

}
