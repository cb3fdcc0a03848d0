// Outside bytes as a signed command to the service: the command text up to the first NUL, then
// the bytes of one file part (named by the first byte after the NUL: "master" or "thumbnail").
// The target signs what it sends, so the reader past the signature is what gets tried. Every
// answer is an XML envelope whose error code matches its status, and a refusal stores nothing.
#include <Endpoint.h>
#include <SqliteStorage.h>
#include <cstdio>
#include <cstdlib>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <span>
#include <support/TempDirectory.h>

namespace protocol = snowtrot::protocol;

namespace {

const std::string SECRET(32, 'z');

service::Endpoint& endpoint()
{
    static support::TempDirectory folder;
    static auto storage = service::SqliteStorage::open(folder.string());
    if (!storage) std::abort();
    static service::Endpoint made(**storage, { SECRET, "http://svc.test", {} });
    return made;
}

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const std::string command(input.substr(0, nul));
    std::vector<protocol::FilePart> parts;
    if (nul != std::string_view::npos && nul + 1 < size) {
        const bool thumbnail = data[nul + 1] & 1;
        parts.push_back({ thumbnail ? "thumbnail" : "master", thumbnail ? "thumbnail.jpg" : "master.png",
            thumbnail ? "image/jpeg" : "image/png", { data + nul + 2, data + size } });
    }
    const std::string boundary(50, 'b');
    const auto body
        = protocol::writeBody(boundary, protocol::signature(SECRET, command, parts), command, parts);
    const auto reply = endpoint().handle(protocol::contentType(boundary), body);

    auto answer = protocol::parseAnswer(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(reply.body.data()), reply.body.size()));
    if (!answer) broken("the answer is not XML");
    const bool refused = protocol::hasErrorCode(*answer);
    if (refused != (reply.status != 200)) broken("the error code and the status disagree");
    if (reply.status != 200 && reply.status != 400 && reply.status != 403 && reply.status != 404
        && reply.status != 409 && reply.status != 422 && reply.status != 500)
        broken("an unexpected status");
    return 0;
}
