// checkout-shift-server: the game services' board for several players, over HTTP (docs/game-services.md).
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "engine/number_text.hpp"
#include "server/board_routes.hpp"
#include "server/http_server.hpp"
#include "services/embedded_game_services.hpp"

namespace {

// The defaults in brackets repeat those in Options and must be changed together with them.
constexpr const char* kUsage =
    "usage: checkout-shift-server [--host H] [--port P] [--data-dir D] [--requests-per-minute N]\n"
    "  --host H                 the address to listen on (127.0.0.1)\n"
    "  --port P                 the port, 0 for a free one (8470)\n"
    "  --data-dir D             the folder of the board's game-services.db (none: memory only)\n"
    "  --requests-per-minute N  calls a minute for each player; N/10 new players a minute for each\n"
    "                           address (120)\n"
    "Stops on SIGINT or SIGTERM.\n";

struct Options {
    std::string host = "127.0.0.1";
    int port = 8470;
    std::string dataDir;
    int perMinute = 120;
    bool help = false;
};

// The number when the whole text spells one within [min, max].
bool Whole(const std::string& text, int& out, int min, int max) {
    const std::optional<int> value = engine::ParseNumber<int>(text, min, max);
    if (value) out = *value;
    return value.has_value();
}

// False means a message was printed, and main exits with 2. Arguments are read left to right: a
// repeated option takes its last value, and --help ends the reading, so what follows it is not
// checked.
bool ParseOptions(int argc, char** argv, Options& out) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            out.help = true;
            return true;
        }
        // The name is checked before its value is looked for, so a mistyped last option is
        // reported as unknown, not as short of a value. It also means the final branch below can
        // only be --requests-per-minute.
        if (a != "--host" && a != "--port" && a != "--data-dir" && a != "--requests-per-minute") {
            std::fprintf(stderr, "unknown option '%s'\n%s", a.c_str(), kUsage);
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", a.c_str());
            return false;
        }
        // Taken whatever it looks like: "--host --port" makes "--port" the host.
        std::string v = argv[++i];
        if (a == "--host") {
            out.host = v;
        } else if (a == "--port") {
            if (!Whole(v, out.port, 0, 65535)) {
                std::fprintf(stderr, "--port takes 0 to 65535, not '%s'\n", v.c_str());
                return false;
            }
        } else if (a == "--data-dir") {
            out.dataDir = v;
        } else if (!Whole(v, out.perMinute, 1, 100'000'000)) {
            std::fprintf(stderr, "--requests-per-minute takes a whole number of at least 1, not '%s'\n",
                         v.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // SIGINT and SIGTERM are taken by one thread that stops the server; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before any thread is started, as threads inherit the mask. A signal that arrives
    // early stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A peer that hangs up mid-reply is an error on that connection, not the end of the server.
    signal(SIGPIPE, SIG_IGN);

    std::filesystem::path file;
    if (!options.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.dataDir, ec);
        file = std::filesystem::path(options.dataDir) / services::kGameServicesDb;
    }
    // Declared before the server, whose handler holds a reference to it, so that it is destroyed
    // after the server.
    server::BoardRoutes routes(file, {options.perMinute}, std::random_device{}());
    server::HttpServer http([&](const server::Request& r) { return routes.Handle(r); }, {}, true);

    std::string error;
    int port = http.Listen(options.host, options.port, error);
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on %s:%d: %s\n", options.host.c_str(), options.port,
                     error.c_str());
        return 1;
    }
    if (file.empty()) std::fprintf(stderr, "no --data-dir: the board is kept in memory only\n");
    // Shows the port really bound, which matters with --port 0. The flush lets a program reading a
    // pipe see it before Run blocks.
    std::printf("listening on http://%s:%d\n", options.host.c_str(), port);
    std::fflush(stdout);

    // Started after the last early return: destroying a std::thread that is still joinable ends
    // the program.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        http.Stop();
    });
    // Blocks until the loop is stopped; the main thread serves requests meanwhile.
    http.Run();
    // Must come before join, after which the thread's handle is no longer valid.
    pthread_kill(stopper.native_handle(), SIGTERM);  // a stop for any other reason releases the stopper
    stopper.join();
    return 0;
}
