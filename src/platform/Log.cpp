/*
 * Sends each log line to the installed sink or, without one, to standard error, under one mutex
 * that also guards replacing the sink.
 */
#include "Log.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

    std::mutex sinkMutex;
    std::function<void(LogLevel, std::string_view)> currentSink;

    const char* levelName(LogLevel level)
    {
        switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        }
        return "log";
    }

}

void log(LogLevel level, std::string_view message)
{
    // Held while the sink runs and not recursive, so a sink must not call `log` or `setLogSink`.
    std::lock_guard lock(sinkMutex);
    if (currentSink) {
        currentSink(level, message);
        return;
    }
    // A string_view need not end in a null character, so its length is passed.
    std::fprintf(stderr, "[snowtrot %s] %.*s\n", levelName(level), int(message.size()), message.data());
}

void setLogSink(std::function<void(LogLevel, std::string_view)> sink)
{
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(sink);
}

}
