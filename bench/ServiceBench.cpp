// The reference service's save throughput without HTTP: signed actor saves (a 400 x 600 head PNG
// checked and stored) and make saves into a fresh database on the local disk.
#include <Endpoint.h>
#include <SqliteStorage.h>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <unistd.h>

namespace protocol = snowtrot::protocol;

namespace {

// Sends pairs of saves straight to the endpoint: an actor with its picture, then a make that casts
// the actor just stored. The id read from the first reply goes into the second command, so the two
// cannot be swapped or run apart. The actor request is signed once before the loop, while each
// make is built and signed inside it and counts towards the time. The signer and the endpoint
// share this one key, so both must keep using it.
const std::string SECRET(32, 'b');

struct Request {
    std::string contentType;
    std::vector<uint8_t> body;
};

// The command is turned into text once, and that same text is both signed and written to the body,
// so the signature covers exactly what is sent. The boundary is likewise drawn once for the header
// and the body.
Request signedRequest(const nlohmann::json& command, const std::vector<protocol::FilePart>& parts)
{
    const std::string text = command.dump();
    const std::string boundary = protocol::drawBoundary();
    return { protocol::contentType(boundary),
        protocol::writeBody(boundary, protocol::signature(SECRET, text, parts), text, parts) };
}

void BM_ServiceSaveActorAndMake(benchmark::State& state)
{
    // The process id keeps runs going on at the same time out of each other's folder; the removal
    // below clears what an earlier process with the same id may have left.
    const auto folder
        = std::filesystem::temp_directory_path() / ("snowtrot-bench-service-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto storage = service::SqliteStorage::open(folder.string());
    if (!storage) {
        state.SkipWithError("no database");
        return;
    }
    service::Endpoint endpoint(**storage, { SECRET, "http://svc.test", {} });
    platform::Bitmap head(400, 600, 0);
    head.fillRect({ 100, 100, 200, 400 }, 0xffcc8866);
    const auto png = *platform::encodePng(head);
    const auto jpeg = *platform::encodeJpeg(platform::Bitmap(460, 345, 0xff406080), 90);
    auto actor = protocol::envelope(protocol::nowMilliseconds());
    actor["commands"].push_back({ { "type", "actor" }, { "action", "create" },
        { "body",
            { { "assets", { { "master", { { "type", "asset" }, { "upload_name", "master" } } } } },
                { "properties",
                    { { "jaw_center_x", "202" }, { "jaw_center_y", "467" },
                        { "eye_line_y", "178" } } } } } });
    // The part's name, "master", matches the upload_name in the command, as "thumbnail" does for
    // the make.
    const auto actorRequest = signedRequest(actor, { { "master", "master.png", "image/png", png } });
    for (auto _ : state) {
        auto reply = endpoint.handle(actorRequest.contentType, actorRequest.body);
        auto answer = protocol::parseAnswer(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(reply.body.data()), reply.body.size()));
        // An answer that cannot be parsed leaves the id empty, which the check below treats as a
        // refusal.
        const std::string id
            = answer ? protocol::responseBody(*answer).child("actor").attribute("id").as_string() : "";
        if (reply.status != 200 || id.empty()) {
            // Leaves the loop with break, not return, so that the storage and its folder are still
            // cleaned up.
            state.SkipWithError("an actor save was refused");
            break;
        }
        auto make = protocol::envelope(protocol::nowMilliseconds());
        make["commands"].push_back({ { "type", "make" }, { "action", "create" }, { "finalize", true },
            { "body",
                { { "template_id", "204904" }, { "category_id", 1 },
                    { "castings", nlohmann::json::array({ { { "role_id", "5112" }, { "actor_id", id } } }) },
                    { "assets",
                        { { "make_thumbnail",
                            { { "type", "asset" }, { "upload_name", "thumbnail" } } } } } } } });
        const auto makeRequest
            = signedRequest(make, { { "thumbnail", "thumbnail.jpg", "image/jpeg", jpeg } });
        if (endpoint.handle(makeRequest.contentType, makeRequest.body).status != 200) {
            state.SkipWithError("a make save was refused");
            break;
        }
    }
    // Each iteration makes two saves, so 100 iterations count as 200 items.
    state.SetItemsProcessed(state.iterations() * 2);
    // The storage is released before the folder holding its files is deleted.
    storage->reset();
    std::filesystem::remove_all(folder);
}
// Wall-clock time is used so that waiting on the disk counts, which CPU time would leave out.
BENCHMARK(BM_ServiceSaveActorAndMake)->Unit(benchmark::kMillisecond)->UseRealTime();

}
