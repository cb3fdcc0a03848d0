#include <gtest/gtest.h>
#include <platform/Frame.h>
#include <platform/HttpClient.h>
#include <platform/UiQueue.h>
#include <platform/scripted/ScriptedRuntime.h>
#include <string>
#include <vector>

namespace {

/// Records its pumps; an answer it delivers posts work to the UI thread, as a worker's would.
class PumpRecorder : public platform::HttpClient {
public:
    explicit PumpRecorder(std::vector<std::string>& into)
        : log(into)
    {
    }
    platform::HttpRequestId send(platform::HttpRequest, platform::HttpHandlers) override { return 1; }
    void cancel(platform::HttpRequestId) override { }
    void pump() override
    {
        log.push_back("http");
        platform::postToUiThread([this] { log.push_back("posted by an answer"); });
    }
    size_t activeCount() const override { return 0; }
    std::vector<std::string>& log;
};

}

TEST(Frame, EventsThenTheSceneThenHttpAnswersThenTheUiQueue)
{
    std::vector<std::string> log;
    platform::ScriptedRuntime runtime;
    PumpRecorder http(log);
    // The scripted stage announces its size on the first pump, as a device stage does.
    runtime.resized.connect([&] { log.push_back("notice"); });
    platform::postToUiThread([&] { log.push_back("posted before"); });

    const bool goOn
        = platform::runFrame(runtime, &http, 0.25, [&](double seconds, const platform::PointerEvents&) {
              log.push_back("advance " + std::to_string(seconds).substr(0, 4));
          });
    EXPECT_TRUE(goOn);
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "notice", "advance 0.25", "http", "posted before", "posted by an answer" }));

    runtime.requestQuit();
    EXPECT_FALSE(platform::runFrame(runtime, nullptr, 0, {}));
}
