// The reference web service: the signed endpoint, share pages and stored pictures on loopback.
#include "PostgresStorage.h"
#include "RenderWorker.h"
#include "Server.h"
#include "SqliteStorage.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <platform/Files.h>
#include <pthread.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Goes to standard output for --help and, through fail, to standard error after an unknown option
// or a missing value. The defaults named here are plain text: a change to dataFolder, smtpFrom or
// workers in main has to be repeated here.
constexpr const char* USAGE = R"(usage: snowtrot-service --secret-file FILE [options]

  --port N            the port to listen on; 0 picks a free one (default 0)
  --host ADDR         the address to listen on (default 127.0.0.1)
  --database URL      a shared PostgreSQL database (postgresql://...) instead of SQLite in --data;
                      the files stay in the blob folder under --data
  --data DIR          where the database and the stored pictures live (default ./service-data)
  --secret-file FILE  a file holding the 32-character signing secret shared with the app
  --public-url URL    the start of the links handed out (default http://HOST:PORT)
  --max-body BYTES    the largest request taken (default 8388608)
  --smtp-url URL      deliver accepted mails through this server (smtp://HOST:PORT); without
                      it they stay queued in the outbox table
  --smtp-from ADDR    the sender of delivered mails (default snowtrot@localhost)
  --install DIR       the app's install folder; with it, render workers run in this process
  --workers N         render workers in this process when --install is given (default 1)
  --render-binary F   the render program (default: snowtrot-render beside this program)
  --lease-seconds N   how long a worker holds a job before another may take it (default 900)
  --retry-seconds S   how long a failed render waits before it is tried again (default 30)
  --render-seconds S  render only the first S seconds of each dance (for tests)
  --no-server         run the render workers only, without serving HTTP
  --help              this text

The first line on standard output is "listening on http://HOST:PORT"; one log line per request
follows on standard error.
)";

// Returns 2 so that main can report and leave in one statement, as in "return fail(...)".
int fail(const std::string& message)
{
    std::cerr << "snowtrot-service: " << message << "\n";
    return 2;
}

}

// Settles options, secret and storage before any thread starts, so a bad setting ends the program
// with nothing running. Locals are destroyed in reverse order, so the server and the workers go
// before the log and the storage they were given.
int main(int argc, char** argv)
{
    service::ServerConfig config;
    config.smtpFrom = "snowtrot@localhost";
    std::string dataFolder = "service-data";
    std::string secretFile;
    bool serve = true;
    std::string databaseUrl;
    int workers = 1;
    service::RenderWorkerConfig render;
    render.maxAttempts = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Moves i on as it reads, so the loop does not take the value for an option. With "--port
        // 80", i goes from 1 to 2 and the loop continues at 3. Null means the option was the last
        // argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (option == "--help") {
            std::cout << USAGE;
            return 0;
        }
        if (option == "--no-server") {
            serve = false;
            continue;
        }
        // Options without a value must be handled above this line, or they would swallow the
        // argument after them.
        const char* given = value();
        if (!given) return fail("missing value for " + option + "\n" + USAGE);
        try {
            if (option == "--port") {
                config.port = std::stoi(given);
                if (config.port < 0 || config.port > 65535) return fail("--port takes 0-65535");
            } else if (option == "--host") {
                config.host = given;
            } else if (option == "--database") {
                databaseUrl = given;
            } else if (option == "--data") {
                dataFolder = given;
            } else if (option == "--secret-file") {
                secretFile = given;
            } else if (option == "--public-url") {
                config.publicUrl = given;
            } else if (option == "--smtp-url") {
                config.smtpUrl = given;
            } else if (option == "--smtp-from") {
                config.smtpFrom = given;
            } else if (option == "--install") {
                render.installDirectory = given;
            } else if (option == "--workers") {
                workers = std::stoi(given);
                if (workers < 0 || workers > 64) return fail("--workers takes 0-64");
            } else if (option == "--render-binary") {
                render.renderBinary = given;
            } else if (option == "--lease-seconds") {
                // Widened before multiplying: in 32-bit int the product would overflow from
                // 2147484 seconds on.
                render.leaseMillis = int64_t(std::stoi(given)) * 1000;
                if (render.leaseMillis <= 0) return fail("--lease-seconds takes a positive number");
            } else if (option == "--retry-seconds") {
                // Multiplied as a double before the cast, so fractions of a second count: 0.5
                // gives 500 ms.
                render.retryMillis = int64_t(std::stod(given) * 1000);
                if (render.retryMillis < 0) return fail("--retry-seconds takes a number from 0");
            } else if (option == "--render-seconds") {
                // Parsed and printed again so that text which is no number fails here. The render
                // program reads --seconds with atof, where such text becomes 0, meaning the whole
                // clip.
                render.extraArguments = { "--seconds", std::to_string(std::stod(given)) };
            } else if (option == "--max-body") {
                config.maxBodyBytes = std::stoul(given);
            } else {
                return fail("unknown option " + option + "\n" + USAGE);
            }
        } catch (const std::exception&) {
            return fail("not a number for " + option);
        }
    }
    if (serve && secretFile.empty())
        return fail("--secret-file is required: the service has no built-in secret");
    if (serve) {
        std::ifstream in(secretFile, std::ios::binary);
        if (!in) return fail("cannot read the secret file");
        config.secret.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Only line endings at the end are dropped: 32 characters followed by "\r\n" are 34 bytes
        // and come down to 32. A trailing space stays and counts towards the length.
        while (!config.secret.empty() && (config.secret.back() == '\n' || config.secret.back() == '\r'))
            config.secret.pop_back();
        // The message names the rule, never the file's content.
        if (!snowtrot::protocol::isValidSecret(config.secret))
            return fail("the secret file must hold exactly 32 printable ASCII characters");
    }

    // rfind from position 0 can match only at the start, which makes it a prefix test.
    if (!databaseUrl.empty() && databaseUrl.rfind("postgresql://", 0) != 0
        && databaseUrl.rfind("postgres://", 0) != 0)
        return fail("--database takes a postgresql:// address");
    auto storage = databaseUrl.empty() ? service::SqliteStorage::open(dataFolder)
                                       : service::PostgresStorage::open(databaseUrl, dataFolder + "/blobs");
    if (!storage) return fail(storage.error());

    // Signals are taken by one thread, which stops the server; every other thread blocks them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to come before the first thread is created, because threads inherit the mask. A worker
    // started earlier could receive SIGTERM itself, and the default action would end the process.
    // sigwait below also needs both signals blocked.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::mutex logMutex;
    auto log = [&](std::string_view line) {
        // Workers and server share this function; the lock keeps their lines from mixing.
        std::lock_guard lock(logMutex);
        std::cerr << line << std::endl;
    };

    std::vector<std::unique_ptr<service::RenderWorker>> renderWorkers;
    if (!render.installDirectory.empty()) {
        if (render.renderBinary.empty()) {
            std::error_code error;
            // The link names the running program whatever the current folder is. If it can't be
            // read, self is empty and the bare name "snowtrot-render" remains.
            auto self = std::filesystem::read_symlink("/proc/self/exe", error);
            render.renderBinary = (self.parent_path() / "snowtrot-render").string();
        }
        render.workDirectory = dataFolder + "/render-work";
        if (auto made = platform::files::createDirectories(render.workDirectory); !made)
            return fail(made.error());
        char host[256] = {};
        // One byte less than the zeroed buffer, so a name that is cut short still ends in a zero.
        gethostname(host, sizeof host - 1);
        for (int n = 0; n < workers; ++n) {
            auto config = render;
            // The storage tells by this name who holds a job, so two workers must not share one.
            // The host separates machines on one database, the process id separates services on
            // one machine, and n separates workers here, as in "host-4120-0".
            config.name = std::string(host) + "-" + std::to_string(getpid()) + "-" + std::to_string(n);
            renderWorkers.push_back(std::make_unique<service::RenderWorker>(**storage, config, log));
            renderWorkers.back()->start();
        }
    } else if (!serve) {
        return fail("--no-server needs --install for its render workers");
    }

    if (!serve) {
        std::cout << "rendering with " << renderWorkers.size() << " workers" << std::endl;
        int received = 0;
        // Holds the main thread until SIGINT or SIGTERM; returning then destroys the workers.
        sigwait(&signals, &received);
        return 0;
    }

    service::Server server(**storage, config, log);
    // Binding comes apart from listening so that the real port, which differs from the requested
    // one when that is 0, can be printed before listen blocks.
    const int port = server.bind();
    if (port <= 0) return fail("cannot listen on " + config.host + ":" + std::to_string(config.port));
    std::cout << "listening on http://" << config.host << ":" << port << std::endl;

    std::thread stopper([&] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
    server.listen();
    // The server also stops when listening fails; let the stopper go then.
    pthread_kill(stopper.native_handle(), SIGTERM);
    // The signal sent above is blocked in the stopper, so it wakes sigwait instead of ending the
    // process. The join must come before main returns: the stopper uses server by reference, and
    // destroying a thread not yet joined terminates the program.
    stopper.join();
    return 0;
}
