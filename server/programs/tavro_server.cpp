// tavro-server: the companion backend of Tavro (document import, word meanings, vocabulary and
// reading-progress copies). Exit codes: 0 stopped normally, 2 bad command line, 3 the address is
// taken or unavailable, 4 data directory, database or certificate unusable.

#include "http/http_server.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace {

// Printed on standard output for --help, and on standard error after any refused command line,
// which then ends with exit code 2.
constexpr const char *usage =
    "Usage: tavro-server [--host H] [--port P] [--data DIR] [--token T] [--allowed-host NAME]...\n"
    "                   [--cert F --key F] [--dict-dir D] [--max-upload-mb N]\n"
    "  --host H          address to listen on (default 127.0.0.1)\n"
    "  --port P          port (default 8787)\n"
    "  --data DIR        data directory, created when missing (default ~/.local/share/Tavro)\n"
    "  --token T         require \"Authorization: Bearer T\" (or set TAVRO_SERVER_TOKEN)\n"
    "  --allowed-host NAME  also answer requests addressed to NAME (repeatable); besides it only\n"
    "                    127.0.0.1, ::1, localhost and the --host address are answered, unless\n"
    "                    --host is not loopback and no name is given: then every name is\n"
    "  --cert F --key F  serve HTTPS with this certificate and private key (PEM)\n"
    "  --dict-dir D      FreeDict dictionaries in dictd format (default /usr/share/dictd)\n"
    "  --max-upload-mb N largest accepted file (default 64)\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "Meanings and conjugations come from an OpenAI-compatible endpoint when TAVRO_LLM_URL and\n"
    "TAVRO_LLM_MODEL are set (TAVRO_LLM_API_KEY as its key), with the dictionaries as fallback.\n";

// The data directory used when --data is not given: $XDG_DATA_HOME/Tavro, else
// $HOME/.local/share/Tavro, else tavro-data under the working directory. A variable that is set
// but empty counts as unset.
std::filesystem::path defaultDataDir()
{
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "Tavro";
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/Tavro";
    return std::filesystem::current_path() / "tavro-data";
}

// Fills config from the environment first and the command line after, so --token overrides
// TAVRO_SERVER_TOKEN. Returns false after printing the reason, but exits at once for --help and
// --version.
bool parseArguments(int argc, char **argv, tavro::server::ServerConfig &config)
{
    config.dataDir = defaultDataDir();
    config.llm = tavro::server::languageModelConfigFromEnvironment();
    if (const char *token = std::getenv("TAVRO_SERVER_TOKEN"); token && *token)
        config.token = token;
    // Every option other than --help and --version takes the next argument as its value, whatever
    // it looks like: "--port --help" reads "--help" as the port, stoi throws, and the line is
    // refused as a bad value.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            std::exit(0);
        }
        if (arg == "--version") {
            std::cout << "tavro-server " TAVRO_VERSION "\n";
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::cerr << "tavro-server: " << arg << " needs a value\n";
            return false;
        }
        const std::string value = argv[++i];
        // stoi and stoul throw on text that is not a number, and each such throw lands in the
        // catch below. --max-upload-mb counts mebibytes, so 10 becomes 10 × 1024 × 1024 = 10485760
        // bytes.
        try {
            if (arg == "--host") config.host = value;
            else if (arg == "--port") config.port = std::stoi(value);
            else if (arg == "--data") config.dataDir = value;
            else if (arg == "--token") config.token = value;
            else if (arg == "--allowed-host") config.allowedHosts.push_back(value);
            else if (arg == "--cert") config.certFile = value;
            else if (arg == "--key") config.keyFile = value;
            else if (arg == "--dict-dir") config.dictDir = value;
            else if (arg == "--max-upload-mb") config.limits.maxBytes = static_cast<std::size_t>(std::stoul(value)) * 1024 * 1024;
            else {
                std::cerr << "tavro-server: unknown option " << arg << '\n';
                return false;
            }
        } catch (const std::exception &) {
            std::cerr << "tavro-server: bad value for " << arg << ": " << value << '\n';
            return false;
        }
    }
    // stoi accepts any int, so the range is checked only here: 70000 or -1 parse fine and are
    // refused now, while 0 passes.
    if (config.port < 0 || config.port > 65535) {
        std::cerr << "tavro-server: the port must be between 0 and 65535\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    tavro::server::ServerConfig config;
    if (!parseArguments(argc, argv, config)) {
        std::cerr << usage;
        return 2;
    }

    // SIGINT and SIGTERM are taken by a waiting thread, which can stop the server safely.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server and the waiting thread exist, so every thread started afterwards
    // inherits the mask. The two signals then stay pending until sigwait takes them, instead of
    // ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a peer that has gone then fails with EPIPE instead of ending the whole server.
    std::signal(SIGPIPE, SIG_IGN);

    // An exception from the constructor becomes exit code 4 and a failed bind exit code 3, so the
    // caller can tell the two apart.
    std::unique_ptr<tavro::server::TavroServer> server;
    try {
        server = std::make_unique<tavro::server::TavroServer>(config);
    } catch (const std::exception &e) {
        std::cerr << "tavro-server: " << e.what() << '\n';
        return 4;
    }
    std::string error;
    if (!server->bind(error)) {
        std::cerr << "tavro-server: " << error << '\n';
        return 3;
    }
    std::cerr << "tavro-server: listening on " << (server->usesTls() ? "https://" : "http://") << config.host
              << ':' << server->port() << " (data in " << config.dataDir.string() << ")"
              << (config.token.empty() ? "" : ", token required")
              << (config.llm ? ", language model " + config.llm->model + " first" : std::string()) << '\n';

    std::atomic<bool> signalled{false};
    // Captures server and signals by reference; both outlive the thread because join runs before
    // main returns.
    std::thread signalWaiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        signalled = true;
        server->stop();
    });
    // If a signal arrived, the waiter has already set signalled and called stop; otherwise run
    // ended on its own and the waiter is still blocked in sigwait.
    const bool ok = server->run();
    if (!signalled) {
        // Serving ended without a signal (a failure): wake the waiter so it can finish.
        pthread_kill(signalWaiter.native_handle(), SIGTERM);
    }
    signalWaiter.join();
    // Parsed as (ok || signalled) ? 0 : 1, so a stop by SIGINT or SIGTERM exits 0 even when run
    // reported false.
    return ok || signalled ? 0 : 1;
}
