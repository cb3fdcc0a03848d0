#pragma once

// The JSON type by name only, for headers that hand JSON values around without reading them.
#include <nlohmann/json_fwd.hpp>

namespace platform {

using Json = nlohmann::json;

}
