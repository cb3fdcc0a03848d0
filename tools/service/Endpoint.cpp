/*
 * Turns one signed multipart request into an XML reply. The handler checks in a fixed order: form
 * shape, protocol version, signature over the command and files, then the JSON envelope, and only
 * then the single command inside it. The command's type and action pick a branch, which validates
 * its own fields, writes to the storage and builds the answer. A failed check returns at once
 * through the same refusal helper, and storage writes come after the checks that can refuse, so a
 * refused request leaves no new row behind.
 */
#include "Endpoint.h"

#include <algorithm>
#include <chrono>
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
        // Built on the first call and shared afterwards, so iterators from separate calls belong
        // to the same map and can be compared with its end. The length of a row is also the number
        // of castings a make needs: 204906 takes exactly three. The order within a row does not
        // matter here, since roles are only looked up.
        static const std::map<std::string, std::vector<std::string>> table {
            { "204904", { "5112" } },
            { "204905", { "5114", "5113" } },
            { "204906", { "5116", "5115", "5117" } },
            { "204907", { "5118", "5120", "5119", "5121" } },
            { "204908", { "5123", "5124", "5126", "5122", "5125" } },
        };
        return table;
    }

    constexpr size_t MAX_RECIPIENTS = 5;
    constexpr int HEAD_WIDTH = 400;
    constexpr int HEAD_HEIGHT = 600;

    // Milliseconds since the Unix epoch by the wall clock, so values can step back when the system
    // time is adjusted.
    int64_t now()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }

    struct Refusal {
        int status;
        std::string code;
        std::string message;
    };

    // The code goes both into the XML answer and into the reply's third value, while the message
    // goes only into the XML. The status tells the kinds apart: 400 for a malformed request, 403
    // for a wrong signature or channel, 422 for well-formed but unacceptable content, 500 for a
    // failed store.
    Reply refuse(const Refusal& refusal)
    {
        pugi::xml_document document;
        protocol::writeErrorAnswer(document, refusal.code, refusal.message);
        return { refusal.status, protocol::toText(document), "refused: " + refusal.code };
    }

    // Gives null both for a missing key and for a value that is not an object, so lookups need no
    // type check of their own. The pointer leads into the parsed document and is valid only while
    // that document lives unchanged.
    const json* member(const json& object, const char* name)
    {
        if (!object.is_object()) return nullptr;
        auto found = object.find(name);
        return found == object.end() ? nullptr : &*found;
    }

    // A number or bool under the name counts as absent, just like a missing key; nothing is
    // converted to a string.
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
        if (!asset || text(*asset, "type") != "asset") return nullptr;
        auto name = text(*asset, "upload_name");
        if (!name) return nullptr;
        const auto* part = form.find(*name);
        if (!part || !part->fileName) return nullptr;
        // Recorded only once the entry has led to a real file part, because the caller compares
        // the number of used names with the number of files received.
        used.push_back(*name);
        return part;
    }

    /// A PNG of the head's size whose pixels carry alpha (colour type 4 or 6) and decode whole.
    bool isHeadPng(const std::vector<uint8_t>& bytes)
    {
        // The 8-byte PNG signature and the 25-byte IHDR chunk make 33 bytes, so this bound keeps
        // every fixed offset read below inside the buffer.
        if (platform::sniffImageFormat(bytes) != platform::ImageFormat::Png || bytes.size() < 33)
            return false;
        // PNG stores numbers with the high byte first: the width 400 arrives as the bytes 0, 0, 1,
        // 144, which gives 1 * 256 + 144.
        auto be32 = [&](size_t at) {
            return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
                | bytes[at + 3];
        };
        if (std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR") return false;
        if (be32(16) != HEAD_WIDTH || be32(20) != HEAD_HEIGHT) return false;
        const uint8_t colourType = bytes[25];
        if (colourType != 4 && colourType != 6) return false;
        // Decoding comes last, so a picture of the wrong size or colour type is turned away from
        // its header alone. The decode then catches data that is damaged after a good header.
        auto decoded = platform::decodePng(bytes);
        return decoded && decoded->width() == HEAD_WIDTH && decoded->height() == HEAD_HEIGHT;
    }

    // Empty pieces are kept so that they fail the address check later instead of vanishing. For
    // "x,y," the start moves from 0 to 2 to 4, and the last piece, taken at the very end of the
    // string, is empty. Only a wholly empty list gives no pieces.
    std::vector<std::string> splitRecipients(const std::string& list)
    {
        std::vector<std::string> addresses;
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

}

Endpoint::Endpoint(Storage& storage, EndpointConfig config)
    : m_storage(storage)
    , m_config(std::move(config))
{
}

bool Endpoint::isAcceptedAddress(std::string_view address)
{
    // The length is checked before the pattern runs, which bounds the work of the regex.
    if (address.size() > 254) return false;
    // Only this copy is lowered for matching; callers keep the address as it was typed.
    std::string lower(address);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The whole address must match. The domain needs at least one dot, and its last label has two
    // to six letters, so "museum" passes and a seven-letter ending does not.
    static const std::regex rule("[a-z0-9][a-z0-9._-]*@([a-z0-9][a-z0-9_-]*\\.)+[a-z]{2,6}");
    return std::regex_match(lower, rule);
}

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
        // Parts are compared by position in memory, not by name, so a second text field called
        // "sig" is refused as unexpected too. File parts are collected in the order they arrived,
        // and the signature is computed over that list.
        if (part.fileName)
            files.push_back({ part.name, *part.fileName, part.contentType, part.bytes });
        else if (&part != sig && &part != commandPart && &part != version)
            return refuse({ 400, "malformed_request", "an unexpected field" });
    }
    const std::string versionText(version->bytes.begin(), version->bytes.end());
    if (versionText != std::to_string(protocol::VERSION_NUMBER))
        return refuse({ 400, "unsupported_version", "this service speaks version 1" });

    const std::string commandText(commandPart->bytes.begin(), commandPart->bytes.end());
    const std::string signatureText(sig->bytes.begin(), sig->bytes.end());
    if (!protocol::constantTimeEquals(
            signatureText, protocol::signature(m_config.secret, commandText, files)))
        return refuse({ 403, "bad_signature", "the request's signature does not match" });

    // With exceptions switched off, bad JSON comes back as a discarded value. Parsing waits until
    // the signature has matched, and the signature covers the command's exact bytes, not a
    // re-serialised form.
    auto envelope = json::parse(commandText, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object())
        return refuse({ 400, "bad_command", "the command is not a JSON object" });
    // An absent or non-string channel is an empty optional, which never equals the expected value,
    // so it is refused here as well. The response format below works the same way.
    if (text(envelope, "channel") != protocol::CHANNEL)
        return refuse({ 403, "wrong_channel", "unknown channel" });
    if (text(envelope, "response_format") != "xml")
        return refuse({ 400, "bad_command", "only xml answers are given" });
    auto* timestamp = member(envelope, "timestamp");
    if (!timestamp || !timestamp->is_number_integer())
        return refuse({ 400, "bad_command", "the timestamp is not an integer" });
    auto* commands = member(envelope, "commands");
    if (!commands || !commands->is_array() || commands->size() != 1)
        return refuse({ 400, "bad_command", "exactly one command is expected" });
    const json& command = (*commands)[0];
    const auto type = text(command, "type").value_or("");
    const auto action = text(command, "action").value_or("");
    // A missing type or action becomes an empty string, so a lone type "make" gives "make/", which
    // matches no branch.
    const std::string what = type + "/" + action;
    const json* commandBody = member(command, "body");

    // Every file part must be the one the command names; nothing unsigned or unused rides along.
    std::vector<std::string> used;
    auto allFilesUsed = [&] { return used.size() == files.size(); };

    pugi::xml_document answer;
    if (what == "actor/create") {
        if (!commandBody) return refuse({ 400, "bad_command", "no body" });
        const json* assets = member(*commandBody, "assets");
        const auto* master = uploadedAsset(*form, assets ? member(*assets, "master") : nullptr, used);
        if (!master || !allFilesUsed())
            return refuse({ 400, "bad_command", "the master asset must name the one file part" });
        const json* properties = member(*commandBody, "properties");
        // All three must be JSON strings; a plain number is treated as missing.
        for (const char* name : { "jaw_center_x", "jaw_center_y", "eye_line_y" }) {
            if (!properties || !text(*properties, name))
                return refuse({ 400, "bad_command", "missing head properties" });
        }
        if (!isHeadPng(master->bytes))
            return refuse({ 422, "bad_master", "the master must be a 400 x 600 PNG with alpha" });
        const std::string id = randomToken();
        if (auto stored = m_storage.addActor(id, master->bytes, now()); !stored)
            return refuse({ 500, "storage_failed", "the actor could not be stored" });
        protocol::startBodyAnswer(answer).append_child("actor").append_attribute("id") = id.c_str();
        return { 200, protocol::toText(answer), what };
    }
    if (what == "make/create") {
        if (!commandBody) return refuse({ 400, "bad_command", "no body" });
        const auto templateId = text(*commandBody, "template_id");
        auto found = templateId ? templates().find(*templateId) : templates().end();
        if (found == templates().end()) return refuse({ 422, "unknown_template", "unknown template" });
        const auto& roles = found->second;
        auto* category = member(*commandBody, "category_id");
        if (!category || !category->is_number_integer())
            return refuse({ 400, "bad_command", "the category is not a number" });
        auto* finalize = member(command, "finalize");
        if (finalize && !finalize->is_boolean())
            return refuse({ 400, "bad_command", "finalize is not a bool" });
        auto* castings = member(*commandBody, "castings");
        // The equal count, together with the two role checks in the loop, means every role is cast
        // exactly once. For 204905, casting 5114 twice passes the count but fails as a repeat, so
        // 5113 cannot be left out. The castings may come in any order.
        if (!castings || !castings->is_array() || castings->size() != roles.size())
            return refuse({ 422, "bad_castings", "one casting per role of the template" });
        std::vector<Storage::Casting> cast;
        for (const auto& entry : *castings) {
            auto role = text(entry, "role_id");
            auto actor = text(entry, "actor_id");
            if (!role || !actor)
                return refuse({ 400, "bad_command", "a casting without role_id or actor_id" });
            if (std::find(roles.begin(), roles.end(), *role) == roles.end())
                return refuse({ 422, "bad_castings", "a role of another template" });
            if (std::any_of(cast.begin(), cast.end(), [&](const auto& c) { return c.roleId == *role; }))
                return refuse({ 422, "bad_castings", "a role cast twice" });
            // The token's form is tested first, so a malformed id never reaches the storage
            // lookup.
            if (!isToken(*actor) || !m_storage.actorExists(*actor))
                return refuse({ 422, "unknown_actor", "unknown actor" });
            cast.push_back({ *role, *actor });
        }
        const json* assets = member(*commandBody, "assets");
        const auto* thumbnail
            = uploadedAsset(*form, assets ? member(*assets, "make_thumbnail") : nullptr, used);
        if (!thumbnail || !allFilesUsed())
            return refuse({ 400, "bad_command", "the thumbnail asset must name the one file part" });
        if (platform::sniffImageFormat(thumbnail->bytes) != platform::ImageFormat::Jpeg
            || !platform::decodeJpeg(thumbnail->bytes))
            return refuse({ 422, "bad_thumbnail", "the thumbnail must be a JPEG" });
        // The one key names the stored make and also appears in both addresses of the answer. The
        // public URL is joined to paths that begin with a slash, so it should not end in one.
        const std::string key = randomToken();
        if (auto stored = m_storage.addMake(key, *templateId, category->get<int64_t>(),
                finalize && finalize->get<bool>(), cast, thumbnail->bytes, now());
            !stored)
            return refuse({ 500, "storage_failed", "the make could not be stored" });
        auto make = protocol::startBodyAnswer(answer).append_child("make");
        make.append_attribute("key") = key.c_str();
        make.append_child("end_card_promos").append_child("download_promo_url").text()
            = (m_config.publicUrl + "/store/start/" + key).c_str();
        make.append_child("assets")
            .append_child("make_thumbnail")
            .append_child("asset")
            .append_attribute("url")
            = (m_config.publicUrl + "/thumbnails/" + key + ".jpg").c_str();
        return { 200, protocol::toText(answer), what };
    }
    // The remaining commands take no files, so the check is made once for them. An unknown command
    // that carries files therefore gets this refusal and not the one at the end.
    if (!files.empty()) return refuse({ 400, "bad_command", "this command carries no files" });
    if (what == "make/render") {
        const auto key = commandBody ? text(*commandBody, "external_make_key") : std::nullopt;
        auto make = key && isToken(*key) ? m_storage.findMake(*key) : std::nullopt;
        if (!make) return refuse({ 422, "unknown_make", "unknown make" });
        if (auto stored = m_storage.addRenderRequest(make->id, now()); !stored)
            return refuse({ 500, "storage_failed", "the render request could not be stored" });
        auto render = protocol::startBodyAnswer(answer).append_child("render");
        render.append_attribute("queued") = "true";
        return { 200, protocol::toText(answer), what };
    }
    if (what == "make/share") {
        // Unlike the other commands, this one has its fields on the command itself, not in a body.
        const auto key = text(command, "make_key");
        const auto sender = text(command, "sender_email");
        const auto recipients = text(command, "recipients");
        auto* subscribe = member(command, "subscribe");
        if (!key || !sender || !recipients || !subscribe || !subscribe->is_boolean())
            return refuse(
                { 400, "bad_command", "make_key, sender_email, recipients and subscribe are required" });
        auto make = isToken(*key) ? m_storage.findMake(*key) : std::nullopt;
        if (!make) return refuse({ 422, "unknown_make", "unknown make" });
        const bool senderValid = isAcceptedAddress(*sender);
        const auto addresses = splitRecipients(*recipients);
        // The count is judged apart from the addresses: six good recipients are each marked valid,
        // yet the share as a whole fails.
        bool allValid = senderValid && !addresses.empty() && addresses.size() <= MAX_RECIPIENTS;
        auto result = protocol::startBodyAnswer(answer);
        // Added first to keep its place at the front of the answer; its text is filled in at the
        // end, when every address has been judged.
        auto success = result.append_child("success");
        auto owner = result.append_child("owner_email");
        owner.append_attribute("valid") = senderValid ? "true" : "false";
        owner.text() = sender->c_str();
        std::vector<Storage::Mail> mails;
        for (const auto& address : addresses) {
            const bool valid = isAcceptedAddress(address);
            allValid = allValid && valid;
            auto element = result.append_child("recipients");
            element.append_attribute("valid") = valid ? "true" : "false";
            element.text() = address.c_str();
            mails.push_back({ *sender, address, subscribe->get<bool>() });
        }
        // One bad address stops the whole share, so no mail is stored for the good ones. That is
        // still a 200 answer, with the valid marks showing which addresses to correct. The
        // optional callback runs only after the mails are stored.
        if (allValid) {
            if (auto stored = m_storage.addMails(make->id, mails, now()); !stored)
                return refuse({ 500, "storage_failed", "the mails could not be stored" });
            if (m_config.mailsQueued) m_config.mailsQueued();
        }
        success.text() = allValid ? "true" : "false";
        return { 200, protocol::toText(answer), what + (allValid ? " sent" : " rejected addresses") };
    }
    return refuse({ 400, "unknown_command", "unknown command" });
}

}
