// Outside bytes as a video file, played, copied and sought through the desktop video backend as
// the player does: a damaged, cut or lying file gives an error or pictures, never a crash or a
// hang, and a picture handed over has the size of the canvas it was copied into.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <platform/Bitmap.h>
#include <platform/desktop/FfmpegVideo.h>
#include <string>
#include <unistd.h>

[[noreturn]] static void broken(const char* what)
{
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/snowtrot-video-fuzz-" + std::to_string(getpid()) + ".flv";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    platform::FfmpegVideo video({ .lockstep = true, .lockstepTimeout = 2 });
    auto stream = video.open(path);
    if (!stream) return 0;
    const int width = stream->width(), height = stream->height();
    if (width < 0 || height < 0) broken("a negative size");
    (void)stream->audioTrack();
    platform::Bitmap small(24, 32, 0);
    stream->play();
    for (int step = 0; step < 4; ++step) {
        if (!stream->copyPicture(small)) break;
        if (small.width() != 24 || small.height() != 32) broken("the canvas changed size");
        video.advance(1.0 / 12);
    }
    stream->seek(0.25);
    // A canvas of the file's own size, as the player makes one, when that size is one a phone shows.
    if (width > 0 && height > 0 && width <= 2048 && height <= 2048) {
        platform::Bitmap own(width, height, 0);
        (void)stream->copyPicture(own);
    }
    stream->pause();
    stream.reset();
    std::remove(path.c_str());
    return 0;
}
