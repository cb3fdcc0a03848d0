/*
 * Holds both directions of the service's wire format. A request goes from envelope or
 * actorCreateCommand to JSON text, is signed by signature and laid out by writeBody;
 * boundaryFromContentType and parseMultipart read such a body back and return an Error for
 * malformed input. Answers are XML: parseAnswer yields a checked document, the small readers walk
 * it, and startBodyAnswer and writeErrorAnswer build the same tree. The functions keep no state
 * between calls, apart from the random engine behind drawBoundary.
 */
#include "EndPointProtocol.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <platform/Md5.h>
#include <sstream>

namespace snowtrot::protocol {

namespace {

    constexpr std::string_view CRLF = "\r\n";

    void append(std::vector<uint8_t>& out, std::string_view text)
    {
        out.insert(out.end(), text.begin(), text.end());
    }

    bool equalsIgnoringCase(std::string_view a, std::string_view b)
    {
        // std::tolower takes an int that must be in unsigned char range, so the bytes are cast
        // first; a negative char would be undefined behaviour.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        });
    }

    std::string_view trimmed(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    }

    /// Splits "form-data; name="x"; filename="y"" into its parameters; false on anything else.
    bool readDisposition(std::string_view value, std::string& name, std::optional<std::string>& fileName)
    {
        // Without a semicolon the whole value is compared, the loop is skipped, and a bare
        // form-data fails at the end for lack of a name.
        auto semicolon = value.find(';');
        if (!equalsIgnoringCase(trimmed(value.substr(0, semicolon)), "form-data")) return false;
        bool hasName = false;
        while (semicolon != std::string_view::npos) {
            value.remove_prefix(semicolon + 1);
            value = trimmed(value);
            auto equals = value.find('=');
            if (equals == std::string_view::npos) return false;
            auto key = trimmed(value.substr(0, equals));
            value.remove_prefix(equals + 1);
            if (value.empty() || value.front() != '"') return false;
            // The closing quote is looked for before the next semicolon, so name="a;b" stays one
            // parameter. A backslash is no escape here: the text ends at the next quote.
            auto close = value.find('"', 1);
            if (close == std::string_view::npos) return false;
            std::string text(value.substr(1, close - 1));
            value.remove_prefix(close + 1);
            value = trimmed(value);
            if (!value.empty() && value.front() != ';') return false;
            semicolon = value.empty() ? std::string_view::npos : 0;
            if (equalsIgnoringCase(key, "name")) {
                if (hasName) return false;
                name = std::move(text);
                hasName = true;
            } else if (equalsIgnoringCase(key, "filename")) {
                if (fileName) return false;
                fileName = std::move(text);
            } else {
                return false;
            }
        }
        return hasName && !name.empty();
    }

}

bool isValidSecret(std::string_view secret)
{
    // Bytes from 0x80 up fail whether char is signed or not: as negative numbers they fall below
    // 0x20, as positive ones above 0x7e.
    return secret.size() == SECRET_LENGTH
        && std::all_of(secret.begin(), secret.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

std::string signedText(std::string_view commandJson, const std::vector<FilePart>& parts)
{
    // Each entry is a field name joined to its value, with the MD5 hex of the bytes standing for a
    // file's content. Sorting makes the text independent of the order of the parts: a part named
    // master lands between command and v.
    std::vector<std::string> entries;
    entries.push_back("command" + std::string(commandJson));
    for (const auto& part : parts)
        entries.push_back(part.name + platform::md5Hex(std::span<const uint8_t>(part.byteArray)));
    // Appended rather than "v" + std::to_string(...): GCC 12 at -O3 sees an overlapping copy in
    // that operator+ that cannot happen, and -Wrestrict stops a warnings-as-errors build.
    std::string version = "v";
    version += std::to_string(VERSION_NUMBER);
    entries.push_back(std::move(version));
    // Plain byte order: the entries are ASCII, and std::string compares by char code.
    std::sort(entries.begin(), entries.end());
    std::string joined;
    for (const auto& entry : entries)
        joined += entry;
    return joined;
}

std::string signature(
    std::string_view secret, std::string_view commandJson, const std::vector<FilePart>& parts)
{
    return platform::md5Hex(std::string(secret) + signedText(commandJson, parts));
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    // Differences are gathered with OR and looked at only at the end, so the loop takes as many
    // steps for a mismatch in the first byte as in the last.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::string drawBoundary(std::mt19937_64& engine)
{
    std::uniform_int_distribution<size_t> pick(0, BOUNDARY_ALPHABET.size() - 1);
    std::string boundary(BOUNDARY_LENGTH, '0');
    for (auto& c : boundary)
        c = BOUNDARY_ALPHABET[pick(engine)];
    return boundary;
}

std::string drawBoundary()
{
    // Seeded on the first call only; later calls go on in the same sequence.
    static std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed { device(), device(), device(), device() };
        return std::mt19937_64(seed);
    }();
    return drawBoundary(engine);
}

std::vector<uint8_t> writeBody(std::string_view boundary, std::string_view sig, std::string_view commandJson,
    const std::vector<FilePart>& parts)
{
    std::vector<uint8_t> body;
    size_t fileBytes = 0;
    // 256 bytes a part and 512 for the rest are an allowance for headers, only to spare
    // reallocations; the vector still grows if they are not enough.
    for (const auto& part : parts)
        fileBytes += part.byteArray.size() + 256;
    body.reserve(512 + commandJson.size() + fileBytes);
    auto field = [&](std::string_view name, std::string_view value) {
        append(body, "--");
        append(body, boundary);
        append(body, CRLF);
        append(body, "Content-Disposition: form-data; name=\"");
        append(body, name);
        append(body, "\"");
        // The first line break ends the header line and the second makes the empty line before the
        // value. The one after the value belongs to the next boundary, which is why parseMultipart
        // searches for it together with the dashes.
        append(body, CRLF);
        append(body, CRLF);
        append(body, value);
        append(body, CRLF);
    };
    field("sig", sig);
    field("command", commandJson);
    field("v", std::to_string(VERSION_NUMBER));
    for (const auto& part : parts) {
        append(body, "--");
        append(body, boundary);
        append(body, CRLF);
        // Name and file name are written as they stand, so neither may hold a quote or a line
        // break: readDisposition ends the text at the first quote.
        append(body,
            "Content-Disposition: form-data; name=\"" + part.name + "\"; filename=\"" + part.fileName + "\"");
        append(body, CRLF);
        append(body, "Content-Type: " + part.mimeType);
        append(body, CRLF);
        append(body, CRLF);
        body.insert(body.end(), part.byteArray.begin(), part.byteArray.end());
        append(body, CRLF);
    }
    // For the boundary b the body ends with --b-- and a line break, and parseMultipart insists on
    // both.
    append(body, "--");
    append(body, boundary);
    append(body, "--");
    append(body, CRLF);
    return body;
}

std::string contentType(std::string_view boundary)
{
    return "multipart/form-data; boundary=" + std::string(boundary);
}

nlohmann::json envelope(int64_t timestamp)
{
    return nlohmann::json {
        { "response_format", "xml" },
        { "timestamp", timestamp },
        { "channel", CHANNEL },
        { "commands", nlohmann::json::array() },
    };
}

nlohmann::json actorCreateCommand(
    int64_t timestamp, std::string_view jawCenterX, std::string_view jawCenterY, std::string_view eyeLineY)
{
    auto command = envelope(timestamp);
    // upload_name has to match the name of the file part, which ActorSave sends as master. The
    // coordinates are text and become JSON strings, "202" rather than 202.
    command["commands"].push_back({
        { "type", "actor" },
        { "action", "create" },
        { "body",
            {
                { "assets", { { "master", { { "type", "asset" }, { "upload_name", "master" } } } } },
                { "properties",
                    { { "jaw_center_x", jawCenterX }, { "jaw_center_y", jawCenterY },
                        { "eye_line_y", eyeLineY } } },
            } },
    });
    return command;
}

int64_t nowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const ReceivedPart* Multipart::find(std::string_view name) const
{
    for (const auto& part : parts) {
        if (part.name == name) return &part;
    }
    return nullptr;
}

platform::Result<std::string> boundaryFromContentType(std::string_view value)
{
    if (value.size() > 1024) return platform::Error { "the content type is too long" };
    auto semicolon = value.find(';');
    if (semicolon == std::string_view::npos
        || !equalsIgnoringCase(trimmed(value.substr(0, semicolon)), "multipart/form-data"))
        return platform::Error { "not a multipart/form-data body" };
    value.remove_prefix(semicolon + 1);
    // Parameters come in any order; the boundary is the one that matters, given once.
    constexpr std::string_view key = "boundary=";
    std::optional<std::string_view> found;
    while (!value.empty()) {
        size_t end = 0;
        bool quoted = false;
        // A semicolon between quotes does not end the parameter, so the quotes are tracked while
        // looking for its end.
        while (end < value.size() && (quoted || value[end] != ';')) {
            if (value[end] == '"') quoted = !quoted;
            ++end;
        }
        const std::string_view parameter = trimmed(value.substr(0, end));
        // On the last parameter end equals the size, and removing one more than that is undefined,
        // hence the min.
        value.remove_prefix(std::min(end + 1, value.size()));
        if (parameter.size() < key.size() || !equalsIgnoringCase(parameter.substr(0, key.size()), key))
            continue;
        if (found) return platform::Error { "two boundaries in the content type" };
        found = parameter.substr(key.size());
    }
    if (!found) return platform::Error { "no boundary in the content type" };
    std::string_view boundary = *found;
    if (!boundary.empty() && boundary.front() == '"') {
        if (boundary.size() < 2 || boundary.back() != '"') return platform::Error { "badly quoted boundary" };
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    // Letters, digits and the few marks a boundary may use; no spaces, no quotes, no separators.
    constexpr std::string_view marks = "'()+_,-./:=?";
    if (boundary.empty() || boundary.size() > 70
        || !std::all_of(boundary.begin(), boundary.end(), [&](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || marks.find(c) != std::string_view::npos;
           }))
        return platform::Error { "malformed boundary" };
    return std::string(boundary);
}

platform::Result<Multipart> parseMultipart(
    std::string_view boundary, std::span<const uint8_t> bodyBytes, const MultipartLimits& limits)
{
    if (boundary.empty()) return platform::Error { "empty boundary" };
    std::string_view body(reinterpret_cast<const char*>(bodyBytes.data()), bodyBytes.size());
    // The first boundary opens the body without a line break before it; later ones carry one,
    // which is part of the delimiter and not of the content.
    const std::string opening = "--" + std::string(boundary);
    const std::string delimiter = std::string(CRLF) + opening;
    // The skip table is built once for the whole body. The searcher keeps iterators into
    // delimiter, which must stay unchanged while it is used.
    const std::boyer_moore_horspool_searcher searcher(delimiter.begin(), delimiter.end());

    if (body.substr(0, opening.size()) != opening)
        return platform::Error { "the body does not open with the boundary" };
    size_t at = opening.size();
    Multipart result;
    // The position moves only past bytes just matched, so it stays within the body and substr
    // cannot throw. With the boundary b it is 3 after the opening --b and 5 where the first
    // headers start.
    while (true) {
        // After a boundary: CR LF and a part, or "--" and the end.
        if (body.substr(at, 2) == "--") {
            at += 2;
            // The closing line ends with its line break and nothing follows: a body cut anywhere,
            // even between the two, is not whole.
            if (body.substr(at) != CRLF) return platform::Error { "the closing boundary line is not whole" };
            if (result.parts.empty()) return platform::Error { "no parts" };
            return result;
        }
        if (body.substr(at, 2) != CRLF) return platform::Error { "a boundary not followed by a line break" };
        at += 2;
        // Checked only when a boundary announces another part, so a body with exactly maxParts
        // parts still reaches its closing line.
        if (result.parts.size() == limits.maxParts) return platform::Error { "too many parts" };

        auto headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos) return platform::Error { "a part's headers never end" };
        if (headersEnd - at > limits.maxHeaderBytes)
            return platform::Error { "a part's headers are too long" };
        auto headers = body.substr(at, headersEnd - at);
        at = headersEnd + 4;

        ReceivedPart part;
        bool hasDisposition = false;
        size_t lineStart = 0;
        // The loop also runs when lineStart equals the size, so an empty header block gets one
        // pass with an empty line and is refused as malformed; size() + 1 marks the end after the
        // last line.
        while (lineStart <= headers.size()) {
            auto lineEnd = headers.find(CRLF, lineStart);
            auto line = headers.substr(
                lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
            lineStart = lineEnd == std::string_view::npos ? headers.size() + 1 : lineEnd + 2;
            auto colon = line.find(':');
            if (colon == std::string_view::npos || colon == 0)
                return platform::Error { "a malformed part header" };
            // The length is given because the list ends in a zero byte, which would cut a plain
            // literal short. Paired line breaks were split off above, so this catches lone ones.
            if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
                return platform::Error { "a control character in a part header" };
            auto headerName = line.substr(0, colon);
            auto headerValue = trimmed(line.substr(colon + 1));
            if (equalsIgnoringCase(headerName, "Content-Disposition")) {
                if (hasDisposition || !readDisposition(headerValue, part.name, part.fileName))
                    return platform::Error { "a malformed part disposition" };
                hasDisposition = true;
            } else if (equalsIgnoringCase(headerName, "Content-Type")) {
                // An empty string stands for a type not yet given, so an empty type must be
                // refused or a second one would slip past.
                if (!part.contentType.empty() || headerValue.empty())
                    return platform::Error { "a malformed part type" };
                part.contentType = std::string(headerValue);
            } else {
                return platform::Error { "an unexpected part header" };
            }
        }
        if (!hasDisposition) return platform::Error { "a part without a disposition" };
        if (result.find(part.name)) return platform::Error { "two parts of one name" };

        // A searcher that skips ahead keeps a hostile body of near-delimiters linear.
        auto found = std::search(body.begin() + std::ptrdiff_t(at), body.end(), searcher);
        if (found == body.end()) return platform::Error { "a part that never ends" };
        const size_t end = size_t(found - body.begin());
        // The content ends where the delimiter's line break starts; a delimiter right after the
        // headers gives an empty part.
        part.bytes.assign(body.begin() + std::ptrdiff_t(at), body.begin() + std::ptrdiff_t(end));
        result.parts.push_back(std::move(part));
        at = end + delimiter.size();
    }
}

pugi::xml_node commandResponse(const pugi::xml_document& document)
{
    // pugixml gives an empty node for a missing child, and child() on that is empty again, so a
    // wrong tree ends as an empty node. Only the first command_response is read.
    return document.document_element().child("command_responses").child("command_response");
}

bool hasErrorCode(const pugi::xml_document& document)
{
    // The element's presence decides; a code without text counts as an error too.
    return bool(commandResponse(document).child("error").child("code"));
}

pugi::xml_node responseBody(const pugi::xml_document& document)
{
    return commandResponse(document).child("body");
}

bool isValidUtf8(std::string_view text)
{
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int length = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        // The lead byte gives the length, its own bits and the least value that needs that length.
        // C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9, which is accepted; C0 AF gives 0x2F, below
        // 0x80, and is refused as overlong.
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // Checked before the bytes are read, so a sequence cut off at the end is refused without
        // reading past it.
        if (end - at < length) return false;
        for (int i = 1; i < length; ++i) {
            if ((at[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (at[i] & 0x3F);
        }
        // Overlong forms, surrogates and code points past the last plane are not text.
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        at += length;
    }
    return true;
}

namespace {

    /// Every name and value in the tree, character references included, is UTF-8. The walk is
    /// the parser's own loop, so a deeply nested answer costs no stack.
    class Utf8Walker : public pugi::xml_tree_walker {
    public:
        bool clean = true;
        bool for_each(pugi::xml_node& node) override
        {
            // Assigned afresh for each node without losing an earlier false, since returning false
            // stops the walk.
            clean = isValidUtf8(node.name()) && isValidUtf8(node.value());
            for (auto attribute : node.attributes())
                clean = clean && isValidUtf8(attribute.name()) && isValidUtf8(attribute.value());
            return clean;
        }
    };

}

std::shared_ptr<pugi::xml_document> parseAnswer(std::span<const uint8_t> text)
{
    // Text that is not UTF-8 is no XML, and would poison every request that echoes a value from it.
    if (!isValidUtf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size())))
        return nullptr;
    auto document = std::make_shared<pugi::xml_document>();
    // No DOCTYPE handling beyond skipping it: pugixml never expands outside entities.
    auto parsed = document->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return nullptr;
    // Exactly one root element: the parser itself would take a run of several.
    int roots = 0;
    for (auto node : document->children()) {
        if (node.type() == pugi::node_element)
            ++roots;
        else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            return nullptr;
    }
    if (roots != 1) return nullptr;
    // The raw text has passed already, but a reference such as &#xD800; turns into bytes only
    // while parsing, so names and values are checked again.
    Utf8Walker walker;
    if (!document->traverse(walker) || !walker.clean) return nullptr;
    return document;
}

namespace {

    pugi::xml_node startAnswer(pugi::xml_document& document)
    {
        // Reset first, so a document can be reused. The elements added below are the ones
        // commandResponse walks down.
        document.reset();
        auto declaration = document.append_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
        declaration.append_attribute("encoding") = "UTF-8";
        return document.append_child("response")
            .append_child("command_responses")
            .append_child("command_response");
    }

}

pugi::xml_node startBodyAnswer(pugi::xml_document& document)
{
    return startAnswer(document).append_child("body");
}

void writeErrorAnswer(pugi::xml_document& document, std::string_view code, std::string_view message)
{
    auto error = startAnswer(document).append_child("error");
    // A view need not end in a zero byte, as the text handed to pugixml must, so a std::string is
    // made first. The code element is what hasErrorCode looks for.
    error.append_child("code").text() = std::string(code).c_str();
    error.append_child("message").text() = std::string(message).c_str();
}

std::string toText(const pugi::xml_document& document)
{
    std::ostringstream out;
    // Raw format adds no indentation or line breaks.
    document.save(out, "", pugi::format_raw);
    return out.str();
}

}
