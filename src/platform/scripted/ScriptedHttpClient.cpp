/*
 * Keeps two parallel lists, one of visible request records and one of handlers with their answers,
 * both indexed by id minus one. A request goes from Pending to Answered when the test or the
 * responder supplies an answer, and to Delivered when pump calls its handlers; cancel can end it
 * before that. Entries are emptied but never removed, because removing one would shift the ids of
 * all later requests.
 */
#include "ScriptedHttpClient.h"

#include <cassert>
#include <strings.h>

namespace platform {

std::optional<std::string> ScriptedHttpClient::Recorded::header(const std::string& name) const
{
    for (const auto& header : request.headers)
        if (strcasecmp(header.name.c_str(), name.c_str()) == 0) return header.value;
    return std::nullopt;
}

HttpRequestId ScriptedHttpClient::send(HttpRequest request, HttpHandlers handlers)
{
    // Ids start at 1, so the third request has id 3 and sits at index 2.
    HttpRequestId id = recordedRequests.size() + 1;
    std::optional<Answer> answer;
    // The responder has to see the request before it is moved into the record. Its answer is only
    // stored here; the handlers still wait for pump.
    if (answerFor) answer = answerFor(request);
    recordedRequests.push_back(
        { id, std::move(request), answer ? Recorded::State::Answered : Recorded::State::Pending });
    entries.push_back({ std::move(handlers), std::move(answer) });
    return id;
}

void ScriptedHttpClient::cancel(HttpRequestId id)
{
    Recorded* recorded = findMutable(id);
    // A delivered request keeps its state, so cancelling it late does nothing.
    if (!recorded || recorded->state == Recorded::State::Delivered) return;
    recorded->state = Recorded::State::Cancelled;
    // Drops the handlers, and whatever they captured, while the slot stays.
    entries[id - 1] = {};
}

void ScriptedHttpClient::pump()
{
    // Answers given while delivering wait for the next pump, as a new network answer would.
    std::vector<HttpRequestId> ready;
    for (const auto& recorded : recordedRequests)
        if (recorded.state == Recorded::State::Answered) ready.push_back(recorded.id);
    // Handlers may send (growing the list) or cancel, so each step looks the request up again.
    auto state = [this](HttpRequestId id) -> Recorded::State& { return recordedRequests[id - 1].state; };
    for (HttpRequestId id : ready) {
        if (state(id) != Recorded::State::Answered) continue; // cancelled by an earlier handler
        // Moved into locals because a handler that sends a request can reallocate the list and
        // invalidate references into it.
        HttpHandlers handlers = std::move(entries[id - 1].handlers);
        Answer answer = std::move(*entries[id - 1].answer);
        if (answer.kind == Answer::Kind::Complete && handlers.status) {
            handlers.status(answer.status);
            // The status handler may have cancelled this very request, in which case its body must
            // not be delivered.
            if (state(id) != Recorded::State::Answered) continue;
        }
        // The slot is cleared and the state set before the final handler runs, so that handler
        // sees the request as finished: activeCount no longer includes it, and cancelling it has
        // no effect.
        entries[id - 1] = {};
        state(id) = Recorded::State::Delivered;
        switch (answer.kind) {
        case Answer::Kind::Complete:
            if (handlers.complete) handlers.complete(std::move(answer.body));
            break;
        case Answer::Kind::IoError:
            if (handlers.ioError) handlers.ioError(answer.reason);
            break;
        case Answer::Kind::SecurityError:
            if (handlers.securityError) handlers.securityError(answer.reason);
            break;
        }
    }
}

size_t ScriptedHttpClient::activeCount() const
{
    size_t count = 0;
    for (const auto& recorded : recordedRequests)
        count += recorded.state == Recorded::State::Pending || recorded.state == Recorded::State::Answered;
    return count;
}

const ScriptedHttpClient::Recorded* ScriptedHttpClient::find(HttpRequestId id) const
{
    return id >= 1 && id <= recordedRequests.size() ? &recordedRequests[id - 1] : nullptr;
}

ScriptedHttpClient::Recorded* ScriptedHttpClient::findMutable(HttpRequestId id)
{
    return id >= 1 && id <= recordedRequests.size() ? &recordedRequests[id - 1] : nullptr;
}

std::vector<HttpRequestId> ScriptedHttpClient::pending() const
{
    std::vector<HttpRequestId> ids;
    for (const auto& recorded : recordedRequests)
        if (recorded.state == Recorded::State::Pending) ids.push_back(recorded.id);
    return ids;
}

const ScriptedHttpClient::Recorded& ScriptedHttpClient::last() const
{
    // The check disappears when NDEBUG is defined, so callers must make sure a request exists.
    assert(!recordedRequests.empty() && "no request was sent; check requests().empty() first");
    return recordedRequests.back();
}

bool ScriptedHttpClient::answer(HttpRequestId id, Answer answer)
{
    Recorded* recorded = findMutable(id);
    // Only the first answer is accepted; respond, failIo and failSecurity all pass through here
    // and return false for a second one.
    if (!recorded || recorded->state != Recorded::State::Pending) return false;
    recorded->state = Recorded::State::Answered;
    entries[id - 1].answer = std::move(answer);
    return true;
}

bool ScriptedHttpClient::respond(HttpRequestId id, int status, const std::string& body)
{
    return answer(id, { Answer::Kind::Complete, status, { body.begin(), body.end() }, {} });
}

bool ScriptedHttpClient::failIo(HttpRequestId id, const std::string& reason)
{
    return answer(id, { Answer::Kind::IoError, 0, {}, reason });
}

bool ScriptedHttpClient::failSecurity(HttpRequestId id, const std::string& reason)
{
    return answer(id, { Answer::Kind::SecurityError, 0, {}, reason });
}

void ScriptedHttpClient::setResponder(std::function<std::optional<Answer>(const HttpRequest&)> responder)
{
    answerFor = std::move(responder);
}

}
