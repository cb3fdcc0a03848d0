#pragma once

#include <memory>
#include <platform/ImageLoader.h>

namespace platform {

class HttpClient;

/// Decodes on one worker thread and hands every outcome to the UI thread through the UI queue.
/// Downloads go through the app's HTTP client, which must outlive this loader.
class DesktopImageLoader : public ImageLoader {
public:
    explicit DesktopImageLoader(HttpClient& http);
    ~DesktopImageLoader() override;
    DesktopImageLoader(const DesktopImageLoader&) = delete;
    DesktopImageLoader& operator=(const DesktopImageLoader&) = delete;

    ImageLoadId loadBytes(std::vector<uint8_t> bytes, ImageLoadHandlers handlers, int fitSide = 0) override;
    ImageLoadId loadUrl(const std::string& address, ImageLoadHandlers handlers, int fitSide = 0) override;
    void cancel(ImageLoadId id) override;

private:
    struct State;
    class Worker;
    HttpClient& httpClient;
    std::shared_ptr<State> sharedState;
    std::unique_ptr<Worker> worker;
};

}
