/*
 * Answers the service's HTTP requests: POSTs for the endpoint, and GETs for share pages, images
 * and videos. Server::bind takes the port, builds the Outbox (if mail is configured) and the
 * Endpoint, then registers the routes, so it must succeed before listen is called. beforeBody sees
 * a request first and refuses bad framing; a POST then goes through answerEndpoint to Endpoint,
 * while the GET routes look up a make or an actor in Storage and end in a page, a redirect or
 * serveFile. The reason for a storage failure passes from handler to logger in a thread-local
 * string, which the logger clears after writing its line.
 */
#include "Server.h"

#include "Outbox.h"
#include "SharePage.h"

#include <algorithm>
#include <charconv>
#include <platform/Files.h>
#include <regex>
#include <snowtrot/api/core/EndPointProtocol.h>

namespace service {

namespace {

    // Internal name for the client's Content-Type: beforeBody moves the value here and
    // answerEndpoint reads it back.
    constexpr const char* RAW_TYPE_HEADER = "X-Endpoint-Content-Type";
    constexpr const char* HTML = "text/html; charset=utf-8";
    constexpr const char* XML = "application/xml; charset=utf-8";
    /// Pieces a stored file is sent in: the memory one download holds.
    constexpr size_t PIECE_BYTES = size_t(64) * 1024;
    /// How long a link into the object store lasts: long enough to watch and seek a dance.
    constexpr int LINK_SECONDS = 15 * 60;

    /// Ranges one request may ask for (none overlapping).
    constexpr size_t MAX_RANGES = 16;

    /// The storage's reason for the request on this thread, logged with its line and never sent.
    thread_local std::string failureReason;

    // Inserts title, content and head as raw markup without escaping, so callers may pass fixed
    // text only, never anything taken from a request.
    std::string page(const std::string& title, const std::string& content, const std::string& head = {})
    {
        return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">" + head
            + "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
              "<title>"
            + title
            + "</"
              "title><style>body{font-family:sans-serif;background:#0b3d2e;color:#fff;text-align:center;"
              "margin:2em}"
              "img,video{max-width:100%;border:6px solid #fff;border-radius:12px}</style></head><body>"
            + content + "</body></html>\n";
    }

    void notFound(httplib::Response& response)
    {
        response.status = 404;
        response.set_content(notFoundPage(), HTML);
    }

    /// The storage failed: a page that says to come back; the reason goes to the log only.
    void unavailable(httplib::Response& response, const std::string& reason)
    {
        response.status = 503;
        response.set_header("Retry-After", "5");
        response.set_header("X-Log-Note", "storage unavailable");
        // Cut to 200 characters to keep the log line short; the logger picks it up on this same
        // thread once the answer is done.
        failureReason = reason.substr(0, 200);
        response.set_content(
            page("Try again",
                "<h1>One moment</h1><p>This dance cannot be shown right now. Please try again.</p>"),
            HTML);
    }

    // Refuses in the endpoint's own XML form, so its clients can parse a failure like any other
    // answer. The code goes into the log note as well, the message only to the client.
    void endpointRefusal(httplib::Response& response, int status, const char* code, const char* message)
    {
        pugi::xml_document document;
        snowtrot::protocol::writeErrorAnswer(document, code, message);
        response.status = status;
        response.set_content(snowtrot::protocol::toText(document), XML);
        response.set_header("X-Log-Note", std::string("refused: ") + code);
    }

    // Both ends are inclusive, as in HTTP, so the length is last - first + 1: 0-99 is 100 bytes.
    struct ByteRange {
        uint64_t first = 0;
        uint64_t last = 0;
    };

    // Reads a whole string of decimal digits, or nothing: a sign, a space or a trailing letter
    // ("12a") makes it fail.
    std::optional<uint64_t> number(std::string_view text)
    {
        uint64_t value = 0;
        // Nineteen digits at most: the largest such number, just under 10^19, still fits in 64
        // bits, whose limit is about 1.8 * 10^19.
        if (text.empty() || text.size() > 19) return std::nullopt;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    }

    /// The ranges of a "bytes=..." header against a file of `size` bytes, in order; none when the
    /// header asks for more than the file once over (too many, overlapping, or none satisfiable).
    std::optional<std::vector<ByteRange>> parseRanges(std::string_view header, uint64_t size)
    {
        constexpr std::string_view unit = "bytes=";
        // An empty file has no last byte, and size - 1 below would wrap around to a huge number.
        if (header.size() > 1024 || !header.starts_with(unit) || size == 0) return std::nullopt;
        header.remove_prefix(unit.size());
        std::vector<ByteRange> ranges;
        while (!header.empty()) {
            const size_t comma = header.find(',');
            std::string_view item = header.substr(0, comma);
            header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
            while (!item.empty() && item.front() == ' ')
                item.remove_prefix(1);
            while (!item.empty() && item.back() == ' ')
                item.remove_suffix(1);
            const size_t dash = item.find('-');
            if (dash == std::string_view::npos || ranges.size() >= MAX_RANGES) return std::nullopt;
            const auto from = item.substr(0, dash), to = item.substr(dash + 1);
            ByteRange range;
            // "-N" asks for the last N bytes. With a size of 1000, "-200" becomes 800-999, and
            // "-5000" is cut down to the whole file, 0-999.
            if (from.empty()) {
                auto suffix = number(to);
                if (!suffix || *suffix == 0) return std::nullopt;
                range = { size - std::min(*suffix, size), size - 1 };
            } else {
                // "N-" runs to the end of the file. With a size of 1000, "900-" and "900-5000"
                // both become 900-999, while "1000-" is refused because it starts past the last
                // byte. One bad item refuses the whole header.
                auto first = number(from);
                auto last = to.empty() ? std::optional(size - 1) : number(to);
                if (!first || !last || *last < *first || *first >= size) return std::nullopt;
                range = { *first, std::min(*last, size - 1) };
            }
            ranges.push_back(range);
        }
        if (ranges.empty()) return std::nullopt;
        // Once sorted by first byte, overlaps show up between neighbours, so one pass finds them.
        // 0-99 with 100-199 passes, since they only touch; 0-100 with 100-199 shares byte 100 and
        // is refused.
        std::sort(
            ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 1; i < ranges.size(); ++i) {
            if (ranges[i].first <= ranges[i - 1].last) return std::nullopt;
        }
        return ranges;
    }

    // Bytes 0 to 99 of a 1000-byte file give "bytes 0-99/1000".
    std::string contentRange(const ByteRange& range, uint64_t size)
    {
        return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/"
            + std::to_string(size);
    }

    /// Sends `length` bytes of the blob from `offset` in pieces.
    bool sendPiece(BlobReader& reader, uint64_t offset, uint64_t length, httplib::DataSink& sink)
    {
        // May send less than `length`: the library calls the provider again with a later offset
        // until the announced total has gone out, so memory stays at one piece.
        std::vector<uint8_t> piece(size_t(std::min<uint64_t>(length, PIECE_BYTES)));
        auto got = reader.read(offset, piece);
        // False aborts the download. An empty read has to count as failure too, because the offset
        // would not advance and the library would ask for the same bytes again and again.
        if (!got || *got == 0) return false;
        return sink.write(reinterpret_cast<const char*>(piece.data()), *got);
    }

}

// The state behind Server. The route handlers hold a plain pointer to it and run on the HTTP
// server's threads; bind fills in the fields below before listening starts, and the handlers then
// only read them.
struct Server::Impl {
    explicit Impl(Storage& store, const HttpLimits& limits)
        : http(limits)
        , storage(store)
    {
    }

    HttpServer http;
    // Borrowed, not owned: the storage must outlive the server.
    Storage& storage;
    std::unique_ptr<Endpoint> endpoint;
    // Null when no SMTP URL is configured. The endpoint's mail callback holds a plain pointer to
    // it.
    std::unique_ptr<Outbox> outbox;
    std::function<void(std::string_view)> log;
    std::string publicUrl;
    // Zero until bind copies the configured cap, which beforeBody and answerEndpoint both enforce.
    size_t maxBodyBytes = 0;

    /// Before any body is read: only the endpoint takes one, never compressed and never announced
    /// larger than the cap. The endpoint reads its multipart body itself, strictly, so its type is
    /// moved aside and the library never parses it.
    httplib::Server::HandlerResponse beforeBody(
        const httplib::Request& request, httplib::Response& response) const;
    void answerEndpoint(
        const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader);
    void sharePage(const std::string& key, httplib::Response& response);
    void storeLink(const std::string& key, httplib::Response& response);
    void thumbnail(const std::string& key, httplib::Response& response);
    void rendered(
        const std::string& key, bool video, const httplib::Request& request, httplib::Response& response);
    void actor(const std::string& id, const httplib::Request& request, httplib::Response& response);
    void serveFile(const std::string& blob, const char* type, const httplib::Request& request,
        httplib::Response& response);
    /// Where a page points a browser for a stored file: a short-lived link straight into an object
    /// store when the blobs live in one, else this service's own route for it.
    std::string fileUrl(const std::string& blob, const std::string& route);
    /// The make behind a key; false (the answer set) when there is none or the storage failed.
    std::optional<Storage::Make> make(const std::string& key, httplib::Response& response);
};

// Members are initialised in the order the class declares them, so engine, which reads
// config.limits, has to be declared ahead of serverConfig, which moves config away.
Server::Server(Storage& storage, ServerConfig config, std::function<void(std::string_view)> log)
    : engine(std::make_unique<Impl>(storage, config.limits))
    , serverConfig(std::move(config))
{
    engine->log = std::move(log);
}

Server::~Server()
{
    // stop() does nothing when the server is not running, for instance after a failed bind;
    // finish() is called either way.
    stop();
    engine->http.finish();
    // After the server: no request can queue a mail any more.
    engine->outbox.reset();
}

// Tells a failed lookup (503) from a lookup that found no make (404). An empty result means the
// response is already filled in, so callers just return without touching it.
std::optional<Storage::Make> Server::Impl::make(const std::string& key, httplib::Response& response)
{
    auto found = storage.findMake(key);
    if (!found) {
        unavailable(response, found.error());
        return std::nullopt;
    }
    if (!*found) notFound(response);
    return *found;
}

void Server::Impl::answerEndpoint(
    const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader)
{
    // Capped while it is read, however it is framed: nothing past the cap is kept.
    std::string body;
    // The reader returns false both when the callback stops it and when the transfer breaks; this
    // flag tells 413 from 400.
    bool tooLarge = false;
    const bool read = reader([&](const char* data, size_t length) {
        // Checked before appending: with a cap of 10 and 8 bytes held, a piece of 4 is dropped,
        // not stored. A chunked body announces no length, so beforeBody cannot catch it and this
        // is where it stops.
        if (body.size() + length > maxBodyBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (!read) {
        // The rest of the body may still be on its way, and on a connection kept open it would be
        // taken for the start of the next request.
        HttpServer::closeAfterAnswer();
        if (tooLarge)
            endpointRefusal(response, 413, "too_large", "the request is larger than this service takes");
        else
            endpointRefusal(response, 400, "malformed_request", "the request could not be read");
        return;
    }
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    // The type is an empty string when the client sent none. `bytes` only borrows `body`, so it is
    // valid no longer than this function.
    auto reply = endpoint->handle(request.get_header_value(RAW_TYPE_HEADER), bytes);
    response.status = reply.status;
    response.set_content(reply.body, XML);
    response.set_header("X-Log-Note", reply.logNote);
    if (!reply.failure.empty()) failureReason = reply.failure;
}

void Server::Impl::sharePage(const std::string& key, httplib::Response& response)
{
    const auto found = make(key, response);
    if (!found) return;
    const auto status = storage.renderStatus(found->id);
    if (!status) return unavailable(response, status.error());
    const auto& render = status.value();
    // No render yet means Waiting; a render that is neither Done nor Failed counts as BeingMade.
    const auto state = !render                          ? SharePageState::Waiting
        : render->state == Storage::RenderState::Done   ? SharePageState::Ready
        : render->state == Storage::RenderState::Failed ? SharePageState::Failed
                                                        : SharePageState::BeingMade;
    // The page escapes what it inserts; the files' links come from whoever stores them.
    SharePageLinks links = sharePageLinks(publicUrl, key);
    // The thumbnail belongs to the make itself, so its link is set in every state. Poster and
    // video come from the render, which may be empty unless the state is Ready.
    links.thumbnail = fileUrl(found->thumbnail, "/thumbnails/" + key + ".jpg");
    if (state == SharePageState::Ready) {
        links.poster = fileUrl(render->poster, "/posters/" + key + ".jpg");
        links.video = fileUrl(render->video, "/videos/" + key + ".mp4");
    }
    response.set_content(service::sharePage({ state, links }), HTML);
}

// The key is looked up before redirecting, so an unknown one gets a 404 here instead of a redirect
// to a page that does not exist.
void Server::Impl::storeLink(const std::string& key, httplib::Response& response)
{
    if (make(key, response)) response.set_redirect(publicUrl + "/view/" + key, 302);
}

void Server::Impl::thumbnail(const std::string& key, httplib::Response& response)
{
    // An empty request carries no Range header, so serveFile takes its whole-file path when it
    // sends the bytes itself. It is shared between threads and never changed.
    static const httplib::Request noRange;
    if (auto found = make(key, response)) serveFile(found->thumbnail, "image/jpeg", noRange, response);
}

// Serves the video or, with `video` false, the poster of the same render. Until the render is Done
// the answer is 404, whatever its current state.
void Server::Impl::rendered(
    const std::string& key, bool video, const httplib::Request& request, httplib::Response& response)
{
    const auto found = make(key, response);
    if (!found) return;
    const auto status = storage.renderStatus(found->id);
    if (!status) return unavailable(response, status.error());
    const auto& render = status.value();
    if (!render || render->state != Storage::RenderState::Done) return notFound(response);
    serveFile(video ? render->video : render->poster, video ? "video/mp4" : "image/jpeg", request, response);
}

void Server::Impl::actor(const std::string& id, const httplib::Request& request, httplib::Response& response)
{
    auto blob = storage.actorBlob(id);
    if (!blob) return unavailable(response, blob.error());
    // Two layers: the outer result says whether the storage answered, the inner optional whether
    // this actor has a blob. Hence the double dereference below.
    if (!*blob) return notFound(response);
    serveFile(**blob, "image/png", request, response);
}

// Asks for a new link on each call, so a page built later does not reuse one that has already been
// running out.
std::string Server::Impl::fileUrl(const std::string& blob, const std::string& route)
{
    // The link's signature is made of URL-safe characters and the store's own address only.
    if (auto link = storage.blobs().link(blob, LINK_SECONDS)) return *link;
    return publicUrl + route;
}

// Picks one of five answers in this order: a redirect into the object store, the whole file, 416
// for ranges it will not serve, one range, or several ranges in a multipart body.
void Server::Impl::serveFile(
    const std::string& blob, const char* type, const httplib::Request& request, httplib::Response& response)
{
    // From an object store the browser reads the bytes itself, ranges and all, through a link
    // that runs out soon; a cache must not keep the redirect past it.
    if (auto link = storage.blobs().link(blob, LINK_SECONDS)) {
        response.set_redirect(*link, 302);
        response.set_header("Cache-Control", "no-store");
        return;
    }
    auto opened = storage.openBlob(blob);
    if (!opened) return notFound(response);
    // Shared because the providers below run after this function has returned, and std::function
    // needs captures it can copy; the last copy closes over the reader's lifetime.
    std::shared_ptr<BlobReader> reader = std::move(*opened);
    const uint64_t size = reader->size();
    response.set_header("Accept-Ranges", "bytes");
    if (!request.has_header(HttpServer::RANGE_HEADER)) {
        response.set_content_provider(
            size_t(size), type, [reader](size_t offset, size_t length, httplib::DataSink& sink) {
                return sendPiece(*reader, offset, length, sink);
            });
        return;
    }
    const auto ranges = parseRanges(request.get_header_value(HttpServer::RANGE_HEADER), size);
    if (!ranges) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        response.set_content("", type);
        return;
    }
    response.status = 206;
    if (ranges->size() == 1) {
        const ByteRange range = ranges->front();
        response.set_header("Content-Range", contentRange(range, size));
        // The provider's offset counts from the start of the body, not of the file: for range
        // 500-599, offset 0 reads the file at 500.
        response.set_content_provider(size_t(range.last - range.first + 1), type,
            [reader, range](size_t offset, size_t length, httplib::DataSink& sink) {
                return sendPiece(*reader, range.first + offset, length, sink);
            });
        return;
    }
    // Several pieces: one body of parts, each with its own header, laid out before it is sent.
    struct Part {
        // `header` is the delimiter and headers ahead of the data; `start` is where that header
        // begins within the whole multipart body.
        std::string header;
        ByteRange range;
        uint64_t start = 0;
    };
    // The boundary marks where parts end, so it must not turn up inside the file's own bytes.
    const std::string boundary = randomToken();
    std::vector<Part> parts;
    uint64_t total = 0;
    // Adds up the exact body length, which must be known before sending. With 100-byte headers,
    // ranges 0-49 and 100-199 start at 0 and 150, and the closing line at 350.
    for (const auto& range : *ranges) {
        Part part { "\r\n--" + boundary + "\r\nContent-Type: " + type
                + "\r\nContent-Range: " + contentRange(range, size) + "\r\n\r\n",
            range, total };
        total += part.header.size() + (range.last - range.first + 1);
        parts.push_back(std::move(part));
    }
    const std::string closing = "\r\n--" + boundary + "--\r\n";
    total += closing.size();
    response.set_content_provider(size_t(total), "multipart/byteranges; boundary=" + boundary,
        [reader, parts = std::move(parts), closing](size_t offset, size_t, httplib::DataSink& sink) {
            // Finds the segment `offset` falls in and sends from there to that segment's end at
            // most, so the requested length can be ignored. In the layout above, offset 120 is
            // past the first header (0-99) and 20 bytes into its data, so it reads the file from
            // byte 20, up to 30 bytes. Parts must stay in body order: a part is reached only when
            // the offset lies beyond the ones before it.
            for (const auto& part : parts) {
                const uint64_t headerEnd = part.start + part.header.size();
                const uint64_t dataEnd = headerEnd + (part.range.last - part.range.first + 1);
                if (offset < headerEnd)
                    return sink.write(part.header.data() + (offset - part.start), size_t(headerEnd - offset));
                if (offset < dataEnd)
                    return sendPiece(
                        *reader, part.range.first + (offset - headerEnd), dataEnd - offset, sink);
            }
            // Past the last part only the closing delimiter remains. `parts` has at least two
            // entries here, so back() is valid.
            const uint64_t closingStart = parts.back().start + parts.back().header.size()
                + (parts.back().range.last - parts.back().range.first + 1);
            return sink.write(
                closing.data() + (offset - closingStart), size_t(closingStart + closing.size() - offset));
        });
}

httplib::Server::HandlerResponse Server::Impl::beforeBody(
    const httplib::Request& request, httplib::Response& response) const
{
    // The library passes the request as const, but the header changes below have to be seen by its
    // own body handling and by answerEndpoint.
    auto& editable = const_cast<httplib::Request&>(request);
    // Drops a header of this name sent by the client, so that the value read later can only be the
    // one moved here.
    editable.headers.erase(RAW_TYPE_HEADER);
    const bool toEndpoint = request.path == snowtrot::protocol::ENDPOINT_PATH && request.method == "POST";
    const bool chunked = request.has_header("Transfer-Encoding");
    const bool sized = request.has_header("Content-Length");
    // Other routes take GET and HEAD without a body; "Content-Length: 0" is let through because it
    // announces none. A GET or HEAD with a body gets 400, other methods 405. A POST to any other
    // path, or a PUT to the endpoint's, ends here too.
    if (!toEndpoint) {
        if ((chunked || (sized && request.get_header_value("Content-Length") != "0"))
            || (request.method != "GET" && request.method != "HEAD")) {
            HttpServer::closeAfterAnswer();
            response.status = request.method == "GET" || request.method == "HEAD" ? 400 : 405;
            response.set_content(page("Not here", "<h1>Nothing here</h1>"), HTML);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }
    // The body has not been read at this point, so the connection cannot be used for another
    // request.
    auto refuse = [&](int status, const char* code, const char* message) {
        HttpServer::closeAfterAnswer();
        endpointRefusal(response, status, code, message);
        return httplib::Server::HandlerResponse::Handled;
    };
    const std::string encoding = request.get_header_value("Content-Encoding");
    if (!encoding.empty() && encoding != "identity")
        return refuse(415, "unsupported_encoding", "request bodies are never compressed");
    // A list such as "gzip, chunked" is refused as well, since the comparison is against the whole
    // value.
    if (chunked && request.get_header_value("Transfer-Encoding") != "chunked")
        return refuse(400, "malformed_request", "only chunked transfers are taken");
    // Two framings could disagree on where the body ends, so exactly one of them must be present.
    if (chunked && sized) return refuse(400, "malformed_request", "both a length and chunks");
    if (!chunked && !sized) return refuse(411, "length_required", "the request has no length");
    if (sized) {
        auto length = number(request.get_header_value("Content-Length"));
        if (!length) return refuse(400, "malformed_request", "the length is not a number");
        // Refuses early on the announced length, before any of the body is taken in; a length
        // equal to the cap is allowed.
        if (*length > maxBodyBytes)
            return refuse(413, "too_large", "the request is larger than this service takes");
    }
    // Copied out before the header is erased. Without a Content-Type nothing is moved, and the
    // endpoint is handed an empty type.
    const std::string type = request.get_header_value("Content-Type");
    if (request.has_header("Content-Type")) {
        editable.headers.erase("Content-Type");
        editable.headers.emplace(RAW_TYPE_HEADER, type);
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

// Returns the port actually bound, or -1 when binding fails, in which case no endpoint, outbox or
// route has been set up.
int Server::bind()
{
    auto& http = engine->http;
    const int port = serverConfig.port == 0
        ? http.bind_to_any_port(serverConfig.host)
        : (http.bind_to_port(serverConfig.host, serverConfig.port) ? serverConfig.port : -1);
    if (port <= 0) return -1;
    http.started();
    // Needs the real port, so it can only be filled in after binding: a configured port of 0 lets
    // the system choose one.
    if (serverConfig.publicUrl.empty())
        serverConfig.publicUrl = "http://" + serverConfig.host + ":" + std::to_string(port);
    // Routes are appended with their own leading slash, so one left here would give "//view/...".
    while (!serverConfig.publicUrl.empty() && serverConfig.publicUrl.back() == '/')
        serverConfig.publicUrl.pop_back();
    // Stays empty without an SMTP URL, and calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> mailsQueued;
    if (!serverConfig.smtpUrl.empty()) {
        engine->outbox = std::make_unique<Outbox>(engine->storage,
            platform::MailServer { .url = serverConfig.smtpUrl, .from = serverConfig.smtpFrom },
            serverConfig.publicUrl, engine->log);
        // A plain pointer: the outbox must outlive the last request, which is why the destructor
        // resets it after the server has finished.
        mailsQueued = [outbox = engine->outbox.get()] { outbox->notify(); };
    }
    EndpointConfig endpoint = serverConfig.endpoint;
    // Secret, public URL and callback replace whatever the nested endpoint settings hold. The URL
    // is copied only now, after its fallback and trimming.
    endpoint.secret = serverConfig.secret;
    endpoint.publicUrl = serverConfig.publicUrl;
    endpoint.mailsQueued = mailsQueued;
    engine->endpoint = std::make_unique<Endpoint>(engine->storage, std::move(endpoint));
    engine->publicUrl = serverConfig.publicUrl;
    engine->maxBodyBytes = serverConfig.maxBodyBytes;
    // The handlers keep this pointer. They live inside `http`, itself a member of Impl, so they do
    // not outlast it.
    auto* impl = engine.get();

    http.set_pre_routing_handler([impl](const httplib::Request& request, httplib::Response& response) {
        return impl->beforeBody(request, response);
    });

    // This overload with a content reader leaves the body unread until the handler asks for it,
    // which lets answerEndpoint stop at the cap.
    http.Post(snowtrot::protocol::ENDPOINT_PATH,
        [impl](const httplib::Request& request, httplib::Response& response,
            const httplib::ContentReader& reader) { impl->answerEndpoint(request, response, reader); });
    // The pattern must match the whole path and admits just 32 lowercase hex digits, so a key
    // needs no escaping in the URLs built from it. Any other form finds no route and gets a 404.
    http.Get(R"(/view/([0-9a-f]{32}))", [impl](const httplib::Request& request, httplib::Response& response) {
        impl->sharePage(request.matches[1], response);
    });
    http.Get(R"(/store/start/([0-9a-f]{32}))",
        [impl](const httplib::Request& request, httplib::Response& response) {
            impl->storeLink(request.matches[1], response);
        });
    http.Get(R"(/thumbnails/([0-9a-f]{32})\.jpg)",
        [impl](const httplib::Request& request, httplib::Response& response) {
            impl->thumbnail(request.matches[1], response);
        });
    http.Get(R"(/videos/([0-9a-f]{32})\.mp4)",
        [impl](const httplib::Request& request, httplib::Response& response) {
            impl->rendered(request.matches[1], true, request, response);
        });
    http.Get(R"(/posters/([0-9a-f]{32})\.jpg)",
        [impl](const httplib::Request& request, httplib::Response& response) {
            impl->rendered(request.matches[1], false, request, response);
        });
    http.Get(R"(/actors/([0-9a-f]{32})\.png)",
        [impl](const httplib::Request& request, httplib::Response& response) {
            impl->actor(request.matches[1], request, response);
        });

    // Statuses the library sets itself (404 no route, 400 unreadable): the endpoint's refusals
    // stay XML envelopes, everything else gets a page.
    http.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        // Also runs for error statuses set by the handlers above; an answer that already has a
        // body is left as it is.
        if (!response.body.empty() || response.content_provider_) return;
        if (request.path == snowtrot::protocol::ENDPOINT_PATH) {
            endpointRefusal(response, response.status, "malformed_request", "the request could not be read");
        } else if (response.status != 416) {
            response.set_content(notFoundPage(), HTML);
        }
    });

    http.set_logger([impl](const httplib::Request& request, const httplib::Response& response) {
        // The route, not the path: paths carry make keys, which are as good as passwords.
        static const std::regex keyed("/[0-9a-f]{32}");
        // "/videos/" plus a key plus ".mp4" is logged as "/videos/:key.mp4".
        std::string route = std::regex_replace(request.path.substr(0, 200), keyed, "/:key");
        for (auto& c : route) {
            // A line break in a path would split the log entry. Where char is signed, bytes from
            // 0x80 up are negative and fall under the first test; where it is unsigned, the second
            // catches them.
            if (c < 0x20 || c > 0x7e) c = '?';
        }
        std::string method = request.method.substr(0, 16);
        for (auto& c : method) {
            if (c < 0x20 || c > 0x7e) c = '?';
        }
        std::string line = method + " " + route + " " + std::to_string(response.status);
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on `" " + string`.
        if (response.has_header("X-Log-Note"))
            line.append(" ").append(response.get_header_value("X-Log-Note"));
        if (!failureReason.empty()) line.append(": ").append(failureReason);
        // Threads serve many requests, so a reason left here would be logged with the next one on
        // this thread.
        failureReason.clear();
        impl->log(line);
    });
    return port;
}

// Blocks while the server runs and returns once it has been stopped; bind must have succeeded
// before.
void Server::listen() { engine->http.listen_after_bind(); }

// May be called repeatedly: the destructor calls it again, and the check for a running server
// makes further calls do nothing.
void Server::stop()
{
    if (engine && engine->http.is_running()) engine->http.stop();
}

}
