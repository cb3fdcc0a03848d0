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

    bool isBrowseSupported() const override { return m_supported; }
    void browse() override;

    void setBrowseSupported(bool supported) { m_supported = supported; }
    /// The next browse selects a photo of these bytes.
    void queueSelection(std::vector<uint8_t> bytes, PromiseKind kind = PromiseKind::Synchronous,
        const std::string& fileName = "photo.jpg");
    /// The next browse selects a photo whose source cannot be opened.
    void queueOpenFailure(const std::string& reason = "the photo cannot be opened");
    void queueCancel();
    void queueError(const std::string& reason = "the picker failed");

    int browseCount() const { return m_browseCount; }
    /// Whether a browse is open: its outcome has not reached the app yet.
    bool isBrowsing() const { return m_open; }
    /// How many data sources the app opened.
    int openCount() const { return *m_openCount; }

private:
    struct Outcome {
        enum class Kind { Selection, OpenFailure, Cancel, Error } kind;
        std::vector<uint8_t> bytes;
        PromiseKind promise = PromiseKind::Synchronous;
        std::string text; // file name or reason
    };
    void queue(Outcome outcome);
    void deliver(Outcome outcome);

    bool m_supported = true;
    bool m_open = false;
    bool awaitingOutcome = false;
    int m_browseCount = 0;
    std::shared_ptr<int> m_openCount = std::make_shared<int>(0);
    std::deque<Outcome> m_queued;
    LifeToken m_alive;
};

}
