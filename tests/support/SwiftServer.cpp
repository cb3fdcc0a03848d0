/*
 * Runs a private Swift store as child processes for the tests. start() reserves five loopback
 * ports, writes the configuration files and rings into the temporary folder, forks memcached and
 * the four Swift servers, and then polls the ports until they all accept. Each step needs the ones
 * before it, since the rings and the configuration files must name the same ports. The process ids
 * collected on the way are what stop() ends, also from the destructor, so a start that failed
 * halfway leaves its cleanup to the same code. The reason for a failed start goes to failureText,
 * with the text of the logs where that helps.
 */
#include "SwiftServer.h"

#include "Exec.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace support {

namespace {

    constexpr const char* PYTHON = "/usr/bin/python3";
    // missing() walks the whole list, but start() takes memcached by its index 5, so a new program
    // belongs after it.
    constexpr const char* PROGRAMS[]
        = { "/usr/bin/swift-ring-builder", "/usr/bin/swift-proxy-server", "/usr/bin/swift-account-server",
              "/usr/bin/swift-container-server", "/usr/bin/swift-object-server", "/usr/bin/memcached" };

    /// Free loopback ports, all held open together so they differ, then let go for the servers.
    std::vector<int> freePorts(int count)
    {
        // When a socket cannot be made or bound the list comes back shorter than asked for, so the
        // caller has to compare its size.
        std::vector<int> sockets, ports;
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            // The port stays 0, which lets the kernel choose a free one; getsockname then reads
            // the choice back into the same address.
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
                || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                if (fd >= 0) ::close(fd);
                break;
            }
            sockets.push_back(fd);
            ports.push_back(ntohs(address.sin_port));
        }
        // Closed only after the last bind: a port still held cannot be handed out a second time,
        // one closed inside the loop could be.
        for (const int fd : sockets)
            ::close(fd);
        return ports;
    }

    bool accepts(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        // A completed connection shows that something listens on the port; no request is sent, so
        // it says nothing about the answers.
        const bool connected
            = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) ::close(fd);
        return connected;
    }

    /// Runs a program to its end with its output in `logPath`; its exit status, -1 when it did not run.
    int run(std::vector<std::string> arguments, const std::string& logPath)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            // Appends, so that output of several runs with the same path would follow one another
            // in one log.
            const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            execProgram(std::move(arguments));
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) < 0) return -1;
        // A program ended by a signal has no exit status and gives -1 too, so a caller that
        // compares with 0 treats it as failed.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string readText(const std::string& path)
    {
        // A file that does not exist reads as empty text; log() relies on this for servers that
        // never got as far as a log.
        std::ifstream in(path);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

}

SwiftServer::SwiftServer()
{
    std::random_device random;
    // Decimal digits alone, so the value can stand unquoted in the configuration files. Its length
    // varies, as the four numbers are not padded.
    for (int i = 0; i < 4; ++i)
        keySecret += std::to_string(random());
}

// The body runs before the members are destroyed, so the servers are stopped before dataFolder
// removes the files they use.
SwiftServer::~SwiftServer() { stop(); }

std::string SwiftServer::missing()
{
    for (const char* program : PROGRAMS) {
        if (::access(program, X_OK) != 0)
            return std::string(program) + " is not installed (scripts/setup installs it)";
    }
    return {};
}

bool SwiftServer::start()
{
    if (const std::string why = missing(); !why.empty()) {
        failureText = why;
        return false;
    }
    // Index 0 is the proxy, 1 to 3 are account, container and object, and 4 is memcached. The code
    // below counts on this order.
    const auto ports = freePorts(5);
    if (ports.size() != 5) {
        failureText = "no free loopback ports";
        return false;
    }
    proxyPort = ports[0];
    const std::string folder = dataFolder.string();
    const std::string log = dataFolder.file("setup.log");
    const passwd* user = ::getpwuid(::geteuid());
    const std::string userName = user ? user->pw_name : "root";
    ::mkdir(dataFolder.file("devices").c_str(), 0700);
    ::mkdir(dataFolder.file("devices/d1").c_str(), 0700);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a program reads it.
    std::ofstream(dataFolder.file("swift.conf")) << "[swift-hash]\nswift_hash_path_suffix = " << keySecret
                                                 << "\nswift_hash_path_prefix = snowtrot\n"
                                                    "[storage-policy:0]\nname = Policy-0\ndefault = yes\n";

    // The text ends inside [DEFAULT], so each file can add its own bind_port first and open
    // further sections after it. The mount check is off because devices/d1 is a plain folder, not
    // a mounted disk.
    const std::string common = "[DEFAULT]\nbind_ip = 127.0.0.1\nworkers = 0\nuser = " + userName
        + "\nswift_dir = " + folder + "\ndevices = " + folder + "/devices\nmount_check = false\n";
    const char* kinds[] = { "account", "container", "object" };
    for (int k = 0; k < 3; ++k) {
        std::ofstream(dataFolder.file(std::string(kinds[k]) + "-server.conf"))
            << common << "bind_port = " << ports[size_t(k) + 1]
            << "\n[pipeline:main]\npipeline = " << kinds[k] << "-server\n[app:" << kinds[k]
            << "-server]\nuse = egg:swift#" << kinds[k] << "\n";
    }
    // The rings through the ring builder's own module, all three in one program start (each
    // swift-ring-builder step would be a start of its own, seconds on a busy machine): one
    // partition, one replica, one device, the smallest ring there is.
    const char* build
        = "import sys\nfrom swift.common.ring import RingBuilder\n"
          "for kind, port in zip(('account', 'container', 'object'), sys.argv[2:]):\n"
          "    b = RingBuilder(0, 1, 1)\n"
          "    b.add_dev({'id': 0, 'region': 1, 'zone': 1, 'ip': '127.0.0.1', 'port': int(port),"
          " 'device': 'd1', 'weight': 1})\n"
          "    b.rebalance()\n"
          "    b.get_ring().save(sys.argv[1] + '/' + kind + '.ring.gz')\n";
    // With -c Python puts "-c" in argv[0], so the folder is argv[1] and the three ports follow
    // from argv[2], paired with the kinds in the order used above.
    if (run({ PYTHON, "-c", build, folder, std::to_string(ports[1]), std::to_string(ports[2]),
                std::to_string(ports[3]) },
            log)
        != 0) {
        failureText = "the rings could not be built: " + readText(log);
        return false;
    }
    // "snowtrot:tester" splits into "snowtrot" and "tester", which makes the tempauth line
    // user_snowtrot_tester below.
    const auto [account, name]
        = std::pair(keyId.substr(0, keyId.find(':')), keyId.substr(keyId.find(':') + 1));
    // Requests pass the pipeline from left to right: s3api turns an S3 request into a Swift one
    // before tempauth judges it, and the cache comes before the filters that use it.
    std::ofstream(dataFolder.file("proxy-server.conf"))
        << common << "bind_port = " << proxyPort
        << "\n[pipeline:main]\npipeline = catch_errors cache s3api tempauth slo proxy-server\n"
           "[app:proxy-server]\nuse = egg:swift#proxy\naccount_autocreate = true\n"
           "[filter:catch_errors]\nuse = egg:swift#catch_errors\n[filter:slo]\nuse = egg:swift#slo\n"
           "[filter:cache]\nuse = egg:swift#memcache\nmemcache_servers = 127.0.0.1:"
        << ports[4]
        << "\n[filter:s3api]\nuse = egg:swift#s3api\n"
           "[filter:tempauth]\nuse = egg:swift#tempauth\nuser_"
        << account << "_" << name << " = " << keySecret << " .admin\n";

    // memcached takes its settings as arguments instead of a file: UDP off with -U 0, and 16 MB of
    // memory at most.
    std::vector<std::vector<std::string>> servers {
        { PROGRAMS[5], "-l", "127.0.0.1", "-p", std::to_string(ports[4]), "-U", "0", "-m", "16", "-u",
            userName },
    };
    for (const char* kind : { "account", "container", "object", "proxy" })
        servers.push_back({ std::string("/usr/bin/swift-") + kind + "-server",
            dataFolder.file(std::string(kind) + "-server.conf") });
    // Each log is named after its program, such as swift-proxy-server.log, and log() looks for
    // these very names.
    for (auto& arguments : servers) {
        const std::string out
            = dataFolder.file(std::filesystem::path(arguments[0]).filename().string() + ".log");
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            execProgram(std::move(arguments));
        }
        // A failed fork is not recorded; its port then never accepts, and the wait below ends at
        // the deadline.
        if (child > 0) children.push_back(child);
    }

    // Bounded: the servers start in a second or two; a store not up in 30 s has failed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        bool all = true;
        for (const int port : ports)
            all = all && accepts(port);
        if (all) return true;
        for (const pid_t child : children) {
            int status = 0;
            // WNOHANG returns 0 while the child still runs and its id once it has ended, so an
            // early exit is reported without waiting out the 30 s.
            if (::waitpid(child, &status, WNOHANG) == child) {
                failureText = "a server of the object store ended at start: " + this->log();
                return false;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    failureText = "the object store did not start in 30 s: " + this->log();
    return false;
}

void SwiftServer::stop()
{
    // All are signalled before the first wait, so they shut down side by side and not one after
    // the other.
    for (const pid_t child : children)
        ::kill(child, SIGTERM);
    for (const pid_t child : children) {
        // Bounded: a server that does not end on SIGTERM within 5 s is killed.
        int status = 0;
        bool ended = false;
        // 100 tries 50 ms apart make the 5 s, counted anew for each child.
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = ::waitpid(child, &status, WNOHANG) == child;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
    }
    // A second call then finds nothing to signal; the old ids may belong to other processes by
    // that time.
    children.clear();
}

std::string SwiftServer::writeSettings(const std::string& publicEndpoint) const
{
    std::string path = dataFolder.file("store-" + std::to_string(proxyPort) + ".conf");
    {
        // The inner block closes the stream, so the text is on file before the path is handed out.
        std::ofstream out(path);
        out << "# The object store of this test run\nendpoint = " << endpoint() << "\n";
        if (!publicEndpoint.empty()) out << "public_endpoint = " << publicEndpoint << "\n";
        out << "access_key = " << keyId << "\nsecret_key = " << keySecret << "\n";
    }
    ::chmod(path.c_str(), 0600);
    return path;
}

std::string SwiftServer::log() const
{
    std::ostringstream text;
    for (const char* name : { "setup", "memcached", "swift-account-server", "swift-container-server",
             "swift-object-server", "swift-proxy-server" }) {
        const std::string content = readText(dataFolder.file(std::string(name) + ".log"));
        // Keeps the last 2000 bytes of each log: of 5000 bytes the text starts at 3000, while a
        // shorter log is taken whole.
        if (!content.empty())
            text << "[" << name << "] " << content.substr(content.size() > 2000 ? content.size() - 2000 : 0)
                 << "\n";
    }
    return text.str();
}

}
