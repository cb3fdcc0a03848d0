#pragma once

#include "VOMake.h"

#include <memory>

namespace snowtrot {

/// The current make and the two fixed values every request and every make carries. Never instantiated.
class VOHelper {
public:
    VOHelper() = delete;

    static constexpr const char* CHANNEL = "holidays";
    static constexpr int CATEGORY_ID = 268;

    /// None until the video player is first opened.
    static inline std::shared_ptr<VOMake> make;
};

}
