#pragma once

#include <memory>
#include <optional>
#include <platform/ImageLoader.h>
#include <platform/Result.h>
#include <string>
#include <vector>

namespace platform {

/// Pictures for tests. Bytes are decoded for real at once (unless `setDecodeBytes(false)`), and
/// downloads wait for the test's answer; either way the outcome reaches the app on the next
/// `drainUiQueue`, as a worker's answer would.
class ScriptedImageLoader : public ImageLoader {
public:
    struct Load {
        ImageLoadId id = 0;
        enum class Kind { Bytes, Url } kind = Kind::Bytes;
        std::vector<uint8_t> bytes; // Bytes
        int fitSide = 0; // the side the caller limits the picture to
        std::string url; // Url
        enum class State { Pending, Answered, Cancelled } state = State::Pending;
    };

    ScriptedImageLoader();
    ~ScriptedImageLoader() override;

    ImageLoadId loadBytes(std::vector<uint8_t> bytes, ImageLoadHandlers handlers, int fitSide = 0) override;
    ImageLoadId loadUrl(const std::string& address, ImageLoadHandlers handlers, int fitSide = 0) override;
    void cancel(ImageLoadId id) override;

    /// With false, byte loads wait for the test's answer like downloads.
    void setDecodeBytes(bool decode) { decodeBytes = decode; }
    const std::vector<Load>& loads() const { return recordedLoads; }
    /// The loads still waiting for an answer, oldest first.
    std::vector<ImageLoadId> pending() const;

    /// Answers a pending load; false when it is not pending.
    bool complete(ImageLoadId id, Bitmap image);
    /// Answers with what decoding these bytes gives (toward the load's `fitSide`), a picture or an error.
    bool completeWithBytes(ImageLoadId id, const std::vector<uint8_t>& bytes);
    bool fail(ImageLoadId id, const std::string& reason = "not found");

private:
    bool answer(ImageLoadId id, Result<Bitmap> outcome);
    bool decodeBytes = true;
    std::vector<Load> recordedLoads;
    std::shared_ptr<std::vector<ImageLoadHandlers>> loadHandlers; // parallel to recordedLoads
};

}
