#include "ScriptedPhotoLibrary.h"

#include <platform/UiQueue.h>

namespace platform {

namespace {

    class ScriptedDataSource : public MediaDataSource {
    public:
        ScriptedDataSource(std::vector<uint8_t> bytes, bool reportsCompletion)
            : m_bytes(std::move(bytes))
            , m_reportsCompletion(reportsCompletion)
        {
        }
        bool reportsCompletion() const override { return m_reportsCompletion; }
        std::vector<uint8_t> readAll() override { return m_available ? m_bytes : std::vector<uint8_t>(); }
        void makeAvailable() { m_available = true; }

    private:
        std::vector<uint8_t> m_bytes;
        bool m_reportsCompletion;
        bool m_available = false;
    };

    class ScriptedPromise : public MediaPromise {
    public:
        ScriptedPromise(std::vector<uint8_t> bytes, ScriptedPhotoLibrary::PromiseKind kind,
            std::string fileName, std::string openFailure, std::shared_ptr<int> openCount)
            : m_bytes(std::move(bytes))
            , m_kind(kind)
            , m_fileName(std::move(fileName))
            , m_openFailure(std::move(openFailure))
            , m_openCount(std::move(openCount))
        {
        }

        bool isAsync() const override { return m_kind != ScriptedPhotoLibrary::PromiseKind::Synchronous; }
        std::string fileName() const override { return m_fileName; }

        Result<std::shared_ptr<MediaDataSource>> open() override
        {
            ++*m_openCount;
            if (!m_openFailure.empty()) return Error { m_openFailure };
            using Kind = ScriptedPhotoLibrary::PromiseKind;
            auto source = std::make_shared<ScriptedDataSource>(m_bytes, m_kind != Kind::SilentAsync);
            if (m_kind == Kind::Synchronous) {
                source->makeAvailable();
            } else if (m_kind == Kind::Asynchronous || m_kind == Kind::FailingAsync) {
                std::weak_ptr<ScriptedDataSource> weak = source;
                bool fails = m_kind == Kind::FailingAsync;
                postToUiThread([weak, fails] {
                    auto live = weak.lock();
                    if (!live) return;
                    if (fails) {
                        live->failed.emit("the photo could not be read");
                    } else {
                        live->makeAvailable();
                        live->complete.emit();
                    }
                });
            }
            return std::shared_ptr<MediaDataSource>(source);
        }

    private:
        std::vector<uint8_t> m_bytes;
        ScriptedPhotoLibrary::PromiseKind m_kind;
        std::string m_fileName;
        std::string m_openFailure;
        std::shared_ptr<int> m_openCount;
    };

}

ScriptedPhotoLibrary::ScriptedPhotoLibrary() = default;
ScriptedPhotoLibrary::~ScriptedPhotoLibrary() = default;

void ScriptedPhotoLibrary::browse()
{
    ++m_browseCount;
    if (!m_supported) {
        deliver(
            { Outcome::Kind::Error, {}, PromiseKind::Synchronous, "browsing for photos is not supported" });
        return;
    }
    if (m_open) return;
    m_open = true;
    if (m_queued.empty()) {
        awaitingOutcome = true;
        return;
    }
    Outcome next = std::move(m_queued.front());
    m_queued.pop_front();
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
        awaitingOutcome = false;
        deliver(std::move(outcome));
    } else {
        m_queued.push_back(std::move(outcome));
    }
}

void ScriptedPhotoLibrary::deliver(Outcome outcome)
{
    const auto alive = m_alive.watch();
    auto shared = std::make_shared<Outcome>(std::move(outcome));
    postToUiThread([this, alive, shared] {
        if (alive.expired()) return;
        m_open = false;
        Outcome& next = *shared;
        switch (next.kind) {
        case Outcome::Kind::Selection:
            selected.emit(
                std::make_shared<ScriptedPromise>(next.bytes, next.promise, next.text, "", m_openCount));
            break;
        case Outcome::Kind::OpenFailure:
            selected.emit(std::make_shared<ScriptedPromise>(
                std::vector<uint8_t>(), PromiseKind::Synchronous, "photo.jpg", next.text, m_openCount));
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
