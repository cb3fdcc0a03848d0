/*
 * Drives one render job at a time from the storage through a child process and back. The thread
 * begun by start loops over runOnce, which takes a job under a lease, has render write the heads
 * and run the program in a folder of the job's own, then stores the outputs or the failure's
 * reason. While the child runs, render polls it, renews the lease and watches the stop flag. That
 * flag is shared with stop under the mutex, and the condition variable cuts the waits short.
 */
#include "RenderWorker.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <platform/Files.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this; the child is handed the service's environment
// through it.
extern char** environ;

namespace service {

namespace {

    using Clock = std::chrono::steady_clock;

    /// The render program's own last error line (it starts each with its name), without the
    /// name and at most 300 characters; the codec libraries' lines around it are not the reason.
    std::string ownLine(const std::string& text)
    {
        // Each match overwrites the one before, so the last line wins. For example
        // "snowtrot-render: no table\r" gives "no table", and a line with nothing after the name
        // is passed over.
        constexpr std::string_view prefix = "snowtrot-render: ";
        std::string found;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string_view line(text.data() + start, end - start);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.remove_suffix(1);
            if (line.starts_with(prefix) && line.size() > prefix.size())
                found = std::string(line.substr(prefix.size(), 300));
            start = end + 1;
        }
        // Control bytes such as tabs become spaces, so the reason stays one line in the log; bytes
        // from 0x80 up are left alone.
        for (auto& c : found) {
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        }
        return found;
    }

}

std::vector<int> elvesOfRoles(const std::vector<std::string>& roleIds)
{
    // Two roles give 0, 1, -1, -1, -1; roles past the fifth are ignored.
    std::vector<int> elves(5, -1);
    for (size_t k = 0; k < roleIds.size() && k < elves.size(); ++k)
        elves[k] = int(k);
    return elves;
}

RenderWorker::RenderWorker(
    Storage& storage, RenderWorkerConfig config, std::function<void(std::string_view)> log)
    : store(storage)
    , workerConfig(std::move(config))
    , logLine(std::move(log))
{
}

RenderWorker::~RenderWorker() { stop(); }

void RenderWorker::start()
{
    thread = std::thread([this] {
        while (true) {
            // Runs without the mutex, because render locks it to look at the stop flag.
            const bool worked = runOnce();
            std::unique_lock lock(mutex);
            if (stopping) return;
            // After a job the next is asked for at once; the wait is for turns that found none or
            // could not ask. The predicate catches a stop that came before the wait began.
            if (!worked)
                wake.wait_for(
                    lock, std::chrono::milliseconds(workerConfig.idleMillis), [this] { return stopping; });
            if (stopping) return;
        }
    });
}

void RenderWorker::stop()
{
    {
        // The lock is given back before the join, since the thread needs it to see the flag. A
        // second call finds nothing to join, so the destructor may follow an explicit stop.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

// True means a job was taken, even if its render failed; a storage error counts as no job, so the
// loop pauses before asking again.
bool RenderWorker::runOnce()
{
    auto taken = store.takeRenderJob(
        workerConfig.name, epochMillis(), workerConfig.leaseMillis, workerConfig.maxAttempts);
    if (!taken) {
        // The database is away: said once a minute at most, and asked again at the next turn.
        const auto at = Clock::now();
        if (at - lastStorageComplaint > std::chrono::minutes(1)) {
            lastStorageComplaint = at;
            logLine("render worker " + workerConfig.name + ": cannot take jobs: " + taken.error());
        }
        return false;
    }
    auto& job = *taken;
    if (!job) return false;
    // The random part gives a second try of the same job a folder of its own.
    const std::string folder
        = workerConfig.workDirectory + "/job-" + std::to_string(job->id) + "-" + randomToken();
    const auto started = Clock::now();
    // An empty reason means success so far; missing outputs or a failed store fill it in, so these
    // failures take the same path below as a failed render.
    std::string reason = render(*job, folder);
    if (reason.empty()) {
        auto mp4 = platform::files::readAll(folder + "/video.mp4");
        auto jpeg = platform::files::readAll(folder + "/poster.jpg");
        if (!mp4 || !jpeg)
            reason = "the render left no video";
        else if (!store.finishRenderJob(job->id, workerConfig.name, *mp4, *jpeg, epochMillis()))
            reason = "the render could not be stored";
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (reason.empty()) {
        logLine("render job " + std::to_string(job->id) + " done in " + std::to_string(int(seconds)) + " s");
    } else {
        store.failRenderJob(job->id, workerConfig.name, reason, workerConfig.maxAttempts, epochMillis(),
            workerConfig.retryMillis);
        logLine("render job " + std::to_string(job->id) + " attempt " + std::to_string(job->attempts)
            + " failed: " + reason);
    }
    // With the error code a failed clean-up does not throw, and the job's outcome is already
    // settled by then.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return true;
}

std::string RenderWorker::render(const Storage::RenderJob& job, const std::string& folder)
{
    if (auto made = platform::files::createDirectories(folder); !made) return made.error();
    std::vector<std::string> roles;
    for (const auto& [role, blob] : job.roleBlobs)
        roles.push_back(role);
    // The roles were copied in the order of roleBlobs, so these indexes also fit roleBlobs below.
    const auto elves = elvesOfRoles(roles);
    std::vector<std::string> arguments { workerConfig.renderBinary, "--install",
        workerConfig.installDirectory, "--output", folder + "/video.mp4", "--poster",
        folder + "/poster.jpg" };
    // With two roles, elves 0 and 1 get head-0.png and head-1.png and the arguments "--head 0=..."
    // and "--head 1=..."; the others get no argument.
    for (size_t elf = 0; elf < elves.size(); ++elf) {
        if (elves[elf] < 0) continue;
        auto png = store.readBlob(job.roleBlobs[size_t(elves[elf])].second);
        if (!png) return "an actor's picture is missing";
        const std::string path = folder + "/head-" + std::to_string(elf) + ".png";
        if (auto written = platform::files::writeAtomically(path, *png); !written) return written.error();
        arguments.push_back("--head");
        arguments.push_back(std::to_string(elf) + "=" + path);
    }
    for (const auto& extra : workerConfig.extraArguments)
        arguments.push_back(extra);

    // The child's messages go to a file, so a failure can say why in its last line.
    const std::string errors = folder + "/errors.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(
        &actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The service blocks its stop signals for its own thread; the render must still take them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The empty mask takes effect only with this flag set.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // These pointers lead into the strings of arguments, which must not change until the spawn is
    // done; the list ends with a null.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // The program is named by its path, with no search through PATH. A failure comes back as the
    // result, not in errno.
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return "the render program could not start";
    // Waited for in steps, so that a stopping service or a lease that ran out ends the child. The
    // lease is renewed while the render runs; it runs out when renewing fails for its length (the
    // database is away) or another worker took the job meanwhile.
    const auto lease = std::chrono::milliseconds(workerConfig.leaseMillis);
    auto leaseEnds = Clock::now() + lease;
    // A third of the lease leaves room for failed tries: 15 minutes are renewed every 5. The floor
    // of 50 ms keeps a very short lease from asking at each pass.
    auto renewAt
        = Clock::now() + std::max<std::chrono::milliseconds>(lease / 3, std::chrono::milliseconds(50));
    Clock::time_point stoppedAt {};
    bool stopped = false, leaseOver = false;
    int status = 0;
    while (true) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            // Kept first, since kill may overwrite errno.
            const int error = errno;
            ::kill(child, SIGKILL);
            return std::string("cannot wait for the render program: ") + std::strerror(error);
        }
        auto now = Clock::now();
        if (now >= renewAt && !leaseOver) {
            renewAt = now + std::max<std::chrono::milliseconds>(lease / 3, std::chrono::milliseconds(50));
            auto renewed
                = store.renewLease(job.id, workerConfig.name, epochMillis(), workerConfig.leaseMillis);
            // A storage error leaves the end as it was, so renewing is tried again until the lease
            // runs out; a plain false ends it now. The new end counts from before the call, so a
            // slow answer does not lengthen it.
            if (renewed && *renewed) leaseEnds = now + lease;
            if (renewed && !*renewed) leaseEnds = now;
            // The renewal may have taken long, so the checks below need a fresh time.
            now = Clock::now();
        }
        std::unique_lock lock(mutex);
        if (stopping && !stopped) {
            stopped = true;
            stoppedAt = now;
            ::kill(child, SIGTERM);
        }
        // A child that ignores SIGTERM for two seconds is killed. It has not been reaped yet, so
        // its process id cannot have passed to another process.
        if (stopped && now - stoppedAt > std::chrono::seconds(2)) ::kill(child, SIGKILL);
        if (!leaseOver && now > leaseEnds) {
            leaseOver = true;
            ::kill(child, SIGKILL);
        }
        // Paces the polling; an early wake-up merely brings the next look sooner.
        wake.wait_for(lock, std::chrono::milliseconds(50));
    }
    // A clean exit after a stop or a lost lease still counts as a failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !stopped && !leaseOver) return {};
    auto text = platform::files::readAll(errors);
    const std::string own = text ? ownLine(std::string(text->begin(), text->end())) : std::string();
    std::string why;
    // A signal is named first, with its cause and the program's own line if there is one; a lost
    // lease goes before a stop when both happened.
    if (WIFSIGNALED(status)) {
        why = "the render program stopped on signal " + std::to_string(WTERMSIG(status));
        if (leaseOver)
            why += " when its lease ran out";
        else if (stopped)
            why += " when the service stopped";
        if (!own.empty()) why += " after: " + own;
    } else if (!own.empty()) {
        why = own;
    } else {
        why = "the render program failed";
    }
    return why;
}

}
