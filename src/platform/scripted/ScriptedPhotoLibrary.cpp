/*
 * Plays the part of a photo picker whose outcomes come from a queue. A browse takes the oldest
 * queued outcome or, if there is none, leaves a flag that makes the next queued outcome go
 * straight out. Either way deliver posts it to the UI queue, where it becomes a selected,
 * cancelled or failed signal. A selection carries a promise, and opening that promise creates the
 * data source that yields the bytes.
 */
#include "ScriptedPhotoLibrary.h"

#include <platform/UiQueue.h>

namespace platform {

namespace {

    // Holds the photo's bytes but reads as empty until makeAvailable is called, so code that reads
    // too early gets nothing.
    class ScriptedDataSource : public MediaDataSource {
    public:
        ScriptedDataSource(std::vector<uint8_t> bytes, bool reportsCompletion)
            : photoBytes(std::move(bytes))
            , completes(reportsCompletion)
        {
        }
        bool reportsCompletion() const override { return completes; }
        std::vector<uint8_t> readAll() override { return available ? photoBytes : std::vector<uint8_t>(); }
        void makeAvailable() { available = true; }

    private:
        std::vector<uint8_t> photoBytes;
        bool completes;
        bool available = false;
    };

    // A selected photo that can be opened repeatedly: each successful open makes a fresh source
    // with its own copy of the bytes. The open counter is shared with the library, so counting
    // still works if the promise outlives it.
    class ScriptedPromise : public MediaPromise {
    public:
        ScriptedPromise(std::vector<uint8_t> bytes, ScriptedPhotoLibrary::PromiseKind kind,
            std::string fileName, std::string openFailure, std::shared_ptr<int> openCount)
            : photoBytes(std::move(bytes))
            , promiseKind(kind)
            , photoName(std::move(fileName))
            , failureToOpen(std::move(openFailure))
            , opens(std::move(openCount))
        {
        }

        bool isAsync() const override
        {
            return promiseKind != ScriptedPhotoLibrary::PromiseKind::Synchronous;
        }
        std::string fileName() const override { return photoName; }

        Result<std::shared_ptr<MediaDataSource>> open() override
        {
            // Counted before the failure check, so failed attempts are included.
            ++*opens;
            if (!failureToOpen.empty()) return Error { failureToOpen };
            using Kind = ScriptedPhotoLibrary::PromiseKind;
            auto source = std::make_shared<ScriptedDataSource>(photoBytes, promiseKind != Kind::SilentAsync);
            // A synchronous source is readable on return. A SilentAsync one matches neither
            // branch: nothing is posted for it and its bytes stay unavailable.
            if (promiseKind == Kind::Synchronous) {
                source->makeAvailable();
            } else if (promiseKind == Kind::Asynchronous || promiseKind == Kind::FailingAsync) {
                // The queue does not keep the source alive. If the caller drops it before the
                // drain, neither signal is sent.
                std::weak_ptr<ScriptedDataSource> weak = source;
                bool fails = promiseKind == Kind::FailingAsync;
                postToUiThread([weak, fails] {
                    auto live = weak.lock();
                    if (!live) return;
                    if (fails) {
                        live->failed.emit("the photo could not be read");
                    } else {
                        // The bytes must be available before the signal, because a listener may
                        // read them from inside it.
                        live->makeAvailable();
                        live->complete.emit();
                    }
                });
            }
            return std::shared_ptr<MediaDataSource>(source);
        }

    private:
        std::vector<uint8_t> photoBytes;
        ScriptedPhotoLibrary::PromiseKind promiseKind;
        std::string photoName;
        std::string failureToOpen;
        std::shared_ptr<int> opens;
    };

}

ScriptedPhotoLibrary::ScriptedPhotoLibrary() = default;
ScriptedPhotoLibrary::~ScriptedPhotoLibrary() = default;

void ScriptedPhotoLibrary::browse()
{
    // Counts every call, including unsupported ones and those ignored because a browse is open.
    ++browses;
    if (!supports) {
        // Unsupported browsing fails through the UI queue as well, and queued outcomes stay for a
        // later browse.
        deliver(
            { Outcome::Kind::Error, {}, PromiseKind::Synchronous, "browsing for photos is not supported" });
        return;
    }
    // A second browse while one is open takes nothing from the queue. With two selections queued,
    // browsing twice before a drain uses only the first.
    if (isOpen) return;
    isOpen = true;
    if (queued.empty()) {
        awaitingOutcome = true;
        return;
    }
    Outcome next = std::move(queued.front());
    queued.pop_front();
    deliver(std::move(next));
}

void ScriptedPhotoLibrary::queueSelection(
    std::vector<uint8_t> bytes, PromiseKind kind, const std::string& fileName)
{
    queue({ Outcome::Kind::Selection, std::move(bytes), kind, fileName });
}

void ScriptedPhotoLibrary::queueOpenFailure(const std::string& reason)
{
    queue({ Outcome::Kind::OpenFailure, {}, PromiseKind::Synchronous, reason });
}

void ScriptedPhotoLibrary::queueCancel()
{
    queue({ Outcome::Kind::Cancel, {}, PromiseKind::Synchronous, {} });
}

void ScriptedPhotoLibrary::queueError(const std::string& reason)
{
    queue({ Outcome::Kind::Error, {}, PromiseKind::Synchronous, reason });
}

void ScriptedPhotoLibrary::queue(Outcome outcome)
{
    // A browse already waiting takes it at once; otherwise the next browse does.
    if (awaitingOutcome) {
        // Cleared before delivering so that this browse gets a single outcome; further ones are
        // queued for later browses.
        awaitingOutcome = false;
        deliver(std::move(outcome));
    } else {
        queued.push_back(std::move(outcome));
    }
}

void ScriptedPhotoLibrary::deliver(Outcome outcome)
{
    // The posted function captures this, so it checks the token first and does nothing if the
    // library has been destroyed.
    const auto alive = lifeToken.watch();
    auto shared = std::make_shared<Outcome>(std::move(outcome));
    postToUiThread([this, alive, shared] {
        if (alive.expired()) return;
        // Closed before any signal is sent, so a listener can call browse again at once without
        // being ignored.
        isOpen = false;
        Outcome& next = *shared;
        switch (next.kind) {
        case Outcome::Kind::Selection:
            selected.emit(std::make_shared<ScriptedPromise>(next.bytes, next.promise, next.text, "", opens));
            break;
        case Outcome::Kind::OpenFailure:
            // The selection itself succeeds; the reason only surfaces as the error when the app
            // opens the promise.
            selected.emit(std::make_shared<ScriptedPromise>(
                std::vector<uint8_t>(), PromiseKind::Synchronous, "photo.jpg", next.text, opens));
            break;
        case Outcome::Kind::Cancel:
            cancelled.emit();
            break;
        case Outcome::Kind::Error:
            failed.emit(next.text);
            break;
        }
    });
}

}
