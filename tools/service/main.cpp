// The reference web service: the signed endpoint, share pages and stored pictures on loopback.
#include "PostgresStorage.h"
#include "RenderWorker.h"
#include "S3BlobStore.h"
#include "Server.h"
#include "SqliteStorage.h"
#include "Sweep.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <platform/Files.h>
#include <pthread.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Gives the exit status for refused settings and failed start-up, so that callers can write
// `return fail(...)`; exceptions caught in main end with 1 instead.
int fail(const std::string& message)
{
    std::cerr << "snowtrot-service: " << message << "\n";
    return 2;
}

/// The secret, or why it cannot be used; the message names the rule, never the file's content.
std::optional<std::string> readSecret(const std::string& path, std::string& why)
{
    struct stat info { };
    // Only a regular file passes; a folder or a pipe is refused here, before opening a pipe could
    // block the start.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "cannot read the secret file " + path;
        return std::nullopt;
    }
    // Any permission bit for others refuses the file, not just reading: 0604 and 0601 both fail
    // here, while 0640 passes and only draws the warning below.
    if (info.st_mode & S_IRWXO) {
        why = "the secret file " + path + " can be read by other users; allow only its owner (chmod 600)";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot read the secret file " + path;
        return std::nullopt;
    }
    std::string secret(std::istreambuf_iterator<char>(in), {});
    // Line ends that an editor adds do not count: 32 characters followed by CR LF are 34 bytes on
    // disk and 32 here. Trailing spaces are kept and do count towards the length.
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r'))
        secret.pop_back();
    if (!snowtrot::protocol::isValidSecret(secret)) {
        why = "the secret file must hold exactly 32 printable ASCII characters";
        return std::nullopt;
    }
    if (info.st_mode & S_IRWXG)
        std::cerr << "snowtrot-service: warning: the secret file " << path << " can be read by its group\n";
    return secret;
}

}

namespace {

// Parses the options, checks them together, opens the storage, then starts the threads that use
// it. The order of the locals matters: they are destroyed in reverse, so the server and the
// workers go before the sweeper, and the storage they all refer to goes after them, on early
// returns too.
int run(int argc, char** argv)
{
    service::ServerConfig config;
    config.smtpFrom = "snowtrot@localhost";
    std::string dataFolder = "service-data";
    std::string secretFile;
    bool serveNothing = false;
    std::string databaseUrl;
    std::string blobsUrl;
    std::string blobSettingsFile;
    int workers = 1;
    int64_t leaseSeconds = 900;
    double retrySeconds = 30;
    // Zero stands for no limit: the render program then gets no `--seconds` argument.
    double renderSeconds = 0;
    int64_t clockSkewDays = 7;
    int sharesPerHour = 5;
    service::RenderWorkerConfig render;
    render.maxAttempts = 3;

    CLI::App app { "The reference web service: the signed endpoint, share pages and stored pictures.\n"
                   "Its first line on standard output is \"listening on http://HOST:PORT\"; one log line\n"
                   "per request follows on standard error.",
        "snowtrot-service" };
    app.set_version_flag("--version", std::string("snowtrot-service ") + SNOWTROT_VERSION);
    app.add_option("--port", config.port, "the port to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--host", config.host, "the address to listen on")->capture_default_str();
    app.add_option("--database", databaseUrl,
        "a shared PostgreSQL database (postgresql://...) instead of SQLite in --data; the files stay in "
        "the blob folder under --data");
    app.add_option("--data", dataFolder, "where the database and the stored pictures live")
        ->capture_default_str();
    app.add_option("--blobs", blobsUrl,
        "keep the stored pictures and videos in a bucket of an S3-compatible object store (s3://BUCKET, "
        "with --database); pages then link to the store for their files");
    app.add_option("--blob-settings", blobSettingsFile,
        "the object store's endpoint and keys (\"key = value\" lines: endpoint, access_key, secret_key, "
        "and optionally region, public_endpoint); readable by its owner only");
    app.add_option("--secret-file", secretFile,
        "a file holding the 32-character signing secret shared with the app (readable by its owner only)");
    app.add_option(
        "--public-url", config.publicUrl, "the start of the links handed out (default http://HOST:PORT)");
    // From 1 KiB to 1 GiB; the bounds are written as size_t to match the type of the option.
    app.add_option("--max-body", config.maxBodyBytes, "the largest request taken, in bytes")
        ->check(CLI::Range(size_t(1024), size_t(1) << 30))
        ->capture_default_str();
    app.add_option("--smtp-url", config.smtpUrl,
        "deliver accepted mails through this server (smtp://HOST:PORT); without it they stay queued");
    app.add_option("--smtp-from", config.smtpFrom, "the sender of delivered mails")->capture_default_str();
    app.add_option("--shares-per-hour", sharesPerHour, "shares one make may send in an hour")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    app.add_option("--clock-skew-days", clockSkewDays,
           "requests stamped further than this from the service's clock are refused")
        ->check(CLI::Range(int64_t(1), int64_t(365)))
        ->capture_default_str();
    app.add_option("--install", render.installDirectory,
        "the app's install folder; with it, render workers run in this process");
    app.add_option("--workers", workers, "render workers in this process when --install is given")
        ->check(CLI::Range(0, 64))
        ->capture_default_str();
    app.add_option("--render-binary", render.renderBinary,
        "the render program (default: snowtrot-render beside this program)");
    app.add_option(
           "--lease-seconds", leaseSeconds, "how long a worker holds a job before another may take it")
        ->check(CLI::Range(int64_t(1), int64_t(86400)))
        ->capture_default_str();
    app.add_option("--retry-seconds", retrySeconds, "how long a failed render waits before it is tried again")
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
    app.add_option(
           "--render-seconds", renderSeconds, "render only the first S seconds of each dance (for tests)")
        ->check(CLI::Range(0.0, 3600.0));
    app.add_flag("--no-server", serveNothing, "run the render workers only, without serving HTTP");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also throws for --help and --version; `exit` prints the fitting text and returns 0
        // for those, and a non-zero status for real mistakes.
        return app.exit(error);
    }
    const bool serve = !serveNothing;
    render.leaseMillis = leaseSeconds * 1000;
    // Multiplied before the cast, so fractions of a second survive: 0.5 becomes 500 ms.
    render.retryMillis = int64_t(retrySeconds * 1000);
    if (renderSeconds > 0) render.extraArguments = { "--seconds", std::to_string(renderSeconds) };
    // The product is taken in 64 bits because clockSkewDays is int64_t: 7 days give 604,800,000
    // ms, but the permitted 365 give 31,536,000,000, beyond a 32-bit int.
    config.endpoint.maxClockSkewMillis = clockSkewDays * 24 * 3600 * 1000;
    config.endpoint.sharesPerHour = sharesPerHour;

    // A process started with --no-server answers no requests, so it neither needs nor reads the
    // secret.
    if (serve && secretFile.empty())
        return fail("--secret-file is required: the service has no built-in secret");
    if (serve) {
        std::string why;
        auto secret = readSecret(secretFile, why);
        if (!secret) return fail(why);
        config.secret = *secret;
    }

    // `rfind` with position 0 matches only at the start, which makes it a prefix test.
    if (!databaseUrl.empty() && databaseUrl.rfind("postgresql://", 0) != 0
        && databaseUrl.rfind("postgres://", 0) != 0)
        return fail("--database takes a postgresql:// address");
    std::unique_ptr<service::BlobStore> objectStore;
    if (!blobsUrl.empty()) {
        if (blobsUrl.rfind("s3://", 0) != 0) return fail("--blobs takes an s3://BUCKET address");
        if (databaseUrl.empty())
            return fail("--blobs needs --database: machines sharing a bucket share a database");
        if (blobSettingsFile.empty())
            return fail("--blobs needs --blob-settings with the store's endpoint and keys");
        auto settings = service::readS3Settings(blobSettingsFile, blobsUrl.substr(5));
        if (!settings) return fail(settings.error());
        auto opened = service::S3BlobStore::open(*settings);
        if (!opened) return fail(opened.error());
        objectStore = std::move(*opened);
    } else if (!blobSettingsFile.empty()) {
        return fail("--blob-settings goes with --blobs s3://BUCKET");
    }
    // No database address means SQLite in the data folder. With one, the files go to the object
    // store if it was opened above, else to "blobs" under the data folder.
    auto storage = databaseUrl.empty() ? service::SqliteStorage::open(dataFolder)
        : objectStore                  ? service::PostgresStorage::open(databaseUrl, std::move(objectStore))
                                       : service::PostgresStorage::open(databaseUrl, dataFolder + "/blobs");
    if (!storage) return fail(storage.error());
    // Asked of the option and not of objectStore, which has been moved from by now and is null in
    // either case.
    const bool sharesNoDisk = !blobsUrl.empty();

    // Signals are taken by one thread, which stops the server; every other thread blocks them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A new thread inherits the mask of the thread that creates it, so this has to come before the
    // sweeper, the workers and the server start theirs. Without it a signal could end the process
    // by its default action, and `sigwait` requires the signals to be blocked.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::mutex logMutex;
    // Called from several threads at once; the lock covers the whole line, so that two messages
    // cannot mix. It captures logMutex by reference, so whatever holds a copy must go before the
    // mutex does.
    auto log = [&](std::string_view line) {
        std::lock_guard lock(logMutex);
        std::cerr << line << std::endl;
    };

    // Declared before the workers, so it goes after they have stopped.
    struct FolderRemover {
        std::string path;
        ~FolderRemover()
        {
            // The overload with an error code is used because an exception leaving a destructor
            // would end the program. An empty path means that no temporary folder was made.
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    } temporaryWork;
    // Leftovers of crashes, at start and then hourly.
    service::Sweeper sweeper(**storage, log);

    std::vector<std::unique_ptr<service::RenderWorker>> renderWorkers;
    if (!render.installDirectory.empty()) {
        if (render.renderBinary.empty()) {
            std::error_code error;
            // On Linux this link leads to the running program, so the default is found beside it
            // whatever the current folder is. If the link cannot be read, `self` stays empty and
            // the result is the bare name "snowtrot-render".
            auto self = std::filesystem::read_symlink("/proc/self/exe", error);
            render.renderBinary = (self.parent_path() / "snowtrot-render").string();
        }
        if (sharesNoDisk) {
            // Nothing of a render outlives it on this machine: its heads, video and poster lie in
            // a temporary folder of this process, the store keeps what is done.
            std::string pattern
                = (std::filesystem::temp_directory_path() / "snowtrot-render-XXXXXX").string();
            // `mkdtemp` replaces the six X in place and creates the folder for its owner only, so
            // afterwards `pattern` holds the real path. It is handed to temporaryWork only on
            // success; a failure leaves nothing to remove.
            if (!::mkdtemp(pattern.data())) return fail("cannot make a temporary folder for renders");
            render.workDirectory = pattern;
            temporaryWork.path = pattern;
        } else {
            render.workDirectory = dataFolder + "/render-work";
            if (auto made = platform::files::createDirectories(render.workDirectory); !made)
                return fail(made.error());
            // The heads of people being rendered: for the service's user only.
            ::chmod(render.workDirectory.c_str(), 0700);
        }
        char host[256] = {};
        // The last byte is never written, so the name ends in a zero even when it is cut short.
        gethostname(host, sizeof host - 1);
        for (int n = 0; n < workers; ++n) {
            auto worker = render;
            // The storage tells lease holders apart by this name, so no two running workers may
            // share one. The process id separates processes on one host and the number separates
            // workers in one process: "node-4711-0", "node-4711-1".
            worker.name = std::string(host) + "-" + std::to_string(getpid()) + "-" + std::to_string(n);
            renderWorkers.push_back(std::make_unique<service::RenderWorker>(**storage, worker, log));
            renderWorkers.back()->start();
        }
    } else if (!serve) {
        return fail("--no-server needs --install for its render workers");
    }

    if (!serve) {
        std::cout << "rendering with " << renderWorkers.size() << " workers" << std::endl;
        int received = 0;
        // The main thread has nothing else to do and sleeps here until SIGINT or SIGTERM.
        // Returning then destroys the workers, the sweeper and any temporary folder, in that
        // order.
        sigwait(&signals, &received);
        return 0;
    }

    service::Server server(**storage, config, log);
    // Binding comes before listening so that the line printed below can name the real port, which
    // with --port 0 is known only now.
    const int port = server.bind();
    if (port <= 0) return fail("cannot listen on " + config.host + ":" + std::to_string(config.port));
    std::cout << "listening on http://" << config.host << ":" << port << std::endl;

    // Shared by two threads, hence atomic: the main thread sets it once `listen` has returned, and
    // the stopper reads it to know when to cease.
    std::atomic<bool> listened = false;
    std::thread stopper([&] {
        int received = 0;
        sigwait(&signals, &received);
        // A signal that comes after the line above but before the server has begun to listen
        // would find nothing to stop: it is asked again until listening is over.
        while (!listened) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    server.listen();
    // Set before the signal below is sent. If listening ended by itself, the stopper wakes, finds
    // this true and skips its loop. If a signal ended it, the stopper leaves its loop, and the
    // extra SIGTERM stays pending, blocked in every thread, without effect.
    listened = true;
    // The server also stops when listening fails; let the stopper go then (every thread blocks
    // the signal, so the stopper's wait takes it).
    ::kill(::getpid(), SIGTERM);
    // The stopper uses `server`, `listened` and `signals` by reference, so it must end before they
    // do; destroying a thread that is still joinable would also terminate the program.
    stopper.join();
    return 0;
}

}

int main(int argc, char** argv)
{
    // Runtime failures travel as values; what still throws (out of memory) ends the program plainly.
    try {
        // Catching here makes sure the stack is unwound, so the destructors in `run` still stop
        // the workers and remove the temporary folder.
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "snowtrot-service: " << error.what() << "\n";
        return 1;
    }
}
