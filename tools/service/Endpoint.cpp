/*
 * Turns one signed multipart request into one XML answer. The entry method takes the form apart,
 * checks version, signature and envelope in that order, and hands a bundle of references to the
 * method for the requested command. Those methods validate the whole input before they write to
 * the storage, so a refusal leaves nothing behind, and they answer through the same two helpers:
 * one for requests at fault, one for a failing storage. Ids handed out by one command come back in
 * later ones: an actor must be stored before a make can cast it, and a make before it can be
 * rendered or shared.
 */
#include "Endpoint.h"

#include <algorithm>
#include <chrono>
#include <formats/MakeTemplates.h>
#include <map>
#include <platform/Codecs.h>
#include <regex>
#include <snowtrot/api/core/EndPointProtocol.h>

namespace service {

namespace protocol = snowtrot::protocol;
using nlohmann::json;

namespace {

    /// The templates this service renders and the roles of each, by template id.
    const std::map<std::string, std::vector<std::string>>& templates()
    {
        // Built on the first call and kept for the life of the process, so iterators and
        // references into the table stay valid after the call returns.
        static const auto table = [] {
            std::map<std::string, std::vector<std::string>> byId;
            for (const auto& entry : formats::MAKE_TEMPLATES)
                byId[entry.id] = { entry.roles.begin(), entry.roles.end() };
            return byId;
        }();
        return table;
    }

    // Serves twice: as the limit for an accepted share, and as a factor in the bound on the raw
    // list's length, 5 * (254 + 1) = 1275 characters.
    constexpr size_t MAX_RECIPIENTS = 5;
    /// Past this many the list is refused whole rather than answered address by address.
    constexpr size_t ECHOED_RECIPIENTS = 10;
    // Upper bounds for a thumbnail, whereas the head's size below must match exactly.
    constexpr int THUMBNAIL_WIDTH = 460;
    constexpr int THUMBNAIL_HEIGHT = 345;
    constexpr int HEAD_WIDTH = 400;
    constexpr int HEAD_HEIGHT = 600;

    // The status goes to HTTP, while code and message go into the XML answer. The code also ends
    // up in the log note, so it must not carry anything taken from the request.
    struct Refusal {
        int status;
        std::string code;
        std::string message;
    };

    // Builds the error envelope for a refusal. The failure field stays empty, which tells a
    // refused request from a failed storage.
    Reply refuse(const Refusal& refusal)
    {
        pugi::xml_document document;
        protocol::writeErrorAnswer(document, refusal.code, refusal.message);
        return { refusal.status, protocol::toText(document), "refused: " + refusal.code, {} };
    }

    // Looks a key up without throwing: a value that is not an object counts as one without the
    // key. The pointer leads into the given object and is good only as long as that object lives
    // and is not changed.
    const json* member(const json& object, const char* name)
    {
        if (!object.is_object()) return nullptr;
        auto found = object.find(name);
        return found == object.end() ? nullptr : &*found;
    }

    // Gives no value both for a missing key and for one that is not a string. Comparing the result
    // with a plain string therefore also catches a missing field, since an empty optional is
    // unequal to any string.
    std::optional<std::string> text(const json& object, const char* name)
    {
        auto* value = member(object, name);
        if (!value || !value->is_string()) return std::nullopt;
        return value->get<std::string>();
    }

    /// The file part an asset entry names by its upload_name.
    const protocol::ReceivedPart* uploadedAsset(
        const protocol::Multipart& form, const json* asset, std::vector<std::string>& used)
    {
        // Both fields of the entry must be strings, and the named part must have a file name, so
        // an entry cannot point at a plain field such as the command.
        if (!asset || text(*asset, "type") != "asset") return nullptr;
        auto name = text(*asset, "upload_name");
        if (!name) return nullptr;
        const auto* part = form.find(*name);
        if (!part || !part->fileName) return nullptr;
        // The caller compares the number of names noted here with the number of file parts, which
        // is how an extra file is noticed.
        used.push_back(*name);
        return part;
    }

    /// A PNG of the head's size whose pixels carry alpha (colour type 4 or 6) and decode whole.
    bool isHeadPng(const std::vector<uint8_t>& bytes)
    {
        // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 length, 4 type, 13 data
        // and 4 checksum. The fixed offsets read below all lie inside them.
        if (platform::sniffImageFormat(bytes) != platform::ImageFormat::Png || bytes.size() < 33)
            return false;
        // PNG stores its numbers with the highest byte first: 00 00 01 90 gives 256 + 144 = 400.
        auto be32 = [&](size_t at) {
            return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
                | bytes[at + 3];
        };
        // IHDR must be the first chunk, so its type stands at offset 12, the width at 16, the
        // height at 20 and the colour type at 25.
        if (std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR") return false;
        if (be32(16) != HEAD_WIDTH || be32(20) != HEAD_HEIGHT) return false;
        const uint8_t colourType = bytes[25];
        if (colourType != 4 && colourType != 6) return false;
        // The costly decoding comes last, when the header has already promised the one accepted
        // size. The decoded size is compared again, so the header alone is not relied on.
        auto decoded = platform::decodePng(bytes);
        return decoded && decoded->width() == HEAD_WIDTH && decoded->height() == HEAD_HEIGHT;
    }

    // Splits at each comma without trimming or dropping anything. "a,,b" gives three entries with
    // an empty one in the middle, and a trailing comma gives an empty last one. Such entries later
    // fail the address check instead of vanishing from the answer.
    std::vector<std::string> splitRecipients(const std::string& list)
    {
        std::vector<std::string> addresses;
        // Without this an empty list would come out as one empty address.
        if (list.empty()) return addresses;
        size_t start = 0;
        while (true) {
            auto comma = list.find(',', start);
            addresses.push_back(
                list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return addresses;
    }

    /// The width and height a JPEG's frame header claims, read before anything is decoded.
    std::optional<std::pair<int, int>> jpegSize(const std::vector<uint8_t>& bytes)
    {
        // Starts behind the two-byte start marker. The caller has already recognised the bytes as
        // a JPEG.
        size_t at = 2;
        // Four bytes must be left, two for the marker and two for the segment's length, so the
        // reads up to the length stay in bounds.
        while (at + 4 <= bytes.size()) {
            if (bytes[at] != 0xff) return std::nullopt;
            const uint8_t marker = bytes[at + 1];
            // A marker may be preceded by extra 0xff fill bytes. One step forward tries the next
            // pair.
            if (marker == 0xff) {
                ++at;
                continue;
            }
            const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
            // The range c0 to cf holds the frame headers, except for c4 (Huffman tables), c8
            // (reserved) and cc (arithmetic coding conditions).
            const bool frame
                = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (frame) {
                // Marker, length, one precision byte, height and width make 9 bytes. The length
                // field counts itself but not the marker, hence at least 7.
                if (at + 9 > bytes.size() || length < 7) return std::nullopt;
                // Height comes before width in the file. The bytes 01 59 01 cc mean height 345 and
                // width 460; the pair returned has the width first.
                const int height = bytes[at + 5] << 8 | bytes[at + 6];
                const int width = bytes[at + 7] << 8 | bytes[at + 8];
                return std::pair(width, height);
            }
            // At the end marker or the start of the scan no frame header can be expected any more.
            // A length below 2 could not even cover its own two bytes.
            if (marker == 0xd9 || marker == 0xda || length < 2) return std::nullopt;
            // The length leaves out the marker, so 2 is added: a segment at offset 2 with length
            // 16 is followed by the next marker at offset 20.
            at += 2 + length;
        }
        return std::nullopt;
    }

    /// Text that would break an answer or a log: control characters anywhere in the command.
    bool hasControlCharacters(const json& value)
    {
        // The comparison is made on unsigned values; with a signed char the bytes of UTF-8 text
        // above 0x7f would be negative and count as control characters.
        auto bad = [](const std::string& text) {
            return std::any_of(text.begin(), text.end(), [](char c) {
                const auto u = static_cast<unsigned char>(c);
                return u < 0x20 || u == 0x7f;
            });
        };
        // Works on parsed values, so a line break written as a JSON escape is found too, while
        // line breaks between the tokens of the command do no harm.
        if (value.is_string()) return bad(value.get_ref<const std::string&>());
        if (value.is_object()) {
            for (const auto& [key, item] : value.items()) {
                // Keys are tested as well as values, at every depth.
                if (bad(key) || hasControlCharacters(item)) return true;
            }
        }
        if (value.is_array()) {
            for (const auto& item : value) {
                if (hasControlCharacters(item)) return true;
            }
        }
        return false;
    }

    /// An integer from `lowest` to `highest`; none for anything else (fractions, larger numbers).
    std::optional<int64_t> integer(const json* value, int64_t lowest, int64_t highest)
    {
        if (!value || !value->is_number_integer()) return std::nullopt;
        // The JSON library keeps non-negative parsed integers as unsigned. They are compared
        // before the conversion, because a number above INT64_MAX would turn negative in an
        // int64_t and slip under the upper limit.
        if (value->is_number_unsigned()) {
            const auto number = value->get<uint64_t>();
            if (number > uint64_t(highest)) return std::nullopt;
            return int64_t(number);
        }
        const auto number = value->get<int64_t>();
        if (number < lowest || number > highest) return std::nullopt;
        return number;
    }

    /// The storage failed (its database is away, its disk full): try again later, never "absent".
    /// The storage's reason is for the log, never for the answer.
    Reply unavailable(const std::string& reason)
    {
        // The client gets a fixed text, and the real reason travels separately in the reply, cut
        // to 200 characters.
        auto reply
            = refuse({ 503, "storage_unavailable", "the service cannot store or read now; try again" });
        reply.failure = reason.substr(0, 200);
        return reply;
    }

    // Windows for a share: the hour is the span its rate limit looks back over, the day the span
    // in which a repeated request gets its earlier answer.
    constexpr int64_t HOUR_MILLIS = int64_t(3600) * 1000;
    constexpr int64_t DAY_MILLIS = 24 * HOUR_MILLIS;
    constexpr int64_t MAX_CATEGORY = 2147483647;
    constexpr size_t MAX_ADDRESS = 254;

}

// Holds references to locals of the handling method, so it must not outlive that call. The body
// pointer leads into the command and is null when the command has none. The string "what" is type
// and action joined by a slash and doubles as the log note; the signature identifies a repeated
// share.
struct Endpoint::Checked {
    const protocol::Multipart& form;
    const std::vector<protocol::FilePart>& files;
    const json& command;
    const json* body;
    std::string what;
    std::string signature;
};

// The storage is kept by reference and must outlive the endpoint.
Endpoint::Endpoint(Storage& storage, EndpointConfig config)
    : store(storage)
    , endpointConfig(std::move(config))
{
}

// Matches a lower-case copy, so capitals are accepted and the caller's spelling is left alone. The
// part behind the @ needs at least one dot and a last label of 2 to 6 letters. A plus sign, a
// space or a comma is refused.
bool Endpoint::isAcceptedAddress(std::string_view address)
{
    // Comes before the copy and the pattern, so an overlong input costs neither.
    if (address.size() > MAX_ADDRESS) return false;
    std::string lower(address);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Compiled once, since building a pattern is far more costly than matching one.
    static const std::regex rule("[a-z0-9][a-z0-9._-]*@([a-z0-9][a-z0-9_-]*\\.)+[a-z]{2,6}");
    return std::regex_match(lower, rule);
}

// The order of the checks matters: the command is not parsed as JSON before its signature has
// matched, and no command method runs before the envelope has passed.
Reply Endpoint::handle(std::string_view contentType, std::span<const uint8_t> body)
{
    auto boundary = protocol::boundaryFromContentType(contentType);
    if (!boundary) return refuse({ 400, "malformed_request", boundary.error() });
    auto form = protocol::parseMultipart(*boundary, body);
    if (!form) return refuse({ 400, "malformed_request", form.error() });

    const auto* sig = form->find("sig");
    const auto* commandPart = form->find("command");
    const auto* version = form->find("v");
    if (!sig || !commandPart || !version || sig->fileName || commandPart->fileName || version->fileName)
        return refuse({ 400, "malformed_request", "the fields sig, command and v are required" });
    std::vector<protocol::FilePart> files;
    for (const auto& part : form->parts) {
        // File parts are gathered in the order of the form and go into the signature. Other parts
        // are compared by address, not by name, so a second part called "sig" or "command" is
        // refused as unexpected instead of being ignored.
        if (part.fileName)
            files.push_back({ part.name, *part.fileName, part.contentType, part.bytes });
        else if (&part != sig && &part != commandPart && &part != version)
            return refuse({ 400, "malformed_request", "an unexpected field" });
    }
    const std::string versionText(version->bytes.begin(), version->bytes.end());
    // Compared as text, so a leading zero or a space makes the version unsupported.
    if (versionText != std::to_string(protocol::VERSION_NUMBER))
        return refuse({ 400, "unsupported_version", "this service speaks version 1" });

    const std::string commandText(commandPart->bytes.begin(), commandPart->bytes.end());
    const std::string signatureText(sig->bytes.begin(), sig->bytes.end());
    // The signature is computed over the command's bytes exactly as received, together with the
    // files. Rebuilding the text from parsed JSON could change spacing or key order and break the
    // match. The comparison's time does not tell how much of a guess was right.
    if (!protocol::constantTimeEquals(
            signatureText, protocol::signature(endpointConfig.secret, commandText, files)))
        return refuse({ 403, "bad_signature", "the request's signature does not match" });

    // With exceptions switched off, broken JSON gives a discarded value, which is tested on the
    // next line.
    auto envelope = json::parse(commandText, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object())
        return refuse({ 400, "bad_command", "the command is not a JSON object" });
    // Covers the whole envelope, so the command methods may echo its strings without testing them
    // again.
    if (hasControlCharacters(envelope))
        return refuse({ 400, "bad_command", "the command holds control characters" });
    if (text(envelope, "channel") != protocol::CHANNEL)
        return refuse({ 403, "wrong_channel", "unknown channel" });
    if (text(envelope, "response_format") != "xml")
        return refuse({ 400, "bad_command", "only xml answers are given" });
    const auto timestamp = integer(member(envelope, "timestamp"), 0, INT64_MAX);
    if (!timestamp) return refuse({ 400, "bad_command", "the timestamp is not an integer" });
    // The smaller time is taken from the larger, so a clock ahead and a clock behind are treated
    // alike. With the default limit of 604800000 ms, a stamp eight days off in either direction is
    // refused.
    const int64_t skew = *timestamp > epochMillis() ? *timestamp - epochMillis() : epochMillis() - *timestamp;
    if (skew > endpointConfig.maxClockSkewMillis)
        return refuse({ 400, "stale_request", "the request's time is too far from this service's clock" });
    auto* commands = member(envelope, "commands");
    if (!commands || !commands->is_array() || commands->size() != 1)
        return refuse({ 400, "bad_command", "exactly one command is expected" });
    const json& command = (*commands)[0];
    // A missing type or action becomes an empty string. The name is then something like "make/",
    // which matches no command.
    const Checked request { *form, files, command, member(command, "body"),
        text(command, "type").value_or("") + "/" + text(command, "action").value_or(""), signatureText };

    if (request.what == "actor/create") return createActor(request);
    if (request.what == "make/create") return createMake(request);
    // The two commands above check their own files. This line stands after them, so whatever else
    // arrives with a file is refused, unknown commands included.
    if (!files.empty()) return refuse({ 400, "bad_command", "this command carries no files" });
    if (request.what == "make/render") return requestRender(request);
    if (request.what == "make/share") return share(request);
    return refuse({ 400, "unknown_command", "unknown command" });
}

// Stores an uploaded head image exactly as received and answers with its new id, which castings
// later refer to.
Reply Endpoint::createActor(const Checked& request)
{
    // Every file part must be the one the command names; nothing unsigned or unused rides along.
    std::vector<std::string> used;
    if (!request.body) return refuse({ 400, "bad_command", "no body" });
    const json* assets = member(*request.body, "assets");
    const auto* master = uploadedAsset(request.form, assets ? member(*assets, "master") : nullptr, used);
    // A found master leaves one name in the list, so the request must carry exactly one file part.
    // A second one, even under the same name, is refused.
    if (!master || used.size() != request.files.size())
        return refuse({ 400, "bad_command", "the master asset must name the one file part" });
    const json* properties = member(*request.body, "properties");
    // Each of the three must be there as a string. Their contents are not examined here, and the
    // storage call below receives just the id, the image and the time.
    for (const char* name : { "jaw_center_x", "jaw_center_y", "eye_line_y" }) {
        if (!properties || !text(*properties, name))
            return refuse({ 400, "bad_command", "missing head properties" });
    }
    if (!isHeadPng(master->bytes))
        return refuse({ 422, "bad_master", "the master must be a 400 x 600 PNG with alpha" });
    // Drawn after all checks have passed. The same token format is required of actor ids when a
    // make is created.
    const std::string id = randomToken();
    if (auto stored = store.addActor(id, master->bytes, epochMillis()); !stored)
        return unavailable(stored.error());
    pugi::xml_document answer;
    protocol::startBodyAnswer(answer).append_child("actor").append_attribute("id") = id.c_str();
    return { 200, protocol::toText(answer), request.what, {} };
}

// Checks template, category, castings and thumbnail, in this order, then stores the make and
// answers with its key and links.
Reply Endpoint::createMake(const Checked& request)
{
    std::vector<std::string> used;
    const json* body = request.body;
    if (!body) return refuse({ 400, "bad_command", "no body" });
    const auto templateId = text(*body, "template_id");
    // A missing template id and an unknown one both end at the table's end, so one refusal serves
    // for both.
    auto found = templateId ? templates().find(*templateId) : templates().end();
    if (found == templates().end()) return refuse({ 422, "unknown_template", "unknown template" });
    const auto& roles = found->second;
    const auto category = integer(member(*body, "category_id"), 0, MAX_CATEGORY);
    if (!category) return refuse({ 400, "bad_command", "the category is not a number from 0 to 2147483647" });
    // Read from the command itself, not from its body. It may be missing, which counts as false
    // further down.
    auto* finalize = member(request.command, "finalize");
    if (finalize && !finalize->is_boolean()) return refuse({ 400, "bad_command", "finalize is not a bool" });
    auto* castings = member(*body, "castings");
    // Three checks together give each role exactly one actor: the count here, and below that the
    // role belongs to the template and is not cast twice. For roles A and B, the castings A, A
    // pass the count and fail at the second entry. One actor may play several roles.
    if (!castings || !castings->is_array() || castings->size() != roles.size())
        return refuse({ 422, "bad_castings", "one casting per role of the template" });
    std::vector<Storage::Casting> cast;
    for (const auto& entry : *castings) {
        auto role = text(entry, "role_id");
        auto actor = text(entry, "actor_id");
        if (!role || !actor) return refuse({ 400, "bad_command", "a casting without role_id or actor_id" });
        if (std::find(roles.begin(), roles.end(), *role) == roles.end())
            return refuse({ 422, "bad_castings", "a role of another template" });
        if (std::any_of(cast.begin(), cast.end(), [&](const auto& c) { return c.roleId == *role; }))
            return refuse({ 422, "bad_castings", "a role cast twice" });
        // A malformed id is refused without asking the storage.
        if (!isToken(*actor)) return refuse({ 422, "unknown_actor", "unknown actor" });
        auto exists = store.actorExists(*actor);
        // The outer result says whether the storage could answer, the inner one whether the actor
        // exists. Mixing them up would report an outage as an unknown actor.
        if (!exists) return unavailable(exists.error());
        if (!*exists) return refuse({ 422, "unknown_actor", "unknown actor" });
        cast.push_back({ *role, *actor });
    }
    const json* assets = member(*body, "assets");
    const auto* thumbnail
        = uploadedAsset(request.form, assets ? member(*assets, "make_thumbnail") : nullptr, used);
    if (!thumbnail || used.size() != request.files.size())
        return refuse({ 400, "bad_command", "the thumbnail asset must name the one file part" });
    // The size its header claims is checked before anything is decoded: a small file may claim a
    // picture of hundreds of megabytes.
    const auto size = platform::sniffImageFormat(thumbnail->bytes) == platform::ImageFormat::Jpeg
        ? jpegSize(thumbnail->bytes)
        : std::nullopt;
    // The decoder stands last in the chain, so it runs only when the claimed size lies between 1 x
    // 1 and 460 x 345. Moving it forward would undo the check on the claimed size.
    if (!size || size->first < 1 || size->second < 1 || size->first > THUMBNAIL_WIDTH
        || size->second > THUMBNAIL_HEIGHT || !platform::decodeJpeg(thumbnail->bytes))
        return refuse({ 422, "bad_thumbnail", "the thumbnail must be a JPEG of at most 460 x 345" });
    const std::string key = randomToken();
    // The pointer is tested before it is read, because finalize may be missing.
    if (auto stored = store.addMake(key, *templateId, *category, finalize && finalize->get<bool>(), cast,
            thumbnail->bytes, epochMillis());
        !stored)
        return unavailable(stored.error());
    pugi::xml_document answer;
    auto make = protocol::startBodyAnswer(answer).append_child("make");
    make.append_attribute("key") = key.c_str();
    // The links are plain joins: the configured address has no trailing slash, so each path starts
    // with one.
    make.append_child("end_card_promos").append_child("download_promo_url").text()
        = (endpointConfig.publicUrl + "/store/start/" + key).c_str();
    make.append_child("assets").append_child("make_thumbnail").append_child("asset").append_attribute("url")
        = (endpointConfig.publicUrl + "/thumbnails/" + key + ".jpg").c_str();
    return { 200, protocol::toText(answer), request.what, {} };
}

// Records the wish to have a make rendered. The answer "queued" means that the request was stored,
// not that a render has begun.
Reply Endpoint::requestRender(const Checked& request)
{
    const auto key = request.body ? text(*request.body, "external_make_key") : std::nullopt;
    if (!key || !isToken(*key)) return refuse({ 422, "unknown_make", "unknown make" });
    // Three outcomes are nested here: an error from the storage, no such make, or the make. Only
    // the last may be dereferenced twice for its id.
    auto make = store.findMake(*key);
    if (!make) return unavailable(make.error());
    if (!*make) return refuse({ 422, "unknown_make", "unknown make" });
    if (auto stored = store.addRenderRequest((*make)->id, epochMillis()); !stored)
        return unavailable(stored.error());
    pugi::xml_document answer;
    auto render = protocol::startBodyAnswer(answer).append_child("render");
    render.append_attribute("queued") = "true";
    return { 200, protocol::toText(answer), request.what, {} };
}

// Reads its fields from the command itself, not from a body. Six to ten recipients still get an
// answer that lists each address, with success false; ten commas, meaning eleven entries, are
// refused whole.
Reply Endpoint::share(const Checked& request)
{
    const auto& command = request.command;
    const auto key = text(command, "make_key");
    const auto sender = text(command, "sender_email");
    const auto recipients = text(command, "recipients");
    auto* subscribe = member(command, "subscribe");
    if (!key || !sender || !recipients || !subscribe || !subscribe->is_boolean())
        return refuse(
            { 400, "bad_command", "make_key, sender_email, recipients and subscribe are required" });
    // Bounded before anything is split or echoed: a few more than five are still answered address
    // by address (refused, nothing sent), as the app shows them; a long list is refused outright.
    if (std::count(recipients->begin(), recipients->end(), ',') >= ptrdiff_t(ECHOED_RECIPIENTS)
        || recipients->size() > MAX_RECIPIENTS * (MAX_ADDRESS + 1))
        return refuse({ 422, "too_many_recipients", "at most five recipients" });
    if (sender->size() > MAX_ADDRESS)
        return refuse({ 422, "bad_address", "the sender's address is too long" });
    if (!isToken(*key)) return refuse({ 422, "unknown_make", "unknown make" });
    auto make = store.findMake(*key);
    if (!make) return unavailable(make.error());
    if (!*make) return refuse({ 422, "unknown_make", "unknown make" });
    const int64_t makeId = (*make)->id;

    // The same signed request again (a replay, or the app's retry): the same answer, no new mail.
    const int64_t at = epochMillis();
    // Looked up before the rate limit, so a retry within a day gets its stored answer even when
    // the make's hourly shares are used up.
    auto earlier = store.shareAnswer(request.signature, at - DAY_MILLIS);
    if (!earlier) return unavailable(earlier.error());
    if (*earlier) return { 200, **earlier, request.what + " repeated", {} };

    const bool senderValid = isAcceptedAddress(*sender);
    const auto addresses = splitRecipients(*recipients);
    // Starts false when the sender is bad or the number of recipients is not 1 to 5, and can only
    // turn from true to false in the loop.
    bool allValid = senderValid && !addresses.empty() && addresses.size() <= MAX_RECIPIENTS;
    pugi::xml_document answer;
    auto result = protocol::startBodyAnswer(answer);
    // Added now to stand first in the answer, but filled in after the loop, when the verdict on
    // all addresses is known.
    auto success = result.append_child("success");
    auto owner = result.append_child("owner_email");
    owner.append_attribute("valid") = senderValid ? "true" : "false";
    owner.text() = sender->c_str();
    // Collected along with the answer, but handed to the storage only if every address passed. One
    // bad address stops the mails to all.
    std::vector<Storage::Mail> mails;
    for (const auto& address : addresses) {
        const bool valid = isAcceptedAddress(address);
        allValid = allValid && valid;
        auto element = result.append_child("recipients");
        element.append_attribute("valid") = valid ? "true" : "false";
        element.text() = address.c_str();
        mails.push_back({ *sender, address, subscribe->get<bool>() });
    }
    success.text() = allValid ? "true" : "false";
    // From here on this name hides the helper function of the same name. The string is both sent
    // now and stored, so that a repeat can return the identical answer.
    const std::string text = protocol::toText(answer);
    // Bad addresses are a normal answer with status 200. It is not stored, so it does not count as
    // an earlier share either.
    if (!allValid) return { 200, text, request.what + " rejected addresses", {} };

    auto recent = store.sharesSince(makeId, at - HOUR_MILLIS);
    if (!recent) return unavailable(recent.error());
    // With the default limit of 5, a count of 4 lets this share through and a count of 5 refuses
    // it.
    if (*recent >= endpointConfig.sharesPerHour)
        return refuse(
            { 429, "too_many_shares", "this dance was shared often enough for now; try again later" });
    auto stored = store.addShare(makeId, request.signature, text, mails, at);
    if (!stored) return unavailable(stored.error());
    // A false result is treated as a repeat: two copies of one request may both have passed the
    // earlier lookup, and the mails must be announced once only. The callback may be unset, and
    // calling an empty one would throw.
    if (*stored && endpointConfig.mailsQueued) endpointConfig.mailsQueued();
    return { 200, text, request.what + (*stored ? " sent" : " repeated"), {} };
}

}
