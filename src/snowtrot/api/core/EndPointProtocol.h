#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <platform/Json.h>
#include <platform/Result.h>
#include <platform/Xml.h>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The signed endpoint's wire rules, shared by the app's request sender and the reference
/// service: the signature, the boundary, the multipart body (written and read), the command
/// envelope and the answer envelope. Plain data only, so the service links it without the app.
namespace snowtrot::protocol {

constexpr const char* ENDPOINT_PATH = "/api/endpoint";
constexpr int VERSION_NUMBER = 1;
constexpr const char* CHANNEL = "holidays";
constexpr size_t SECRET_LENGTH = 32;
constexpr size_t BOUNDARY_LENGTH = 50;
constexpr std::string_view BOUNDARY_ALPHABET
    = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

/// One file carried by a request.
struct FilePart {
    std::string name;
    std::string fileName;
    std::string mimeType;
    std::vector<uint8_t> byteArray;
};

/// True for 32 printable ASCII characters.
bool isValidSecret(std::string_view secret);

/// The sorted, joined entries that the signature covers: "command" + the command JSON, each file
/// part's name + the MD5 of its bytes, and "v1".
std::string signedText(std::string_view commandJson, const std::vector<FilePart>& parts);
/// MD5 (lower-case hex) of the secret followed by the signed text.
std::string signature(
    std::string_view secret, std::string_view commandJson, const std::vector<FilePart>& parts);
/// Compares two texts in time that depends only on their lengths.
bool constantTimeEquals(std::string_view a, std::string_view b);

/// 50 characters drawn uniformly from the 62 ASCII digits and letters.
std::string drawBoundary(std::mt19937_64& engine);
/// Draws from the system's random source.
std::string drawBoundary();

/// The whole multipart/form-data body: sig, command, v, the file parts, the closing boundary.
std::vector<uint8_t> writeBody(std::string_view boundary, std::string_view sig, std::string_view commandJson,
    const std::vector<FilePart>& parts);
std::string contentType(std::string_view boundary);

/// The command envelope with no commands yet; the timestamp is milliseconds since the Unix epoch.
nlohmann::json envelope(int64_t timestamp);
/// The device clock in milliseconds since the Unix epoch.
int64_t nowMilliseconds();

/// An envelope with the one command that saves a head: its picture goes in the file part named
/// "master"; the landmarks are sent as the strings the service stores.
nlohmann::json actorCreateCommand(
    int64_t timestamp, std::string_view jawCenterX, std::string_view jawCenterY, std::string_view eyeLineY);

// Reading a multipart body (the service's side).

struct ReceivedPart {
    std::string name;
    /// Set only for file parts (a filename in the part's disposition).
    std::optional<std::string> fileName;
    std::string contentType;
    std::vector<uint8_t> bytes;
};

struct Multipart {
    std::vector<ReceivedPart> parts;
    const ReceivedPart* find(std::string_view name) const;
};

struct MultipartLimits {
    size_t maxParts = 16;
    size_t maxHeaderBytes = 1024;
};

/// The boundary from a "multipart/form-data; boundary=..." header value, or an error.
platform::Result<std::string> boundaryFromContentType(std::string_view contentType);
/// Reads the body strictly: no preamble, every part with a form-data disposition and a unique
/// name, CR LF line breaks, the closing boundary with its CR LF and nothing after. Anything else
/// (a body cut anywhere included) is an error.
platform::Result<Multipart> parseMultipart(
    std::string_view boundary, std::span<const uint8_t> body, const MultipartLimits& limits = {});

// The answer envelope.

/// The `command_response` element under the root's `command_responses`, or an empty node.
pugi::xml_node commandResponse(const pugi::xml_document& document);
/// True when the command response holds `error` / `code`.
bool hasErrorCode(const pugi::xml_document& document);
/// The command response's `body`, or an empty node.
pugi::xml_node responseBody(const pugi::xml_document& document);
/// True when the bytes are well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);
/// Parses an answer; none when the text is not well-formed XML with a root element, or when it
/// (or a character reference in it) is not UTF-8.
std::shared_ptr<pugi::xml_document> parseAnswer(std::span<const uint8_t> text);

/// An answer document whose command response holds an empty `body`, returned for filling in.
pugi::xml_node startBodyAnswer(pugi::xml_document& document);
/// An answer document whose command response holds `error` with `code` and `message`.
void writeErrorAnswer(pugi::xml_document& document, std::string_view code, std::string_view message);
std::string toText(const pugi::xml_document& document);

}
