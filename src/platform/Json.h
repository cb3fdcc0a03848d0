#pragma once

// JSON is one of the platform's encodings: the app and the scene include this header, never the
// library's own, so one place says which library serves.
#include <nlohmann/json.hpp>

namespace platform {

using Json = nlohmann::json;

}
