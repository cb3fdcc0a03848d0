/*
 * Pairs each recorded load with its handlers at index id minus one. Every outcome, decoded or
 * supplied by the test, goes through answer, which marks the load and posts the handler call to
 * the UI queue. The queued call holds only a weak reference to the handler list, so it does
 * nothing once the loader is gone.
 */
#include "ScriptedImageLoader.h"

#include <platform/Codecs.h>
#include <platform/UiQueue.h>

namespace platform {

ScriptedImageLoader::ScriptedImageLoader()
    : loadHandlers(std::make_shared<std::vector<ImageLoadHandlers>>())
{
}

ScriptedImageLoader::~ScriptedImageLoader() = default;

ImageLoadId ScriptedImageLoader::loadBytes(
    std::vector<uint8_t> bytes, ImageLoadHandlers handlers, int fitSide)
{
    ImageLoadId id = recordedLoads.size() + 1;
    recordedLoads.push_back({ id, Load::Kind::Bytes, bytes, fitSide, {}, Load::State::Pending });
    loadHandlers->push_back(std::move(handlers));
    // The record took a copy, so the bytes are still intact here. Decoding happens before the id
    // is returned, but the handlers run later from the queue.
    if (decodeBytes) completeWithBytes(id, bytes);
    return id;
}

ImageLoadId ScriptedImageLoader::loadUrl(const std::string& address, ImageLoadHandlers handlers, int fitSide)
{
    ImageLoadId id = recordedLoads.size() + 1;
    recordedLoads.push_back({ id, Load::Kind::Url, {}, fitSide, address, Load::State::Pending });
    loadHandlers->push_back(std::move(handlers));
    return id;
}

void ScriptedImageLoader::cancel(ImageLoadId id)
{
    if (id < 1 || id > recordedLoads.size()) return;
    // This applies to an answered load too: emptying its handlers silences the call already
    // queued.
    recordedLoads[id - 1].state = Load::State::Cancelled;
    (*loadHandlers)[id - 1] = {};
}

std::vector<ImageLoadId> ScriptedImageLoader::pending() const
{
    std::vector<ImageLoadId> ids;
    for (const auto& load : recordedLoads)
        if (load.state == Load::State::Pending) ids.push_back(load.id);
    return ids;
}

bool ScriptedImageLoader::complete(ImageLoadId id, Bitmap image) { return answer(id, std::move(image)); }

bool ScriptedImageLoader::completeWithBytes(ImageLoadId id, const std::vector<uint8_t>& bytes)
{
    // An unknown id gets 0 here merely to avoid reading out of range; answer then rejects it.
    const int fitSide = id >= 1 && id <= recordedLoads.size() ? recordedLoads[id - 1].fitSide : 0;
    return answer(
        id, bytes.empty() ? Result<Bitmap>(Error { "no picture bytes" }) : decodeImage(bytes, fitSide));
}

bool ScriptedImageLoader::fail(ImageLoadId id, const std::string& reason)
{
    return answer(id, Error { reason });
}

bool ScriptedImageLoader::answer(ImageLoadId id, Result<Bitmap> outcome)
{
    if (id < 1 || id > recordedLoads.size() || recordedLoads[id - 1].state != Load::State::Pending)
        return false;
    recordedLoads[id - 1].state = Load::State::Answered;
    // Handlers are taken when the queue runs, so a cancel in between still silences the load.
    std::weak_ptr<std::vector<ImageLoadHandlers>> weak = loadHandlers;
    // Sharing the outcome lets the queued function be copied without copying the bitmap.
    auto shared = std::make_shared<Result<Bitmap>>(std::move(outcome));
    postToUiThread([weak, id, shared] {
        auto handlers = weak.lock();
        if (!handlers) return;
        // Take the handlers out and clear the slot before calling them, since a handler that
        // starts another load can grow this list.
        ImageLoadHandlers taken = std::move((*handlers)[id - 1]);
        (*handlers)[id - 1] = {};
        if (shared->ok()) {
            if (taken.complete) taken.complete(std::move(*shared).value());
        } else if (taken.ioError) {
            taken.ioError(shared->error());
        }
    });
    return true;
}

}
