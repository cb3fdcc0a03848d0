/*
 * Runs HTTP requests side by side on one curl multi handle, without blocking the caller. `send`
 * checks and configures a transfer and gives it to curl, and `pump` moves the data, gathers what
 * ended and calls the handlers. A request that cannot start takes the same road as one that ended:
 * it is queued in `finished`, so its error handler runs from `pump` and not inside `send`. Nothing
 * moves or is reported unless `pump` is called repeatedly; `waitForActivity` only sleeps between
 * those calls. The state shared by these methods has no lock.
 */
#include "CurlHttpClient.h"

#include "CurlHandles.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <platform/Log.h>
#include <set>
#include <vector>

namespace platform {

namespace {

    using curl::EasyHandle;
    using curl::hasLineBreak;
    using curl::HeaderList;
    using curl::MultiHandle;

    void initialiseCurlOnce()
    {
        // curl's global setup has to come before its other calls, and several clients may be
        // constructed, even at once, so the flag is shared by the whole process.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    // Splits curl's errors between the two error handlers. An unsupported protocol counts as a
    // security failure because a redirect to a scheme other than http or https ends with that
    // code.
    bool isSecurityFailure(CURLcode code)
    {
        switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
            return true;
        default:
            return false;
        }
    }

    bool isHttpAddress(const std::string& url)
    {
        auto lower = url.substr(0, 8);
        std::transform(
            lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower.starts_with("http://") || lower.starts_with("https://");
    }

}

struct CurlHttpClient::Impl {
    // Everything one running request needs. curl holds raw pointers to the object itself, its
    // `body` and its `errorText`, so it lives on the heap and must not move or die while its easy
    // handle is attached to `multi`.
    struct Transfer {
        HttpRequestId id = NO_HTTP_REQUEST;
        EasyHandle easy;
        HeaderList headers;
        std::vector<uint8_t> body; // curl reads the request body from here while the transfer runs
        std::vector<uint8_t> response;
        size_t maxResponseBytes = 0;
        bool tooLarge = false;
        HttpHandlers handlers;
        char errorText[CURL_ERROR_SIZE] = {};
    };

    enum class Outcome { Complete, IoError, SecurityError };
    struct Finished {
        HttpRequestId id;
        HttpHandlers handlers;
        Outcome outcome;
        // Stays 0 when no response arrived, and `pump` then skips the status handler.
        int status = 0;
        std::vector<uint8_t> body;
        std::string reason;
    };

    static size_t receive(char* data, size_t size, size_t count, void* user)
    {
        auto* transfer = static_cast<Transfer*>(user);
        size_t length = size * count;
        // The limit itself is still allowed: with a limit of 10 and 8 bytes held, 2 more are
        // stored, while 3 more would make 11 and end the transfer. The flag lets `collectFinished`
        // give the real reason instead of curl's write error.
        if (transfer->response.size() + length > transfer->maxResponseBytes) {
            transfer->tooLarge = true;
            return 0; // curl ends the transfer with a write error
        }
        transfer->response.insert(transfer->response.end(), data, data + length);
        return length;
    }

    HttpClientOptions options;
    MultiHandle multi;
    // Raised before use, so the first request gets 1. Refused requests use up an id too.
    HttpRequestId nextId = 0;
    std::map<HttpRequestId, std::unique_ptr<Transfer>> transfers;
    // Requests refused before they started and transfers that finished, waiting for `pump`.
    std::vector<Finished> finished;
    // Ids whose notices are being delivered now; a cancel during delivery takes them out.
    std::set<HttpRequestId> delivering;

    // Queues the failure for the next `pump`, so the caller of `send` has the id in hand before a
    // handler hears of it.
    void refuse(HttpRequestId id, HttpHandlers handlers, Outcome outcome, std::string reason)
    {
        logWarning("http: request not started: " + reason);
        finished.push_back({ id, std::move(handlers), outcome, 0, {}, std::move(reason) });
    }

    // Builds a transfer ready to be added to `multi`, or returns null with `failure` filled in. It
    // moves the body out of `request`; the id and the handlers are left for `send` to set.
    std::unique_ptr<Transfer> prepare(HttpRequest& request, std::string& failure)
    {
        auto transfer = std::make_unique<Transfer>();
        transfer->easy.reset(curl_easy_init());
        if (!transfer->easy) {
            failure = "the HTTP library could not start a transfer";
            return nullptr;
        }
        CURL* easy = transfer->easy.get();
        HeaderList headers;
        bool hasExpect = false;
        for (const auto& header : request.headers) {
            // One malformed header refuses the whole request; it is not dropped silently. A colon
            // in the name would shift where the value begins.
            if (header.name.empty() || hasLineBreak(header.name) || hasLineBreak(header.value)
                || header.name.find(':') != std::string::npos) {
                failure = "malformed header \"" + header.name + "\"";
                return nullptr;
            }
            std::string line = header.name + ": " + header.value;
            // Comparing 7 characters takes in the terminator after the 6 letters, so "expect"
            // matches in any case but "Expected" does not.
            hasExpect = hasExpect || curl_strnequal(header.name.c_str(), "Expect", 7);
            // On failure the old list is untouched and still freed by `headers`. On success curl
            // returns the head of the list, the same pointer as before once the list has an entry,
            // so a `reset` without the `release` would free the list just stored.
            curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
            if (!grown) {
                failure = "out of memory for headers";
                return nullptr;
            }
            (void)headers.release(); // the grown list took over the old one
            headers.reset(grown);
        }
        // A large body would otherwise wait for "100 Continue", which many servers never send.
        if (!hasExpect) {
            // A name with nothing after the colon tells curl to leave that header out. Failing to
            // add it is not fatal; the request goes on with curl's default.
            curl_slist* grown = curl_slist_append(headers.get(), "Expect:");
            if (grown) {
                (void)headers.release(); // the grown list took over the old one
                headers.reset(grown);
            }
        }

        // Must come before the body's address is given to curl below, since curl reads it from
        // there and makes no copy.
        transfer->body = std::move(request.body);
        transfer->maxResponseBytes = options.maxResponseBytes;
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // `send` checks only the first address; this holds redirect targets to the same two
        // schemes.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        // Keeps curl from using signals for its timeouts, which does not mix with other threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_USERAGENT, options.userAgent.c_str());
        // curl keeps this pointer without copying the list. Moving `headers` into the transfer at
        // the end leaves the list at the same address, so the pointer stays good.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::receive);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
        // The way back from a bare curl handle to its transfer in `collectFinished`.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
        if (request.method == HttpMethod::Post) {
            static const char empty = 0;
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(
                easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body.size()));
            // The size is given separately, so zero bytes in the body are sent as they are. An
            // empty vector may have a null data pointer, which would make curl ask its read
            // callback for the body; the static byte with size 0 sends an empty one.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                transfer->body.empty() ? &empty : reinterpret_cast<const char*>(transfer->body.data()));
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        transfer->headers = std::move(headers);
        return transfer;
    }

    // Moves each ended transfer from `transfers` to `finished`, calling no handler.
    void collectFinished()
    {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
            // Copied now, because the message does not survive the removal of its handle below.
            CURLcode code = message->data.result;
            auto found = transfers.find(transfer->id);
            if (found == transfers.end()) continue;
            long status = 0;
            curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &status);
            Finished done { transfer->id, std::move(transfer->handlers), Outcome::Complete,
                static_cast<int>(status), {}, {} };
            // An HTTP error status is still a completed transfer: a 404 gives the status handler
            // 404 and then the complete handler its body. After a curl error the partial response
            // is dropped.
            if (code == CURLE_OK) {
                done.body = std::move(transfer->response);
            } else {
                done.outcome = isSecurityFailure(code) ? Outcome::SecurityError : Outcome::IoError;
                done.reason = transfer->tooLarge
                    ? "answer longer than " + std::to_string(transfer->maxResponseBytes) + " bytes"
                    : std::string(curl_easy_strerror(code))
                        + (transfer->errorText[0] ? std::string(": ") + transfer->errorText : std::string());
            }
            // The handle has to leave `multi` before the erase destroys it; `done` already holds
            // all that is needed from the transfer.
            curl_multi_remove_handle(multi.get(), transfer->easy.get());
            transfers.erase(found);
            finished.push_back(std::move(done));
        }
    }
};

CurlHttpClient::CurlHttpClient(HttpClientOptions options)
    : engine(std::make_unique<Impl>())
{
    initialiseCurlOnce();
    engine->options = std::move(options);
    engine->multi.reset(curl_multi_init());
    if (!engine->multi) logError("http: the HTTP library could not start; every request will fail");
}

CurlHttpClient::~CurlHttpClient()
{
    // Detaches the easy handles before they are freed. Requests still running or queued end
    // without a notice.
    for (auto& [id, transfer] : engine->transfers)
        curl_multi_remove_handle(engine->multi.get(), transfer->easy.get());
    engine->transfers.clear();
}

HttpRequestId CurlHttpClient::send(HttpRequest request, HttpHandlers handlers)
{
    Impl& impl = *engine;
    HttpRequestId id = ++impl.nextId;
    if (!isHttpAddress(request.url)) {
        impl.refuse(id, std::move(handlers), Impl::Outcome::SecurityError,
            "only http and https addresses are allowed");
        return id;
    }
    if (!impl.multi) {
        impl.refuse(id, std::move(handlers), Impl::Outcome::IoError, "the HTTP library is not available");
        return id;
    }
    std::string failure;
    auto transfer = impl.prepare(request, failure);
    if (!transfer) {
        impl.refuse(id, std::move(handlers), Impl::Outcome::IoError, failure);
        return id;
    }
    transfer->id = id;
    transfer->handlers = std::move(handlers);
    // The handlers are already inside the transfer, so a failure here takes them back out before
    // the transfer is destroyed on return.
    if (CURLMcode code = curl_multi_add_handle(impl.multi.get(), transfer->easy.get()); code != CURLM_OK) {
        impl.refuse(id, std::move(transfer->handlers), Impl::Outcome::IoError, curl_multi_strerror(code));
        return id;
    }
    impl.transfers.emplace(id, std::move(transfer));
    return id;
}

// A request can be running, waiting in `finished` or in the batch `pump` is delivering, so all
// three are cleared. An unknown or already ended id does nothing.
void CurlHttpClient::cancel(HttpRequestId id)
{
    Impl& impl = *engine;
    if (auto found = impl.transfers.find(id); found != impl.transfers.end()) {
        curl_multi_remove_handle(impl.multi.get(), found->second->easy.get());
        impl.transfers.erase(found);
    }
    std::erase_if(impl.finished, [id](const Impl::Finished& done) { return done.id == id; });
    impl.delivering.erase(id);
}

void CurlHttpClient::pump()
{
    Impl& impl = *engine;
    if (impl.multi && !impl.transfers.empty()) {
        int running = 0;
        // Does what can be done now without waiting for the network.
        curl_multi_perform(impl.multi.get(), &running);
        impl.collectFinished();
    }
    if (impl.finished.empty()) return;

    // Handlers may send and cancel requests: they run once the bookkeeping is done, and a request
    // cancelled by an earlier handler of the same batch hears nothing more.
    std::vector<Impl::Finished> batch;
    // Whatever a handler's `send` refuses goes into the emptied `finished` and is told by the next
    // `pump`, not in this loop.
    batch.swap(impl.finished);
    for (const auto& done : batch)
        impl.delivering.insert(done.id);
    for (auto& done : batch) {
        if (!impl.delivering.contains(done.id)) continue;
        if (done.status > 0 && done.handlers.status) done.handlers.status(done.status);
        // Asked again because the status handler may have cancelled its own request.
        if (!impl.delivering.contains(done.id)) continue;
        impl.delivering.erase(done.id);
        switch (done.outcome) {
        case Impl::Outcome::Complete:
            if (done.handlers.complete) done.handlers.complete(std::move(done.body));
            break;
        case Impl::Outcome::IoError:
            if (done.handlers.ioError) done.handlers.ioError(done.reason);
            break;
        case Impl::Outcome::SecurityError:
            if (done.handlers.securityError) done.handlers.securityError(done.reason);
            break;
        }
    }
}

// Counts ended requests whose handlers still wait for `pump`, but not the batch being delivered.
size_t CurlHttpClient::activeCount() const { return engine->transfers.size() + engine->finished.size(); }

// Applies to requests sent from now on; running ones keep the limits and timeouts `prepare` gave
// them.
void CurlHttpClient::setOptions(const HttpClientOptions& options) { engine->options = options; }

const HttpClientOptions& CurlHttpClient::options() const { return engine->options; }

void CurlHttpClient::waitForActivity(std::chrono::milliseconds maxWait)
{
    // Returns at once when notices are waiting, so that `pump` can deliver them without delay.
    if (!engine->multi || !engine->finished.empty()) return;
    int ready = 0;
    curl_multi_poll(engine->multi.get(), nullptr, 0, static_cast<int>(maxWait.count()), &ready);
}

}
