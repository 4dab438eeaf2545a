// checkout-shift-server-load: the board server's load generator (docs/performance.md, "The board server").
// Clients on threads with blocking sockets, each from an address of its own (127.0.1.1, 127.0.1.2, ...), so
// the server's per-address caps meet one connection per client as they would on a real network. Prints one
// line of figures a run. The slow-client run holds dripping connections beside the measured ones.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kUsage =
    "usage: checkout-shift-server-load --port P [--op status|top|submit|own] [--clients N] [--seconds S]\n"
    "         [--new-connections] [--players-per-client K] [--score-range R] [--tokens FILE]\n"
    "         [--drip N [--drip-from A.B.C.D] [--drip-one-address]]\n"
    "  Clients N from 127.0.1.1 on (or with --drip, one client from 127.0.0.1); each makes K players first,\n"
    "  or takes K of the players in FILE (lines \"token id score\", as checkout-shift-make-board writes "
    "them).\n"
    "  A submission improves its player's score by 1 to R/50.\n"
    "  --drip N: N connections that send a request a byte a second from --drip-from on (127.0.0.2),\n"
    "  or all from that one address; reported: how many the server refused at once, dropped, or kept.\n";

struct Options {
    int port = 0;
    std::string op = "status";
    int clients = 1;
    double seconds = 5;
    bool newConnections = false;
    int playersPerClient = 8;
    int scoreRange = 1000;
    int drip = 0;
    std::string dripFrom = "127.0.0.2";
    bool dripOneAddress = false;
    std::string tokens;
};

struct Player {
    std::string token;
    int score;
};

std::string Address(const std::string& base, int offset) {
    in_addr a{};
    inet_pton(AF_INET, base.c_str(), &a);
    a.s_addr = htonl(ntohl(a.s_addr) + uint32_t(offset));
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

int Connect(int port, const std::string& from) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// One reply from `fd` (leftovers kept in `in`): its status and body, or status 0.
struct Reply {
    int status = 0;
    std::string body;
};
Reply Receive(int fd, std::string& in, int timeoutMs = 10'000) {
    for (;;) {
        size_t head = in.find("\r\n\r\n");
        if (head != std::string::npos) {
            size_t at = in.find("Content-Length: ");
            size_t length = at < head ? std::stoul(in.substr(at + 16)) : 0;
            if (in.size() >= head + 4 + length) {
                Reply r{std::atoi(in.c_str() + 9), in.substr(head + 4, length)};
                in.erase(0, head + 4 + length);
                return r;
            }
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return {};
        char buffer[16384];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return {};
        in.append(buffer, size_t(n));
    }
}

std::string Request(const std::string& method, const std::string& path, const std::string& token,
                    const std::string& body, bool close) {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: bench\r\n";
    if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
    if (method != "GET")
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (close) r += "Connection: close\r\n";
    return r + "\r\n" + body;
}

std::string Field(const std::string& body, const std::string& key) {
    size_t at = body.find("\"" + key + "\":\"");
    if (at == std::string::npos) return "";
    at += key.size() + 4;
    return body.substr(at, body.find('"', at) - at);
}

class Client {
public:
    Client(const Options& o, std::string from, uint64_t seed)
        : o_(o), from_(std::move(from)), random_(seed) {}

    // A request and its reply on the kept connection or a new one; false when either failed.
    bool Call(const std::string& method, const std::string& path, const std::string& token,
              const std::string& body, Reply& reply) {
        if (o_.newConnections || fd_ < 0) {
            Drop();
            fd_ = Connect(o_.port, from_);
            if (fd_ < 0) return false;
        }
        if (!SendAll(fd_, Request(method, path, token, body, o_.newConnections))) return Drop(), false;
        reply = Receive(fd_, in_);
        if (o_.newConnections && reply.status != 0) {
            // As a client of "Connection: close" does: read to the server's end of the stream.
            char rest[256];
            pollfd p{fd_, POLLIN, 0};
            while (poll(&p, 1, 1000) > 0 && recv(fd_, rest, sizeof rest, 0) > 0) {
            }
        }
        if (reply.status == 0 || o_.newConnections) Drop();
        return reply.status != 0;
    }

    bool Setup(std::vector<Player> given) {
        if (o_.op == "status") return true;  // no player needed
        if (!given.empty()) {
            players_ = std::move(given);
            return true;
        }
        for (int i = 0; i < o_.playersPerClient; ++i) {
            Reply r;
            if (!Call("POST", "/v1/players", "", "", r) || r.status != 201) {
                std::fprintf(stderr, "a new player was refused (%d %s)\n", r.status, r.body.c_str());
                return false;
            }
            players_.push_back({Field(r.body, "token"), int(random_() % uint32_t(o_.scoreRange))});
            if (!Call("POST", kScores, players_.back().token, Score(players_.back().score), r) ||
                r.status != 200)
                return false;
        }
        return true;
    }

    // One operation of the run; its latency in µs, or -1 for a failure.
    double Once() {
        auto start = Clock::now();
        Reply r;
        bool ok;
        if (o_.op == "status") {
            ok = Call("GET", "/v1/status", "", "", r);
        } else if (auto& player = players_[next_++ % players_.size()]; o_.op == "top") {
            ok = Call("GET", std::string(kScores) + "?limit=100", player.token, "", r);
        } else if (o_.op == "own") {
            ok = Call("GET", std::string(kScores) + "/me", player.token, "", r);
        } else {
            player.score += 1 + int(random_() % uint32_t(std::max(1, o_.scoreRange / 50)));
            ok = Call("POST", kScores, player.token, Score(player.score), r);
        }
        if (!ok || r.status != 200) return -1;
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }

    ~Client() { Drop(); }

private:
    static constexpr const char* kScores = "/v1/boards/Total_Score/scores";
    static std::string Score(int score) { return "{\"score\":" + std::to_string(score) + "}"; }
    void Drop() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        in_.clear();
    }

    const Options& o_;
    std::string from_;
    std::mt19937_64 random_;
    int fd_ = -1;
    std::string in_;
    std::vector<Player> players_;
    size_t next_ = 0;
};

double Percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

// Connections that send a valid request one byte a second until the server closes them.
struct DripReport {
    int refusedAtOnce = 0;  // closed within 100 ms of opening, before a byte was sent
    int dropped = 0;
    int kept = 0;
    std::vector<double> droppedAfter;  // seconds
};

DripReport Drip(const Options& o, std::atomic<bool>& stop) {
    const std::string request = Request("POST", "/v1/boards/Total_Score/scores", "x", "{\"score\":1}", false);
    struct Drip {
        int fd;
        Clock::time_point opened;
        bool closed = false;
    };
    std::vector<Drip> drips;
    DripReport report;
    for (int i = 0; i < o.drip; ++i) {
        std::string from = o.dripOneAddress ? o.dripFrom : Address(o.dripFrom, i);
        int fd = Connect(o.port, from);
        if (fd < 0) {
            ++report.refusedAtOnce;
            continue;
        }
        drips.push_back({fd, Clock::now()});
    }
    std::this_thread::sleep_for(100ms);
    for (auto& d : drips) {
        pollfd p{d.fd, POLLIN, 0};
        char c;
        if (poll(&p, 1, 0) > 0 && recv(d.fd, &c, 1, MSG_DONTWAIT) <= 0) {
            d.closed = true;
            ++report.refusedAtOnce;
        }
    }
    for (size_t byte = 0; !stop; ++byte) {
        for (auto& d : drips) {
            if (d.closed) continue;
            char c;
            bool gone = send(d.fd, &request[byte % request.size()], 1, MSG_NOSIGNAL) <= 0;
            pollfd p{d.fd, POLLIN, 0};
            if (!gone && poll(&p, 1, 0) > 0 && recv(d.fd, &c, 1, MSG_DONTWAIT) <= 0) gone = true;
            if (gone) {
                d.closed = true;
                ++report.dropped;
                report.droppedAfter.push_back(std::chrono::duration<double>(Clock::now() - d.opened).count());
            }
        }
        for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(100ms);
    }
    for (auto& d : drips) {
        if (!d.closed) ++report.kept;
        close(d.fd);
    }
    return report;
}

bool Whole(const char* text, int& out) {
    char* end;
    long v = std::strtol(text, &end, 10);
    if (*end || v < 0 || v > 1'000'000) return false;
    out = int(v);
    return true;
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--new-connections") {
            o.newConnections = true;
            continue;
        }
        if (a == "--drip-one-address") {
            o.dripOneAddress = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--port")
            ok = Whole(v, o.port);
        else if (a == "--op")
            o.op = v;
        else if (a == "--clients")
            ok = Whole(v, o.clients);
        else if (a == "--seconds")
            o.seconds = std::atof(v);
        else if (a == "--players-per-client")
            ok = Whole(v, o.playersPerClient);
        else if (a == "--score-range")
            ok = Whole(v, o.scoreRange);
        else if (a == "--drip")
            ok = Whole(v, o.drip);
        else if (a == "--drip-from")
            o.dripFrom = v;
        else if (a == "--tokens")
            o.tokens = v;
        else
            return false;
        if (!ok) return false;
    }
    return o.port > 0 && o.clients > 0 && o.clients <= 250 && o.playersPerClient > 0 && o.seconds > 0 &&
           (o.op == "status" || o.op == "top" || o.op == "submit" || o.op == "own");
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!Parse(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<Player> listed;
    if (!o.tokens.empty()) {
        FILE* file = std::fopen(o.tokens.c_str(), "r");
        char token[200], id[200];
        int score;
        while (file && std::fscanf(file, "%199s %199s %d", token, id, &score) == 3)
            listed.push_back({token, score});
        if (file) std::fclose(file);
        if (listed.size() < size_t(o.clients)) {
            std::fprintf(stderr, "%s lists %zu players, fewer than the clients\n", o.tokens.c_str(),
                         listed.size());
            return 2;
        }
    }
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < o.clients; ++i) {
        std::string from = o.drip ? "127.0.0.1" : Address("127.0.1.1", i);
        std::vector<Player> mine;
        for (size_t k = size_t(i); k < listed.size() && mine.size() < size_t(o.playersPerClient);
             k += size_t(o.clients))
            mine.push_back(listed[k]);
        clients.push_back(std::make_unique<Client>(o, from, 0x5eed + uint64_t(i)));
        if (!clients.back()->Setup(std::move(mine))) return 1;
    }

    std::atomic<bool> stop{false};
    DripReport drip;
    std::thread dripper;
    if (o.drip) {
        dripper = std::thread([&] { drip = Drip(o, stop); });
        std::this_thread::sleep_for(500ms);  // the drips are open before the measured requests start
    }

    std::mutex mutex;
    std::vector<double> latencies;
    long failures = 0;
    auto start = Clock::now();
    auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    std::vector<std::thread> threads;
    for (auto& client : clients) {
        threads.emplace_back([&, c = client.get()] {
            std::vector<double> mine;
            long failed = 0;
            while (Clock::now() < end) {
                double us = c->Once();
                if (us < 0)
                    ++failed;
                else
                    mine.push_back(us);
                // Beside drips, a normal player's pace: a request every 10 ms.
                if (o.drip) std::this_thread::sleep_for(10ms);
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            failures += failed;
        });
    }
    for (auto& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    if (dripper.joinable()) dripper.join();

    std::sort(latencies.begin(), latencies.end());
    std::printf(
        "op=%s clients=%d connections=%s requests=%zu failed=%ld per_s=%.0f p50_ms=%.3f p90_ms=%.3f "
        "p99_ms=%.3f "
        "max_ms=%.3f",
        o.op.c_str(), o.clients, o.newConnections ? "new" : "kept", latencies.size(), failures,
        double(latencies.size()) / elapsed, Percentile(latencies, 0.5) / 1000,
        Percentile(latencies, 0.9) / 1000, Percentile(latencies, 0.99) / 1000,
        latencies.empty() ? 0 : latencies.back() / 1000);
    if (o.drip) {
        std::sort(drip.droppedAfter.begin(), drip.droppedAfter.end());
        std::printf(" drips=%d refused_at_once=%d dropped=%d (after %.1f to %.1f s) kept=%d", o.drip,
                    drip.refusedAtOnce, drip.dropped,
                    drip.droppedAfter.empty() ? 0 : drip.droppedAfter.front(),
                    drip.droppedAfter.empty() ? 0 : drip.droppedAfter.back(), drip.kept);
    }
    std::printf("\n");
    return failures == 0 ? 0 : 1;
}
