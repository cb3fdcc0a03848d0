#pragma once

#include <functional>
#include <string_view>

namespace platform {

enum class LogLevel { Debug, Info, Warning, Error };

/// Writes one line to the app's log (standard error by default). Never shown to the user.
void log(LogLevel level, std::string_view message);
inline void logDebug(std::string_view message) { log(LogLevel::Debug, message); }
inline void logInfo(std::string_view message) { log(LogLevel::Info, message); }
inline void logWarning(std::string_view message) { log(LogLevel::Warning, message); }
inline void logError(std::string_view message) { log(LogLevel::Error, message); }

/// Replaces where log lines go; tests capture them. An empty sink restores standard error.
void setLogSink(std::function<void(LogLevel, std::string_view)> sink);

}
