/*
 * Runs the app's save chain against a service and keeps what both sides saw of it. startChain sets
 * up the current make and starts the chain, whose callbacks write into a ChainOutcome; a test
 * waits until that has ended and then reads it. A RecordingHttpClient can stand between the chain
 * and a real client to note each request before passing it on. The current make is static state,
 * so tests reset it, and the callbacks keep a reference to the outcome, which must outlive them.
 */
#pragma once

#include "ServiceTestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <platform/HttpClient.h>
#include <platform/desktop/CurlHttpClient.h>
#include <snowtrot/api/MakeManager.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/vo/VOHelper.h>
#include <support/Harness.h>

namespace service_testing {

/// Passes requests on to a real client and keeps what was sent, read back as commands and parts.
class RecordingHttpClient : public platform::HttpClient {
public:
    struct Sent {
        std::string url;
        nlohmann::json command;
        std::string what; // "type/action"
        snowtrot::protocol::Multipart form;
    };

    explicit RecordingHttpClient(platform::HttpClient& inner)
        : innerClient(inner)
    {
    }
    platform::HttpRequestId send(platform::HttpRequest request, platform::HttpHandlers handlers) override
    {
        Sent record;
        record.url = request.url;
        for (const auto& header : request.headers) {
            // Only the first Content-Type header counts. When its boundary or the body cannot be
            // read, the loop ends and the request is still recorded, with its URL alone.
            if (header.name != "Content-Type") continue;
            auto boundary = snowtrot::protocol::boundaryFromContentType(header.value);
            if (!boundary) break;
            auto form = snowtrot::protocol::parseMultipart(*boundary, request.body);
            if (!form) break;
            record.form = std::move(*form);
            if (const auto* command = record.form.find("command")) {
                // The last argument turns exceptions off: broken JSON gives a discarded value,
                // which is not an object, so `what` stays empty.
                record.command = nlohmann::json::parse(text(command->bytes), nullptr, false);
                if (record.command.is_object() && record.command.contains("commands")
                    && !record.command["commands"].empty()) {
                    const auto& first = record.command["commands"][0];
                    record.what = first.value("type", "") + "/" + first.value("action", "");
                }
            }
        }
        // Recorded before sending, so a request that later fails or is cancelled counts too.
        this->sent.push_back(std::move(record));
        return innerClient.send(std::move(request), std::move(handlers));
    }
    void cancel(platform::HttpRequestId id) override { innerClient.cancel(id); }
    void pump() override { innerClient.pump(); }
    size_t activeCount() const override { return innerClient.activeCount(); }

    // The pointers lead into `sent` and may dangle once another request is recorded, so use them
    // before the chain goes on.
    std::vector<const Sent*> of(const std::string& what) const
    {
        std::vector<const Sent*> found;
        for (const auto& request : sent) {
            if (request.what == what) found.push_back(&request);
        }
        return found;
    }

    std::vector<Sent> sent;

private:
    platform::HttpClient& innerClient;
};

/// The outcome of one chain as its three callbacks heard it.
struct ChainOutcome {
    // Successes and failures are counters and not flags, so a chain that reports its end twice can
    // be caught.
    std::vector<double> progress;
    int successes = 0;
    int failures = 0;
    std::string viewUrl;
    std::string thumbnailUrl;
    std::string key;
    bool ended() const { return successes + failures > 0; }
};

/// A head image of one colour, transparent outside an oval as a cut head is.
inline std::shared_ptr<platform::Bitmap> headImage(uint32_t rgb)
{
    auto head = std::make_shared<platform::Bitmap>(400, 600, 0x00000000);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 400; ++x) {
            // An ellipse around (200, 300) with radii 190 and 290, which leaves a clear margin of
            // ten pixels. The colour rises by one every 40 columns: 0x336699 on the left becomes
            // 0x3366A2 at x = 390.
            const double dx = (x - 200) / 190.0, dy = (y - 300) / 290.0;
            if (dx * dx + dy * dy <= 1) head->setPixel32(x, y, 0xff000000 | (rgb + uint32_t(x / 40)));
        }
    }
    return head;
}

/// Casts the heads (slots), makes the current make with an opaque thumbnail, and runs the chain
/// with callbacks that fill the make as the upload screen does.
inline void startChain(const std::array<int, 5>& casting, ChainOutcome& outcome)
{
    snowtrot::VOHelper::make = std::make_shared<snowtrot::VOMake>(casting);
    snowtrot::VOHelper::make->setThumbnailData(std::make_shared<platform::Bitmap>(460, 345, 0xff204060));
    // The callback shares ownership of this make, so it fills the right one even if VOHelper::make
    // has been reset or replaced by then.
    auto make = snowtrot::VOHelper::make;
    snowtrot::MakeManager::saveActorsAndMake(
        [&outcome, make](const std::string& view, const std::string& thumbnail, const std::string& key) {
            ++outcome.successes;
            outcome.viewUrl = view;
            outcome.thumbnailUrl = thumbnail;
            outcome.key = key;
            make->setViewUrl(view);
            make->setThumbnailUrl(thumbnail);
            make->setExternalMakeKey(key);
        },
        [&outcome](double ratio) { outcome.progress.push_back(ratio); }, [&outcome] { ++outcome.failures; });
}

inline void expectProgress(const std::vector<double>& heard, const std::vector<double>& expected)
{
    // Must be an ASSERT: with lists of different lengths the loop would read past the end of
    // `expected`.
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_NEAR(heard[i], expected[i], 1e-9) << "progress report " << i;
}

}
