/*
 * Turns a command into a signed multipart POST and reports what becomes of it as events on the
 * loader itself. sendReserved checks the settings, serialises and signs, then gives the HTTP
 * client handlers that hold only a weak handle to the loader. The handlers and failReserved all
 * end in deliver, which keeps the bytes of a completed answer and dispatches the notice. A number
 * has to be reserved first; savePartViaEndPoint does both steps in one call.
 */
#include "EndPointLoader.h"

#include "QBServices.h"

#include <platform/HttpClient.h>
#include <platform/Log.h>
#include <platform/Services.h>
#include <platform/UiQueue.h>
#include <snowtrot/app/AppSettings.h>

namespace snowtrot {

EndPointLoader::EndPointLoader(bool forceSSL)
    : useSSL(forceSSL)
    , selfHandle(std::make_shared<EndPointLoader*>(this))
{
}

// The handle is emptied before the cancelling, so a handler that runs from here on returns at its
// check instead of touching inFlight during the loop or dispatching from a dying loader.
EndPointLoader::~EndPointLoader()
{
    *selfHandle = nullptr;
    if (inFlight.empty()) return;
    if (auto* http = platform::services().http) {
        for (auto id : inFlight)
            http->cancel(id);
    }
}

std::string EndPointLoader::SECRET_KEY() { return AppSettings::get(AppSettings::SERVICE_SECRET); }

uint64_t EndPointLoader::savePartViaEndPoint(
    nlohmann::json command, const std::vector<protocol::FilePart>& parts)
{
    const uint64_t number = reserveRequest();
    sendReserved(number, std::move(command), parts);
    return number;
}

void EndPointLoader::failReserved(uint64_t number, const std::string& reason)
{
    // The notice is posted rather than dispatched, so the caller has the number before the failure
    // arrives; the weak handle lets the task do nothing if the loader has gone by then.
    std::weak_ptr<EndPointLoader*> self = selfHandle;
    platform::postToUiThread([self, number, reason] {
        if (auto alive = self.lock(); alive && *alive)
            (*alive)->deliver(IO_ERROR, Notice { .request = number, .reason = reason });
    });
}

void EndPointLoader::sendReserved(
    uint64_t number, nlohmann::json command, const std::vector<protocol::FilePart>& parts)
{
    std::weak_ptr<EndPointLoader*> self = selfHandle;
    auto failLater = [this, number](const std::string& reason) { failReserved(number, reason); };

    command["channel"] = protocol::CHANNEL;
    const std::string secret = SECRET_KEY();
    auto* http = platform::services().http;
    // The log and the failure name the setting, never its value.
    if (!protocol::isValidSecret(secret)) {
        platform::logError("service request not sent: the signing secret setting is missing or malformed");
        failLater("no signing secret");
        return;
    }
    if (QBServices::service().empty()) {
        platform::logError("service request not sent: no service host in the settings");
        failLater("no service host");
        return;
    }
    if (!http) {
        failLater("no HTTP client");
        return;
    }

    // Serialised once: the signature and the body must hold the same bytes, and the channel is set
    // earlier so that it is signed too.
    std::string json;
    try {
        json = command.dump();
    } catch (const nlohmann::json::exception&) {
        // A value taken from an earlier answer that is not text; the request cannot be signed.
        platform::logError("service request not sent: the command holds text that is not UTF-8");
        failLater("a command that is not UTF-8");
        return;
    }
    const std::string boundary = protocol::drawBoundary();
    platform::HttpRequest request;
    request.method = platform::HttpMethod::Post;
    request.url = QBServices::getEndPointUrl(useSSL);
    request.headers.push_back({ "Content-Type", protocol::contentType(boundary) });
    request.body = protocol::writeBody(boundary, protocol::signature(secret, json, parts), json, parts);

    // The id is known only when send returns, after the handlers are built, so they share it
    // through this holder.
    auto idHolder = std::make_shared<platform::HttpRequestId>(platform::NO_HTTP_REQUEST);
    auto finish = [self, number, idHolder](const std::string& type, Notice notice) {
        auto alive = self.lock();
        if (!alive || !*alive) return;
        notice.request = number;
        // A status notice is not the end of a request, so its id stays cancellable; the other
        // types take it out before listeners run.
        if (type != HTTP_STATUS) (*alive)->inFlight.erase(*idHolder);
        (*alive)->deliver(type, std::move(notice));
    };
    platform::HttpHandlers handlers;
    handlers.status = [finish](int status) {
        platform::logDebug("HTTP STATUS: " + std::to_string(status));
        finish(HTTP_STATUS, Notice { .status = status });
    };
    // Whatever an answer makes a listener throw ends as this request's transport failure, never
    // past the HTTP client's callback.
    handlers.complete = [finish](std::vector<uint8_t> body) {
        try {
            finish(COMPLETE, Notice { .bytes = std::move(body) });
        } catch (const std::exception& error) {
            platform::logError(std::string("service answer could not be handled: ") + error.what());
            finish(IO_ERROR, Notice { .reason = "the answer could not be handled" });
        }
    };
    handlers.ioError = [finish](const std::string& reason) { finish(IO_ERROR, Notice { .reason = reason }); };
    handlers.securityError
        = [finish](const std::string& reason) { finish(SECURITY_ERROR, Notice { .reason = reason }); };
    *idHolder = http->send(std::move(request), std::move(handlers));
    if (*idHolder != platform::NO_HTTP_REQUEST) inFlight.insert(*idHolder);
}

void EndPointLoader::deliver(const std::string& type, Notice notice)
{
    // Copied before the notice is moved away, so that data() already holds this answer when
    // listeners run.
    if (type == COMPLETE) answerBytes = notice.bytes;
    dispatchEventWith(type, false, std::move(notice));
}

}
