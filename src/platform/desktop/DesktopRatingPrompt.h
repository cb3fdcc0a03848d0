#pragma once

#include <platform/RatingPrompt.h>

namespace platform {

/// The desktop has no store to rate in: unavailable, every call ignored.
class DesktopRatingPrompt : public RatingPrompt {
public:
    bool isSupported() const override { return false; }
    void create(const RatingPromptSettings&) override { }
    bool isCreated() const override { return false; }
    void appLaunched() override { }
    void significantEvent() override { }
};

}
