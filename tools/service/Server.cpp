/*
 * Answers the service's web routes on one httplib server: the signed endpoint, the page of a make,
 * and the pictures and videos behind it. bind() does the whole set-up in order: it opens the port,
 * settles the public URL, creates the outbox and endpoint that need that URL, then registers the
 * handlers; listen() afterwards blocks while they serve. The handlers share one Impl and look up
 * makes, render states and blobs in its Storage. A make key in a path must be 32 lower-case hex
 * digits, so a path of another shape matches no route and ends in the error handler.
 */
#include "Server.h"

#include "Outbox.h"

#include <httplib.h>
#include <platform/Files.h>
#include <regex>
#include <snowtrot/api/core/EndPointProtocol.h>

namespace service {

namespace {

    // Carries the request's content type from the pre-routing handler to the endpoint's handler,
    // under a name the HTTP library gives no meaning to.
    constexpr const char* RAW_TYPE_HEADER = "X-Endpoint-Content-Type";

    // Title, content and head go into the markup unescaped, so callers must pass text that is
    // already valid HTML. The head part lands before the title; the view page uses it for its
    // refresh tag.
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

    std::string notFoundPage()
    {
        return page("Not found", "<h1>Nothing here</h1><p>This dance does not exist.</p>");
    }

}

struct Server::Impl {
    httplib::Server http;
    Storage& storage;
    // The object endpointOwner holds; null until bind() has succeeded in taking a port.
    Endpoint* endpoint = nullptr;
    std::unique_ptr<Endpoint> endpointOwner;
    // Stays null when no SMTP URL is configured.
    std::unique_ptr<Outbox> outbox;
    std::function<void(std::string_view)> log;

    explicit Impl(Storage& store)
        : storage(store)
    {
    }
};

Server::Server(Storage& storage, ServerConfig config, std::function<void(std::string_view)> log)
    : m_impl(std::make_unique<Impl>(storage))
    , m_config(std::move(config))
{
    m_impl->log = std::move(log);
}

Server::~Server()
{
    stop();
    // After the server: no request can queue a mail any more.
    m_impl->outbox.reset();
}

// Must succeed before listen(): the routes, the endpoint and the outbox come into being here, not
// in the constructor.
int Server::bind()
{
    auto& http = m_impl->http;
    // bind_to_port only tells whether it worked, so the configured number stands for the result;
    // bind_to_any_port returns the port it found. Both ways of failing end below as -1.
    const int port = m_config.port == 0
        ? http.bind_to_any_port(m_config.host)
        : (http.bind_to_port(m_config.host, m_config.port) ? m_config.port : -1);
    if (port <= 0) return -1;
    if (m_config.publicUrl.empty())
        m_config.publicUrl = "http://" + m_config.host + ":" + std::to_string(port);
    // Paths are appended with their own leading slash, so a configured URL ending in "/" would
    // otherwise give "//view/...".
    while (!m_config.publicUrl.empty() && m_config.publicUrl.back() == '/')
        m_config.publicUrl.pop_back();
    // Stays an empty function without an SMTP URL, and calling an empty one throws, so the
    // endpoint has to test it before use.
    std::function<void()> mailsQueued;
    if (!m_config.smtpUrl.empty()) {
        m_impl->outbox = std::make_unique<Outbox>(m_impl->storage,
            platform::MailServer { .url = m_config.smtpUrl, .from = m_config.smtpFrom }, m_config.publicUrl,
            m_impl->log);
        // Holds a plain pointer, so the outbox must outlive the last request that can queue mail;
        // the destructor's order sees to that.
        mailsQueued = [outbox = m_impl->outbox.get()] { outbox->notify(); };
    }
    // Built only now because it takes the final public URL and the mail callback.
    m_impl->endpointOwner = std::make_unique<Endpoint>(
        m_impl->storage, EndpointConfig { m_config.secret, m_config.publicUrl, mailsQueued });
    m_impl->endpoint = m_impl->endpointOwner.get();

    // Handlers capture the Impl and a copy of the URL rather than the Server. The Impl owns the
    // HTTP server that holds them, so the pointer stays good as long as they exist.
    auto* impl = m_impl.get();
    const std::string publicUrl = m_config.publicUrl;
    // The default, 8u << 20, is 8388608 bytes. A larger body is answered with 413, which the error
    // handler below turns into an envelope or a page.
    http.set_payload_max_length(m_config.maxBodyBytes);

    // The HTTP library would read a multipart body itself; the endpoint reads it strictly instead,
    // so the type is moved aside before routing and only the endpoint sees it.
    http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        // The library hands the request over as const, and changing its headers at this point is
        // the only way to alter how it treats the body.
        auto& editable = const_cast<httplib::Request&>(request);
        const std::string type = editable.get_header_value("Content-Type");
        // Done on each path and before the header is set below, so a value the client sent under
        // this name does not reach the endpoint.
        editable.headers.erase(RAW_TYPE_HEADER);
        // Other paths keep their Content-Type. An endpoint request without one reaches the
        // endpoint with an empty type.
        if (editable.path == "/api/endpoint" && editable.has_header("Content-Type")) {
            editable.headers.erase("Content-Type");
            editable.headers.emplace(RAW_TYPE_HEADER, type);
        }
        // Tells the library to go on with its normal routing.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    http.Post("/api/endpoint", [impl](const httplib::Request& request, httplib::Response& response) {
        // A view of the request's own body, not a copy; it is good only while this handler runs.
        std::span<const uint8_t> body(
            reinterpret_cast<const uint8_t*>(request.body.data()), request.body.size());
        auto reply = impl->endpoint->handle(request.get_header_value(RAW_TYPE_HEADER), body);
        response.status = reply.status;
        response.set_content(reply.body, "application/xml; charset=utf-8");
        // The logger picks the note up from here. It is a normal response header, so the client
        // receives it too and it may hold only what a client may read.
        response.set_header("X-Log-Note", reply.logNote);
    });

    // Answers with a blob's bytes, or with the 404 page both when there is no blob name and when
    // the named file cannot be read.
    auto serveFile
        = [impl](httplib::Response& response, const std::optional<std::string>& blob, const char* type) {
              // The "none" text only marks the missing case and is not shown to anyone.
              auto bytes = blob ? impl->storage.readBlob(*blob) : platform::Error { "none" };
              if (!bytes) {
                  response.status = 404;
                  response.set_content(notFoundPage(), "text/html; charset=utf-8");
                  return;
              }
              response.set_content(std::string(bytes->begin(), bytes->end()), type);
          };

    http.Get(R"(/view/([0-9a-f]{32}))",
        [impl, publicUrl](const httplib::Request& request, httplib::Response& response) {
            const std::string key = request.matches[1];
            const auto make = impl->storage.findMake(key);
            if (!make) {
                response.status = 404;
                response.set_content(notFoundPage(), "text/html; charset=utf-8");
                return;
            }
            // Empty when no render was ever asked for, which is a different case from a job still
            // waiting.
            const auto render = impl->storage.renderStatus(make->id);
            const std::string poster = publicUrl + "/posters/" + key + ".jpg";
            const std::string thumbnail = publicUrl + "/thumbnails/" + key + ".jpg";
            std::string content = "<h1>Five elves, dancing</h1>";
            std::string head;
            // The video and poster routes answer 404 in other states, so the player is shown only
            // once the job is done.
            if (render && render->state == Storage::RenderState::Done) {
                // The video says what it is doing on itself, for anyone (or any tool) looking at the page.
                content
                    += "<p><video id=\"dance\" controls autoplay playsinline preload=\"auto\" width=\"568\" "
                       "height=\"320\" poster=\""
                    + poster + "\" src=\"" + publicUrl + "/videos/" + key
                    + ".mp4\"></video></p><script>(function(){var v=document.getElementById('dance');"
                      "function "
                      "note(){v.dataset.duration=String(v.duration);v.dataset.time=String(v.currentTime);}"
                      "v.addEventListener('loadedmetadata',note);v.addEventListener('timeupdate',note);"
                      "v.addEventListener('playing',function(){v.dataset.playing='true';note();});})();</"
                      "script>";
            } else if (render && render->state == Storage::RenderState::Failed) {
                // No refresh tag here: failure is final. A render that will be tried again is back
                // in the queued state and takes the branch below.
                content += "<p><img id=\"thumbnail\" src=\"" + thumbnail
                    + "\" width=\"460\" height=\"345\" alt=\"The dance's picture\"></p>"
                      "<p id=\"render-failed\">Sorry, this dance could not be made into a video.</p>";
            } else {
                // Not rendered yet (or never asked for): the picture, and a look again shortly.
                head = "<meta http-equiv=\"refresh\" content=\"10\">";
                // The thumbnail is stored together with the make, so it can be shown before any
                // render exists.
                content += "<p><img id=\"thumbnail\" src=\"" + thumbnail
                    + "\" width=\"460\" height=\"345\" alt=\"The dance's picture\"></p>";
                // Without a job nothing is being made, so the page refreshes but does not promise
                // a video.
                if (render)
                    content
                        += "<p id=\"being-made\">Your dance is being made. This page refreshes itself.</p>";
            }
            content += "<p>Made with Snowtrot.</p>";
            response.set_content(page("A Snowtrot dance", content, head), "text/html; charset=utf-8");
        });
    http.Get(R"(/store/start/([0-9a-f]{32}))",
        [impl, publicUrl](const httplib::Request& request, httplib::Response& response) {
            const std::string key = request.matches[1];
            // The key is checked first, so an unknown make gets a 404 here instead of a redirect
            // to one.
            if (!impl->storage.findMake(key)) {
                response.status = 404;
                response.set_content(notFoundPage(), "text/html; charset=utf-8");
                return;
            }
            response.set_redirect(publicUrl + "/view/" + key, 302);
        });
    http.Get(R"(/thumbnails/([0-9a-f]{32})\.jpg)",
        [impl, serveFile](const httplib::Request& request, httplib::Response& response) {
            auto make = impl->storage.findMake(request.matches[1]);
            serveFile(response, make ? std::optional(make->thumbnail) : std::nullopt, "image/jpeg");
        });
    // Rendered files; the library answers range requests on them, so a browser can seek.
    auto rendered = [impl, serveFile](const std::string& key, bool video, httplib::Response& response) {
        auto make = impl->storage.findMake(key);
        auto render = make ? impl->storage.renderStatus(make->id) : std::nullopt;
        std::optional<std::string> blob;
        // For a queued, running or failed job the blob stays empty and serveFile answers 404.
        if (render && render->state == Storage::RenderState::Done)
            blob = video ? render->video : render->poster;
        serveFile(response, blob, video ? "video/mp4" : "image/jpeg");
    };
    http.Get(R"(/videos/([0-9a-f]{32})\.mp4)",
        [rendered](const httplib::Request& request, httplib::Response& response) {
            rendered(request.matches[1], true, response);
        });
    http.Get(R"(/posters/([0-9a-f]{32})\.jpg)",
        [rendered](const httplib::Request& request, httplib::Response& response) {
            rendered(request.matches[1], false, response);
        });
    http.Get(R"(/actors/([0-9a-f]{32})\.png)",
        [impl, serveFile](const httplib::Request& request, httplib::Response& response) {
            serveFile(response, impl->storage.actorBlob(request.matches[1]), "image/png");
        });

    // Statuses the library sets itself (413 over the cap, 404 no route, 400 unreadable): the
    // endpoint's refusals stay XML envelopes, everything else gets a page.
    http.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        // Handlers that set an error status and wrote their own answer, such as the 404 page or an
        // endpoint refusal, keep it.
        if (!response.body.empty()) return;
        if (request.path == "/api/endpoint") {
            pugi::xml_document document;
            // Any other status counts as malformed: a GET on the endpoint's path finds no route,
            // and its 404 carries a malformed_request envelope.
            const bool tooLarge = response.status == 413;
            snowtrot::protocol::writeErrorAnswer(document, tooLarge ? "too_large" : "malformed_request",
                tooLarge ? "the request is larger than this service takes" : "the request could not be read");
            response.set_content(snowtrot::protocol::toText(document), "application/xml; charset=utf-8");
            response.set_header("X-Log-Note", tooLarge ? "refused: too_large" : "refused: malformed_request");
        } else {
            // Only the body is filled in; the status stays as the library set it.
            response.set_content(notFoundPage(), "text/html; charset=utf-8");
        }
    });

    http.set_logger([impl](const httplib::Request& request, const httplib::Response& response) {
        // The route, not the path: paths carry make keys, which are as good as passwords.
        static const std::regex keyed("/[0-9a-f]{32}");
        // Cut to 200 characters before matching, which bounds both the regex work and the line.
        // "/view/" followed by a key is logged as "/view/:key".
        std::string route = std::regex_replace(request.path.substr(0, 200), keyed, "/:key");
        for (auto& c : route) {
            // Control characters, line breaks among them, would split the log line. Bytes above
            // 0x7f are caught whether char is signed (they are negative) or not.
            if (c < 0x20 || c > 0x7e) c = '?';
        }
        std::string line = request.method + " " + route + " " + std::to_string(response.status);
        // A full line reads, for example, "POST /api/endpoint 413 refused: too_large".
        if (response.has_header("X-Log-Note")) line += " " + response.get_header_value("X-Log-Note");
        impl->log(line);
    });
    return port;
}

void Server::listen() { m_impl->http.listen_after_bind(); }

void Server::stop()
{
    // Does nothing when the server is not running, so the destructor may call it after an earlier
    // stop().
    if (m_impl && m_impl->http.is_running()) m_impl->http.stop();
}

}
