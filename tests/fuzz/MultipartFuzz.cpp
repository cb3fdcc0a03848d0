// Outside bytes into the service's multipart reader (the content type on the first line, the body
// after it): whatever it accepts must write back and read again to the same parts.
#include <cstdlib>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <string>

namespace protocol = snowtrot::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    if (newline == std::string_view::npos) return 0;
    auto boundary = protocol::boundaryFromContentType(input.substr(0, newline));
    // Starts just past the newline; when that is the last input byte the span is empty, since
    // newline + 1 never exceeds size.
    std::span<const uint8_t> body(data + newline + 1, size - newline - 1);
    (void)protocol::parseAnswer(body);
    // Tested only after the XML answer parser has run, so a first line without a usable boundary
    // still exercises that parser.
    if (!boundary) return 0;
    auto form = protocol::parseMultipart(*boundary, body);
    if (!form) return 0;

    std::string written;
    for (const auto& part : form->parts) {
        written += "--" + *boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
        // A missing file name leaves the attribute out, because the comparison below tells a
        // missing name from an empty one.
        if (part.fileName) written += "; filename=\"" + *part.fileName + "\"";
        written += "\r\n";
        if (!part.contentType.empty()) written += "Content-Type: " + part.contentType + "\r\n";
        // The part's bytes are copied by length, so NUL bytes in them survive.
        written += "\r\n" + std::string(part.bytes.begin(), part.bytes.end()) + "\r\n";
    }
    written += "--" + *boundary + "--\r\n";
    auto again = protocol::parseMultipart(*boundary,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(written.data()), written.size()));
    // The counts must agree before the loop indexes both lists with the same i.
    if (!again || again->parts.size() != form->parts.size()) std::abort();
    for (size_t i = 0; i < form->parts.size(); ++i) {
        const auto& a = form->parts[i];
        const auto& b = again->parts[i];
        if (a.name != b.name || a.fileName != b.fileName || a.contentType != b.contentType
            || a.bytes != b.bytes)
            std::abort();
    }
    return 0;
}
