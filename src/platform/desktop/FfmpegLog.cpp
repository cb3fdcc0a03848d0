#include "FfmpegHandles.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>
#include <platform/Log.h>
#include <string>

namespace platform::ffmpeg {

namespace {

    // The libraries print banners, statistics and progress on the terminal by themselves; only
    // their warnings and errors are the app's business, and they go where the app's log goes.
    void logLine(void* context, int level, const char* format, va_list arguments)
    {
        if (level > AV_LOG_WARNING) return;
        // A line may come in pieces, each call on the thread that is writing it.
        thread_local std::string pending;
        thread_local int printPrefix = 1;
        char piece[1024];
        va_list copy;
        va_copy(copy, arguments);
        av_log_format_line2(context, level, format, copy, piece, sizeof piece, &printPrefix);
        va_end(copy);
        pending += piece;
        if (pending.empty() || pending.back() != '\n') return;
        while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
            pending.pop_back();
        if (!pending.empty()) logWarning("video: " + pending);
        pending.clear();
    }

}

void routeLogThroughApp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(logLine);
    });
}

}
