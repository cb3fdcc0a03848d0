#pragma once

#include "MakeRender.h"
#include "MakeSave.h"

#include <functional>
#include <map>
#include <memory>
#include <platform/Xml.h>
#include <snowtrot/vo/VOMake.h>
#include <string>
#include <vector>

namespace snowtrot {

/// Saves the current make: one actor per distinct cast head, strictly one after another, then the
/// make itself; and asks for its render after a share. A singleton created on first use.
class MakeManager {
public:
    using SuccessCallback = std::function<void(
        const std::string& viewUrl, const std::string& thumbnailUrl, const std::string& externalMakeKey)>;
    using ProgressCallback = std::function<void(double ratio)>;
    using FailureCallback = std::function<void()>;

    static constexpr const char* STORE_START = "/store/start/";
    static constexpr const char* VIEW_QUERY
        = "?utm_source=Facebook&utm_medium=Share&utm_content=snowtrot_app_";
    static constexpr const char* CAMPAIGN = "&utm_campaign=Snowtrot";

    /// Raises "MakeManager is a Singleton" when an instance exists already.
    MakeManager();
    ~MakeManager();
    MakeManager(const MakeManager&) = delete;
    MakeManager& operator=(const MakeManager&) = delete;

    static MakeManager& getInstance();

    /// Starts a chain for the current make with these callbacks; the outcome arrives through them.
    /// A chain still running for earlier callers goes on silently and none of its answers counts
    /// in this one. A make with no cast head, or none at all, fails at once.
    static void saveActorsAndMake(
        SuccessCallback onSaveSuccess, ProgressCallback onSaveProgress, FailureCallback onSaveFail);
    /// Silences the running chain; its requests still go out.
    static void clearCallbacks();
    /// Sends "make" / "render" for the current make and marks it as requested.
    static void triggerRenderingFarm();
    /// The same for a given make, which need not be the current one any more.
    static void triggerRenderingFarm(const std::shared_ptr<VOMake>& make);

    /// The cast pairs collected by the latest chain so far.
    static const std::vector<CastPair>& savedActors();

private:
    /// What a chain needs of its make, taken when it starts: the make may be disposed meanwhile.
    struct Chain {
        std::vector<int> casting;
        std::vector<std::string> roleIds;
        std::string templateId;
        std::shared_ptr<platform::Bitmap> thumbnail;
        std::vector<CastPair> savedActors;
        SuccessCallback onSuccess;
        ProgressCallback onProgress;
        FailureCallback onFail;
        void clear()
        {
            onSuccess = {};
            onProgress = {};
            onFail = {};
        }
    };

    void step(const std::shared_ptr<Chain>& chain);
    void onActorAnswer(const std::shared_ptr<pugi::xml_document>& answer);
    void onMakeAnswer(const scene::Event& event);
    static void fail(const std::shared_ptr<Chain>& chain);
    static void progress(const std::shared_ptr<Chain>& chain, double ratio);

    static inline MakeManager* existing = nullptr;
    MakeSave makeSave;
    MakeRender makeRender;
    std::shared_ptr<Chain> currentChain;
    /// The chain each request in flight belongs to, by request number: an answer is counted only
    /// in the chain that asked.
    std::map<uint64_t, std::shared_ptr<Chain>> actorRequests;
    std::map<uint64_t, std::shared_ptr<Chain>> makeRequests;
};

}
