/*
 * Keeps blobs as objects in one bucket of an S3-compatible store, over libcurl. Each call builds a
 * Request and hands it to perform, which signs and sends it and returns an Answer; succeeded
 * judges that answer and reasonOf words its failure. Large blobs go up in parts, while reads pass
 * piece by piece through a sink, so that whole reads and ranged ones share stream. Links are
 * signed here by hand, without a request, since somebody else will use them. Settings come from
 * readS3Settings, and S3BlobStore::open makes sure of the bucket first.
 */
#include "S3BlobStore.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <fstream>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <pugixml.hpp>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>

// Requests name only the fields they set; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace service {

namespace {

    constexpr const char* HEX = "0123456789abcdef";

    // Two lower-case digits a byte, the high half first: 0x3f gives "3f". Signatures and hashes
    // are compared as text, so the case matters.
    std::string hex(std::span<const uint8_t> bytes)
    {
        std::string text;
        text.reserve(bytes.size() * 2);
        for (const uint8_t byte : bytes) {
            text += HEX[byte >> 4];
            text += HEX[byte & 15];
        }
        return text;
    }

    std::string sha256Hex(std::span<const uint8_t> bytes)
    {
        std::array<uint8_t, SHA256_DIGEST_LENGTH> digest {};
        SHA256(bytes.data(), bytes.size(), digest.data());
        return hex(digest);
    }

    std::string sha256Hex(const std::string& text)
    {
        return sha256Hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }

    // Returns the raw bytes, not hex, because presign feeds each result in as the next key. The
    // buffer has room for the longest digest and is cut to the length written, 32 bytes for
    // SHA-256.
    std::vector<uint8_t> hmac(std::span<const uint8_t> key, const std::string& text)
    {
        std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
        unsigned length = 0;
        HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const uint8_t*>(text.data()),
            text.size(), out.data(), &length);
        out.resize(length);
        return out;
    }

    /// Percent-encoding as signing wants it: everything but letters, digits and "-._~".
    std::string encode(const std::string& text)
    {
        std::string out;
        for (const char c : text) {
            // Unsigned, since isalnum is undefined for a negative char and the shifts below need 0
            // to 255.
            const auto byte = uint8_t(c);
            if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
                out += c;
            } else {
                out += '%';
                // The signing rules want upper-case digits: "/" becomes "%2F" and "+" becomes
                // "%2B".
                out += char(std::toupper(HEX[byte >> 4]));
                out += char(std::toupper(HEX[byte & 15]));
            }
        }
        return out;
    }

    std::string trim(const std::string& text)
    {
        // Text of nothing but blanks has no first character to find and gives an empty string.
        const auto start = text.find_first_not_of(" \t\r\n");
        if (start == std::string::npos) return {};
        const auto end = text.find_last_not_of(" \t\r\n");
        return text.substr(start, end + 1 - start);
    }

    /// "host[:port]" of an "http(s)://host[:port][/...]" address; empty when it is not one.
    std::string hostOf(const std::string& url)
    {
        // The port stays in the result because it is part of the Host header that presign signs.
        // The scheme must be written in lower case.
        const auto scheme = url.find("://");
        if (scheme == std::string::npos) return {};
        const std::string prefix = url.substr(0, scheme);
        if (prefix != "http" && prefix != "https") return {};
        const auto start = scheme + 3;
        const auto end = url.find('/', start);
        return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    void initialiseCurl()
    {
        // Global set-up must happen once before requests run on several threads; later callers
        // wait for the first to finish.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    // What came of one request. A failure is curl's, with status 0 if no answer came at all; an
    // error the store itself reports leaves it empty and shows in status and body.
    struct Answer {
        long status = 0;
        std::string body;
        std::string failure;
        std::string etag;
        /// -1 when the answer gave none.
        int64_t contentLength = -1;
    };

    // Called by curl for each header line, which is not null-terminated and so is copied first.
    // Names are compared without case, since HTTP/2 sends them in lower case. The ETag keeps its
    // quotes, as the completion of an upload hands it back unchanged. Returning less than the full
    // size would abort the transfer.
    size_t readHeader(char* buffer, size_t size, size_t count, void* data)
    {
        const std::string line(buffer, size * count);
        if (line.size() > 5 && strncasecmp(line.c_str(), "etag:", 5) == 0)
            static_cast<Answer*>(data)->etag = trim(line.substr(5));
        if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0)
            static_cast<Answer*>(data)->contentLength = std::strtoll(line.c_str() + 15, nullptr, 10);
        return size * count;
    }

    // A view of the caller's bytes with a cursor; the bytes must stay in place until the request
    // ends.
    struct Upload {
        std::span<const uint8_t> bytes;
        size_t sent = 0;
    };

    size_t readUpload(char* buffer, size_t size, size_t count, void* data)
    {
        auto* upload = static_cast<Upload*>(data);
        // The smaller of curl's room and what is left; once all is sent this is 0, which tells
        // curl the body is over.
        const size_t n = std::min(size * count, upload->bytes.size() - upload->sent);
        std::memcpy(buffer, upload->bytes.data() + upload->sent, n);
        upload->sent += n;
        return n;
    }

    // Borrows everything it points to from perform, for the length of one transfer.
    struct Download {
        const std::function<bool(std::span<const uint8_t>)>* sink = nullptr;
        std::string* errorBody = nullptr;
        CURL* curl = nullptr;
    };

    size_t writeDownload(char* buffer, size_t size, size_t count, void* data)
    {
        auto* download = static_cast<Download*>(data);
        // The status line comes before the body, so the code is already known at the first piece.
        long status = 0;
        curl_easy_getinfo(download->curl, CURLINFO_RESPONSE_CODE, &status);
        // An error's body is the store's XML, kept short for its code; only a success is the object.
        if (status < 200 || status >= 300) {
            // Once 4096 bytes are held, further pieces are dropped but still reported as taken, so
            // the transfer ends normally and the status is kept.
            if (download->errorBody->size() < 4096)
                download->errorBody->append(buffer, std::min<size_t>(size * count, 4096));
            return size * count;
        }
        // Taking 0 bytes of a piece makes curl stop with a write error, so a sink that refuses
        // turns into a failed request.
        return (*download->sink)(std::span(reinterpret_cast<const uint8_t*>(buffer), size * count))
            ? size * count
            : 0;
    }

    /// The store's error code from an error answer ("NoSuchKey"), or the status.
    std::string reasonOf(const Answer& answer)
    {
        // A transfer that failed has no store answer worth reading, so curl's reason goes first.
        // Otherwise the text is like "the object store answered 404 NoSuchKey", or the status
        // alone when the body is empty or not XML.
        if (!answer.failure.empty()) return answer.failure;
        pugi::xml_document document;
        std::string code;
        if (document.load_buffer(answer.body.data(), answer.body.size()))
            code = document.child("Error").child_value("Code");
        // The code is the store's own word; only a short, plain one is passed on.
        if (code.size() > 64
            || code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
                != std::string::npos)
            code.clear();
        return "the object store answered " + std::to_string(answer.status)
            + (code.empty() ? "" : " " + code);
    }

    // The body and the sink are borrowed, so both must outlive the call to perform.
    struct Request {
        std::string method = "GET";
        /// After the bucket: "/name", or "" for the bucket itself.
        std::string path;
        /// Already encoded and in order, without the "?".
        std::string query;
        std::span<const uint8_t> body;
        std::string contentType;
        /// "FIRST-LAST" for a ranged GET.
        std::string range;
        /// Where the object's bytes go on success; else they are collected in the answer.
        const std::function<bool(std::span<const uint8_t>)>* sink = nullptr;
    };

    // The returned function holds a reference to out, which must outlive it. Past 16 MiB in all it
    // refuses the piece, and the request fails.
    std::function<bool(std::span<const uint8_t>)> collectInto(std::string& out)
    {
        return [&out](std::span<const uint8_t> piece) {
            // No answer but an object is large; listings and upload replies stay small.
            if (out.size() + piece.size() > (size_t(16) << 20)) return false;
            out.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        };
    }

    // Sends one request and waits for its end. Errors come back inside the Answer, so callers
    // check it with succeeded before they use the body or headers.
    Answer perform(const S3Settings& settings, const Request& request)
    {
        initialiseCurl();
        Answer answer;
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) {
            answer.failure = "cannot start a request to the object store";
            return answer;
        }
        CURL* handle = curl.get();
        // The bucket goes into the path, not the host name. The query is put in as it stands, so
        // callers encode its values.
        const std::string url = settings.endpoint + "/" + settings.bucket + request.path
            + (request.query.empty() ? "" : "?" + request.query);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        // Keeps curl from using signals for its timeouts, which does not go with several threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
        // A stalled store fails the call instead of holding a worker forever.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1024L);
        // Gives up after 30 seconds below 1024 bytes a second. There is no limit on the whole
        // time, so a large blob may take long as long as it moves.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        // Tells curl which signature to make and for which region and service; it takes the access
        // key as the user name and the secret key as the password.
        const std::string signing = "aws:amz:" + settings.region + ":s3";
        curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, signing.c_str());
        curl_easy_setopt(handle, CURLOPT_USERNAME, settings.accessKey.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, settings.secretKey.c_str());

        std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
        auto addHeader = [&](const std::string& line) {
            // Appending returns the head of the list, so ownership is let go for the call and
            // taken back from its result.
            headers.reset(curl_slist_append(headers.release(), line.c_str()));
        };
        // The store checks the body against this hash, so a torn upload is never stored.
        addHeader("x-amz-content-sha256: " + sha256Hex(request.body));
        if (!request.contentType.empty()) addHeader("Content-Type: " + request.contentType);
        if (!request.range.empty()) curl_easy_setopt(handle, CURLOPT_RANGE, request.range.c_str());

        Upload upload { request.body };
        if (request.method == "PUT") {
            curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(handle, CURLOPT_READFUNCTION, readUpload);
            curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
            // With the size known curl announces a Content-Length instead of sending the body in
            // chunks.
            curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(request.body.size()));
        } else if (request.method == "POST") {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            // curl keeps this pointer without copying the bytes; the explicit size below lets the
            // body hold zero bytes.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        } else if (request.method == "HEAD") {
            // Without this curl would wait for the body that the answer's Content-Length speaks
            // of.
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        } else if (request.method != "GET") {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

        // Needs a name of its own, as Download keeps a pointer to it during the transfer. Error
        // bodies land in the same answer.body, written directly by writeDownload.
        const auto collect = collectInto(answer.body);
        Download download { request.sink ? request.sink : &collect, &answer.body, handle };
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeDownload);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, readHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &answer);
        const CURLcode code = curl_easy_perform(handle);
        // Asked for even after a failure: a transfer that broke halfway may carry status 200
        // together with a failure.
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
        // curl's own words name the failure, never the address or the key.
        if (code != CURLE_OK)
            answer.failure
                = std::string("the object store could not be reached: ") + curl_easy_strerror(code);
        return answer;
    }

    /// "a thumbnail" for a blob's name: messages name the kind only, since names hold make keys.
    std::string kindOf(const std::string& name)
    {
        const std::string kind = name.substr(0, name.find('-'));
        return (kind == "actor" ? "an " : "a ") + kind;
    }

    /// What a browser is told the object is, by the blob's extension.
    std::string contentTypeOf(const std::string& name)
    {
        if (name.ends_with(".mp4")) return "video/mp4";
        if (name.ends_with(".jpg")) return "image/jpeg";
        if (name.ends_with(".png")) return "image/png";
        return "application/octet-stream";
    }

    bool succeeded(const Answer& answer)
    {
        // Both are needed, because a download cut off in the middle can still show a 2xx status.
        return answer.failure.empty() && answer.status >= 200 && answer.status < 300;
    }

    /// Seconds since 1970 of an ISO 8601 time in UTC ("2026-12-31T01:12:38.000Z"); 0 when unreadable.
    int64_t parseTime(const std::string& text)
    {
        // Reading stops after the seconds, so a fraction and the "Z" are ignored.
        std::tm parts {};
        if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &parts.tm_year, &parts.tm_mon,
                &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec)
            != 6)
            return 0;
        // The structure counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
        // timegm then reads the parts as UTC, whatever the machine's time zone.
        parts.tm_year -= 1900;
        parts.tm_mon -= 1;
        return int64_t(timegm(&parts));
    }

}

// Reads "key = value" lines and checks them as a whole, so that a mistake shows at the start and
// not at the first request. Messages give a line's number but not its text, which may hold the
// secret.
platform::Result<S3Settings> readS3Settings(const std::string& path, const std::string& bucket)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return platform::Error { "cannot read the object store settings file" };
    // Any right for group or others is refused: mode 0600 passes, 0640 does not.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return platform::Error {
            "the object store settings file holds a key: let only its owner read it (chmod 600)"
        };
    std::ifstream in(path);
    if (!in) return platform::Error { "cannot read the object store settings file" };
    S3Settings settings;
    settings.bucket = bucket;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // At most 100 lines of 4096 characters are taken, so a wrong path to some big file ends
        // early.
        if (number > 100 || line.size() > 4096)
            return platform::Error { "the object store settings file is too long" };
        // A "#" begins a comment wherever it stands, so a value cannot contain one. Lines left
        // blank are skipped but still counted.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const auto equals = line.find('=');
        const std::string where = "the object store settings file, line " + std::to_string(number);
        if (equals == std::string::npos) return platform::Error { where + ": not \"key = value\"" };
        // Split at the first "=", so a value may itself contain or end in "=". If a key is
        // repeated, the last one counts.
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        if (key == "endpoint") {
            settings.endpoint = value;
        } else if (key == "public_endpoint") {
            settings.publicEndpoint = value;
        } else if (key == "region") {
            settings.region = value;
        } else if (key == "access_key") {
            settings.accessKey = value;
        } else if (key == "secret_key") {
            settings.secretKey = value;
        } else {
            return platform::Error { where + ": unknown key" };
        }
    }
    // perform and presign add their own "/" after the address.
    while (!settings.endpoint.empty() && settings.endpoint.back() == '/')
        settings.endpoint.pop_back();
    while (!settings.publicEndpoint.empty() && settings.publicEndpoint.back() == '/')
        settings.publicEndpoint.pop_back();
    // hostOf comes first: once it has found a host, "://" is known to be there and the search for
    // a further "/" can start behind it. A path is refused, as the bucket must follow the host
    // directly.
    if (hostOf(settings.endpoint).empty()
        || settings.endpoint.find('/', settings.endpoint.find("://") + 3) != std::string::npos)
        return platform::Error { "the object store settings file needs endpoint = http(s)://HOST[:PORT]" };
    if (!settings.publicEndpoint.empty() && hostOf(settings.publicEndpoint).empty())
        return platform::Error {
            "the object store settings file's public_endpoint is not an http(s) address"
        };
    if (settings.accessKey.empty() || settings.secretKey.empty())
        return platform::Error { "the object store settings file needs access_key and secret_key" };
    // The region becomes one field of the "/"-separated scope that is signed, so a slash or space
    // in it would spoil the signature.
    if (settings.region.empty() || settings.region.find_first_of("/ ") != std::string::npos)
        return platform::Error { "the object store settings file's region is not a region name" };
    return settings;
}

// S3 takes no part under 5 MiB but the last, so a smaller partBytes is raised to 5242880.
S3BlobStore::S3BlobStore(S3Settings settings, size_t partBytes)
    : s3Settings(std::move(settings))
    , partSize(std::max(partBytes, size_t(5) << 20))
{
    // Filled in once here, so the signing of links can use the public address without asking
    // whether one was set.
    if (s3Settings.publicEndpoint.empty()) s3Settings.publicEndpoint = s3Settings.endpoint;
}

S3BlobStore::~S3BlobStore() = default;

// Checks the bucket's name, asks the store for it and creates it if it is missing. A store object
// is returned only when the bucket answered or was made.
platform::Result<std::unique_ptr<S3BlobStore>> S3BlobStore::open(S3Settings settings, size_t partBytes)
{
    // Bucket names as stores take them everywhere: lower-case letters, digits, '-' and '.'.
    const auto& bucket = settings.bucket;
    // Besides the allowed characters, the first and last must be a letter or digit. The reference
    // points into settings and must not be used once they are moved into the store below.
    if (bucket.size() < 3 || bucket.size() > 63
        || bucket.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") != std::string::npos
        || !std::isalnum(uint8_t(bucket.front())) || !std::isalnum(uint8_t(bucket.back())))
        return platform::Error { "a bucket name is 3-63 lower-case letters, digits, '-' and '.'" };
    std::unique_ptr<S3BlobStore> store(new S3BlobStore(std::move(settings), partBytes));
    // A one-name listing rather than a HEAD, whose answer would carry no reason.
    Answer head = perform(store->s3Settings, { .method = "GET", .query = "list-type=2&max-keys=1" });
    // Only a 404 leads to creating the bucket; a refusal such as 403 is reported, since the bucket
    // may well exist.
    if (head.failure.empty() && head.status == 404) {
        Answer made = perform(store->s3Settings, { .method = "PUT" });
        // A 409 says the bucket exists by now, as when another instance started at the same moment
        // and made it first.
        if (!succeeded(made) && made.status != 409)
            return platform::Error { "cannot create the bucket: " + reasonOf(made) };
    } else if (!succeeded(head)) {
        return platform::Error { "cannot use the bucket: " + reasonOf(head) };
    }
    return store;
}

platform::Status S3BlobStore::put(const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (!isBlobName(name)) return platform::Error { "not a blob name" };
    // A blob of exactly partSize bytes still goes up whole; one byte more makes two parts.
    return bytes.size() > partSize ? putInParts(name, bytes) : putWhole(name, bytes);
}

platform::Status S3BlobStore::putWhole(const std::string& name, std::span<const uint8_t> bytes)
{
    // The content type is stored with the object, and a browser following a link gets it from
    // there.
    Answer answer = perform(s3Settings,
        { .method = "PUT", .path = "/" + name, .body = bytes, .contentType = contentTypeOf(name) });
    if (!succeeded(answer))
        return platform::Error { "cannot store " + kindOf(name) + ": " + reasonOf(answer) };
    return {};
}

// Starts an upload, sends the parts in turn and completes it; the object appears under its name
// only at the completion. Any failure after the start ends in the DELETE below.
platform::Status S3BlobStore::putInParts(const std::string& name, std::span<const uint8_t> bytes)
{
    const std::string path = "/" + name;
    // The content type is given here, since the parts carry none of their own.
    Answer started = perform(s3Settings,
        { .method = "POST", .path = path, .query = "uploads=", .contentType = contentTypeOf(name) });
    pugi::xml_document document;
    std::string uploadId;
    if (succeeded(started) && document.load_buffer(started.body.data(), started.body.size()))
        uploadId = document.child("InitiateMultipartUploadResult").child_value("UploadId");
    // Also reached when the store answered well but the reply held no id, without which no part
    // can be sent.
    if (uploadId.empty())
        return platform::Error { "cannot start uploading " + kindOf(name) + ": " + reasonOf(started) };
    // The id is the store's own text and may hold characters that have a meaning in a query.
    const std::string upload = "uploadId=" + encode(uploadId);

    pugi::xml_document complete;
    auto parts = complete.append_child("CompleteMultipartUpload");
    std::string failure;
    int number = 0;
    // With 12 MiB and parts of 5 MiB this sends 5, 5 and 2 MiB as parts 1, 2 and 3; numbers start
    // at 1.
    for (size_t offset = 0; offset < bytes.size(); offset += partSize) {
        ++number;
        const auto piece = bytes.subspan(offset, std::min(partSize, bytes.size() - offset));
        Answer sent = perform(s3Settings,
            { .method = "PUT",
                .path = path,
                .query = "partNumber=" + std::to_string(number) + "&" + upload,
                .body = piece });
        // A part without an ETag cannot be named in the completion, so it counts as failed.
        // reasonOf gives some text in each case, so a non-empty failure also serves as the flag
        // below.
        if (!succeeded(sent) || sent.etag.empty()) {
            failure = reasonOf(sent);
            break;
        }
        // The completion must list the parts in rising order, which sending them one after another
        // gives.
        auto part = parts.append_child("Part");
        part.append_child("PartNumber").text().set(number);
        part.append_child("ETag").text().set(sent.etag.c_str());
    }
    if (failure.empty()) {
        std::ostringstream text;
        complete.save(text, "", pugi::format_raw);
        // Held in a variable because the request only views these bytes.
        const std::string body = text.str();
        Answer done = perform(s3Settings,
            { .method = "POST",
                .path = path,
                .query = upload,
                .body = std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()),
                .contentType = "application/xml" });
        // A completion can fail inside a 200 answer: its body is then an Error.
        pugi::xml_document result;
        // Success needs the right root element as well as the status; anything else falls through
        // to the clean-up.
        if (succeeded(done) && result.load_buffer(done.body.data(), done.body.size())
            && result.child("CompleteMultipartUploadResult"))
            return {};
        failure = reasonOf(done);
    }
    // Parts of an unfinished upload are never an object; they are let go at once.
    (void)perform(s3Settings, { .method = "DELETE", .path = path, .query = upload });
    // Reports what stopped the upload; the result of the clean-up does not replace it.
    return platform::Error { "cannot store " + kindOf(name) + ": " + failure };
}

// Passes the object's bytes to the sink as they arrive, so the sink may already have had some when
// an error is returned. A sink that returns false ends the transfer and makes this an error too.
// An empty range asks for the whole object.
platform::Status S3BlobStore::stream(const std::string& name,
    const std::function<bool(std::span<const uint8_t>)>& sink, const std::string& range)
{
    if (!isBlobName(name)) return platform::Error { "not a blob name" };
    Answer answer
        = perform(s3Settings, { .method = "GET", .path = "/" + name, .range = range, .sink = &sink });
    if (!succeeded(answer))
        return platform::Error { "cannot read " + kindOf(name) + ": " + reasonOf(answer) };
    return {};
}

platform::Result<std::vector<uint8_t>> S3BlobStore::read(const std::string& name)
{
    // Grows with the pieces and holds the whole object in memory; after a failure the part already
    // read is dropped.
    std::vector<uint8_t> bytes;
    auto streamed = stream(name, [&bytes](std::span<const uint8_t> piece) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return true;
    });
    if (!streamed) return platform::Error { streamed.error() };
    return bytes;
}

namespace {

    /// Reads one object in ranged GETs, each into the caller's buffer as it arrives.
    class ObjectReader final : public BlobReader {
    public:
        // Keeps a reference to the store, which must outlive the reader. The size is the one seen
        // when the blob was opened and bounds the reads.
        ObjectReader(S3BlobStore& store, std::string name, uint64_t size)
            : owner(store)
            , objectName(std::move(name))
            , byteSize(size)
        {
        }
        uint64_t size() const override { return byteSize; }
        platform::Result<size_t> read(uint64_t offset, std::span<uint8_t> into) override
        {
            // At or past the end there is nothing to ask for, and 0 tells the caller so without a
            // request.
            if (offset >= byteSize || into.empty()) return size_t(0);
            // HTTP ranges include their last byte. With 1000 bytes, offset 900 and a buffer of
            // 200, last is 999, the range is "900-999" and 100 bytes are filled.
            const uint64_t last = std::min<uint64_t>(byteSize, offset + into.size()) - 1;
            size_t filled = 0;
            auto streamed = owner.stream(
                objectName,
                [&](std::span<const uint8_t> piece) {
                    // A store that ignored the range would send more than asked: refused, not copied.
                    if (piece.size() > into.size() - filled) return false;
                    std::memcpy(into.data() + filled, piece.data(), piece.size());
                    filled += piece.size();
                    return true;
                },
                std::to_string(offset) + "-" + std::to_string(last));
            if (!streamed) return platform::Error { streamed.error() };
            // In that example 999 + 1 - 900 asks for 100 bytes; fewer is an error, so a short
            // result means the end of the blob and not a lost piece.
            if (filled != last + 1 - offset) return platform::Error { "the object store sent a short range" };
            return filled;
        }

    private:
        S3BlobStore& owner;
        std::string objectName;
        uint64_t byteSize;
    };

}

// Asks for the headers alone to learn the size, and fails here if the blob is missing; the bytes
// are fetched later by the reader.
platform::Result<std::unique_ptr<BlobReader>> S3BlobStore::open(const std::string& name)
{
    if (!isBlobName(name)) return platform::Error { "not a blob name" };
    Answer head = perform(s3Settings, { .method = "HEAD", .path = "/" + name });
    if (!succeeded(head) || head.contentLength < 0)
        return platform::Error { "cannot open " + kindOf(name) + ": " + reasonOf(head) };
    return std::unique_ptr<BlobReader>(
        std::make_unique<ObjectReader>(*this, name, uint64_t(head.contentLength)));
}

platform::Status S3BlobStore::remove(const std::string& name)
{
    if (!isBlobName(name)) return platform::Error { "not a blob name" };
    Answer answer = perform(s3Settings, { .method = "DELETE", .path = "/" + name });
    // Deleting what is not there succeeds, as in the stores themselves.
    if (!succeeded(answer) && answer.status != 404)
        return platform::Error { "cannot remove " + kindOf(name) + ": " + reasonOf(answer) };
    return {};
}

// Walks the bucket page by page, each answer giving the token for the next. An error on any page
// drops what was gathered, so a caller does not take a partial list for the whole.
platform::Result<std::vector<BlobStore::Entry>> S3BlobStore::list()
{
    std::vector<Entry> entries;
    std::string token;
    // A bounded walk: a thousand names a page, at most a thousand pages.
    for (int page = 0; page < 1000; ++page) {
        // The token goes before list-type to keep the parameters in name order, as signing sorts
        // them. It is encoded because it may hold "/", "+" or "=".
        Answer answer = perform(s3Settings,
            { .method = "GET",
                .query
                = (token.empty() ? "" : "continuation-token=" + encode(token) + "&") + "list-type=2" });
        pugi::xml_document document;
        if (!succeeded(answer) || !document.load_buffer(answer.body.data(), answer.body.size()))
            return platform::Error { "cannot list the bucket: " + reasonOf(answer) };
        auto result = document.child("ListBucketResult");
        for (auto item : result.children("Contents")) {
            const std::string key = item.child_value("Key");
            // Objects with other names are left out. The times go from seconds to milliseconds,
            // and one that cannot be read becomes 0.
            if (isBlobName(key))
                entries.push_back({ key, parseTime(item.child_value("LastModified")) * 1000, false });
        }
        token = result.child_value("NextContinuationToken");
        // A page that claims more but gives no token also ends the walk, since asking without one
        // would bring the first page again.
        if (std::string(result.child_value("IsTruncated")) != "true" || token.empty()) return entries;
    }
    return platform::Error { "the bucket holds too many objects to list" };
}

// Made without asking the store, so a link can be given for a blob that is not there; following it
// then fails.
std::optional<std::string> S3BlobStore::link(const std::string& name, int seconds)
{
    if (!isBlobName(name)) return std::nullopt;
    return presign(name, seconds, int64_t(std::time(nullptr)));
}

// Builds a GET address that carries its own signature and holds for the given seconds from
// nowSeconds. The time is a parameter, so the same input gives the same address.
std::string S3BlobStore::presign(const std::string& name, int seconds, int64_t nowSeconds) const
{
    const std::time_t now = std::time_t(nowSeconds);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char day[16], stamp[32];
    // Both texts come from one moment, as the day in the scope must agree with the stamp:
    // "20261231" and "20261231T011238Z".
    std::strftime(day, sizeof day, "%Y%m%d", &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string scope = std::string(day) + "/" + s3Settings.region + "/s3/aws4_request";
    const std::string path = "/" + s3Settings.bucket + "/" + name;
    // Parameters in name order, as the canonical request wants them.
    const std::string query
        = "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=" + encode(s3Settings.accessKey + "/" + scope)
        + "&X-Amz-Date=" + stamp + "&X-Amz-Expires=" + std::to_string(seconds) + "&X-Amz-SignedHeaders=host";
    // Method, path, query, headers, a blank line, the signed header names and the payload, each in
    // its place; one changed byte makes another signature. The host is the public one, because the
    // store checks the Host header the browser sends. The body's hash is replaced by a fixed word,
    // as it is not signed.
    const std::string canonical = "GET\n" + path + "\n" + query
        + "\nhost:" + hostOf(s3Settings.publicEndpoint) + "\n\nhost\nUNSIGNED-PAYLOAD";
    const std::string toSign
        = std::string("AWS4-HMAC-SHA256\n") + stamp + "\n" + scope + "\n" + sha256Hex(canonical);
    const std::string secret = "AWS4" + s3Settings.secretKey;
    // Each step keys the next: day, region, service, then a closing word. The order is fixed by
    // the signing scheme, and the key that results fits that day, region and service alone.
    auto key = hmac(std::span(reinterpret_cast<const uint8_t*>(secret.data()), secret.size()), day);
    key = hmac(key, s3Settings.region);
    key = hmac(key, "s3");
    key = hmac(key, "aws4_request");
    const std::string signature = hex(hmac(key, toSign));
    // The signature goes last, outside the query that was signed, since it cannot cover itself.
    return s3Settings.publicEndpoint + path + "?" + query + "&X-Amz-Signature=" + signature;
}

}
