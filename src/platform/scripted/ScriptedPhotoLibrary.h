#pragma once

#include <deque>
#include <memory>
#include <platform/LifeToken.h>
#include <platform/PhotoLibrary.h>
#include <string>
#include <vector>

namespace platform {

/// A camera roll for tests: the test queues what the next browse brings; it reaches the app on the
/// next `drainUiQueue`. A browse with nothing queued waits until the test queues an outcome.
class ScriptedPhotoLibrary : public PhotoLibrary {
public:
    enum class PromiseKind {
        Synchronous, // the bytes are there as soon as the source is open
        Asynchronous, // the source completes on the first drain after it is opened
        SilentAsync, // asynchronous, but its source cannot report completion
        FailingAsync, // asynchronous, and its source fails instead of completing
    };

    ScriptedPhotoLibrary();
    ~ScriptedPhotoLibrary() override;

    bool isBrowseSupported() const override { return supports; }
    void browse() override;

    void setBrowseSupported(bool supported) { supports = supported; }
    /// The next browse selects a photo of these bytes.
    void queueSelection(std::vector<uint8_t> bytes, PromiseKind kind = PromiseKind::Synchronous,
        const std::string& fileName = "photo.jpg");
    /// The next browse selects a photo whose source cannot be opened.
    void queueOpenFailure(const std::string& reason = "the photo cannot be opened");
    void queueCancel();
    void queueError(const std::string& reason = "the picker failed");

    int browseCount() const { return browses; }
    /// Whether a browse is open: its outcome has not reached the app yet.
    bool isBrowsing() const { return isOpen; }
    /// How many data sources the app opened.
    int openCount() const { return *opens; }

private:
    struct Outcome {
        enum class Kind { Selection, OpenFailure, Cancel, Error } kind;
        std::vector<uint8_t> bytes;
        PromiseKind promise = PromiseKind::Synchronous;
        std::string text; // file name or reason
    };
    void queue(Outcome outcome);
    void deliver(Outcome outcome);

    bool supports = true;
    bool isOpen = false;
    bool awaitingOutcome = false;
    int browses = 0;
    std::shared_ptr<int> opens = std::make_shared<int>(0);
    std::deque<Outcome> queued;
    LifeToken lifeToken;
};

}
