// The HTTP backend against fake board servers on 127.0.0.1 (free ports) that answer slowly, never, or out of
// bounds: a request ends by its deadline, quitting waits about a second and leaves a busy worker behind
// safely, reply headers are capped on their own, and calls made during a sign-in wait for that sign-in.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "content/content.hpp"
#include "content/stand_ins.hpp"
#include "engine/harness.hpp"
#include "engine/world.hpp"
#include "game/leaderboard/leaderboard_manager.hpp"
#include "services/http_game_services.hpp"
#include "services/task_outcome.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A listening socket on a free port of 127.0.0.1.
int Listen(int backlog, int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
        return -1;
    port = ntohs(addr.sin_port);
    return fd;
}

// A server that reads each connection's request and lets the test's handler write the reply by hand.
class FakeServer {
public:
    struct Request {
        std::string line;           // "POST /v1/players"
        std::string authorization;  // the header's value, if any
    };
    using Handler = std::function<void(FakeServer&, int fd, const Request&)>;

    explicit FakeServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = Listen(16, port_);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~FakeServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        stop_.notify_all();
        acceptor_.join();
        for (auto& t : connections_) t.join();
        ::close(listener_);
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Request> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    size_t Count(const std::string& line) {
        size_t n = 0;
        for (const auto& r : Requests()) n += r.line == line;
        return n;
    }

    // Writes all of `text`; false once the client has gone or the server stops.
    bool Write(int fd, std::string_view text) {
        while (!text.empty()) {
            ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            text.remove_prefix(size_t(n));
        }
        return true;
    }
    // A whole JSON reply.
    bool Answer(int fd, int status, const std::string& body) {
        return Write(fd, "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
                             "Content-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body);
    }
    // Waits, unless the server stops first: then false.
    bool Pause(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        return !stop_.wait_for(lock, time, [this] { return stopping_; });
    }

private:
    void Accept() {
        for (;;) {
            pollfd p{listener_, POLLIN, 0};
            ::poll(&p, 1, 20);
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            if (!(p.revents & POLLIN)) continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            open_.push_back(fd);
            connections_.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd) {
        std::string in;
        char buffer[4096];
        size_t end;
        while ((end = in.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            in.append(buffer, size_t(n));
        }
        Request request;
        request.line = in.substr(0, in.find(" HTTP/"));
        if (size_t at = in.find("Authorization: "); at != std::string::npos)
            request.authorization = in.substr(at + 15, in.find("\r\n", at) - at - 15);
        size_t length = 0;
        if (size_t at = in.find("Content-Length: "); at != std::string::npos)
            length = std::stoul(in.substr(at + 16));
        while (in.size() < end + 4 + length) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            in.append(buffer, size_t(n));
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        handler_(*this, fd, request);
        ::shutdown(fd, SHUT_RDWR);
        std::lock_guard lock(mutex_);
        std::erase(open_, fd);
        ::close(fd);
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::vector<int> open_;
    std::vector<Request> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// Runs frames until the task completes or `limit` of wall time has passed: "ok", "waiting" or the failure.
template <class T>
std::string Outcome(engine::World& world, const engine::Task<T>& task,
                    std::chrono::milliseconds limit = 10s) {
    for (auto until = Clock::now() + limit; !task.Done() && Clock::now() < until;) {
        world.RunFrame(1.0f / 60);
        std::this_thread::sleep_for(1ms);
    }
    return TaskOutcome(task);
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

const std::string kUnreachable = "[GameServices] request failed: the service cannot be reached";
const std::string kMalformed = "[GameServices] request failed: the service sent a malformed reply";

// One header line every 100 ms for `length`: each read is quick, the reply never ends.
FakeServer::Handler Trickle(std::chrono::milliseconds length) {
    return [length](FakeServer& server, int fd, const FakeServer::Request&) {
        if (!server.Write(fd, "HTTP/1.1 200 OK\r\n")) return;
        for (auto until = Clock::now() + length; Clock::now() < until;)
            if (!server.Pause(100ms) || !server.Write(fd, "X-Slow: 1\r\n")) return;
    };
}

}  // namespace

TEST(HttpDeadline, AReplyThatNeverEndsFailsAtTheDeadline) {
    FakeServer server(Trickle(30s));
    engine::World world;
    services::HttpGameServices online(world, {server.Url(), 0.5}, "");
    auto start = Clock::now();
    EXPECT_EQ(Outcome(world, online.Open()), kUnreachable);
    EXPECT_LT(Seconds(Clock::now() - start), 5);
}

// The request in flight gets about a second, then the backend goes whatever the server does.
TEST(HttpQuit, QuittingDuringARequestThatNeverEndsTakesAboutASecond) {
    FakeServer server(Trickle(30s));
    engine::World world;
    auto online =
        std::make_unique<services::HttpGameServices>(world, services::HttpSettings{server.Url(), 60}, "");
    auto open = online->Open();
    EXPECT_EQ(Outcome(world, open, 200ms), "waiting");
    auto start = Clock::now();
    online.reset();
    double took = Seconds(Clock::now() - start);
    EXPECT_GT(took, 0.5);
    EXPECT_LT(took, 3);
    EXPECT_TRUE(open.State()->cancelled);
}

// A score sent just before quitting still goes out: the calls queued behind a slow one are not dropped.
TEST(HttpQuit, CallsStillQueuedWhenTheGameQuitsAreSent) {
    FakeServer server([](FakeServer& s, int fd, const FakeServer::Request& request) {
        if (request.line == "POST /v1/players") {
            s.Answer(fd, 201, R"({"id":"p1","token":"t1"})");
        } else if (s.Pause(150ms)) {
            s.Answer(fd, 200, R"({"name":"A#0001","rank":0,"score":45})");
        }
    });
    engine::World world;
    auto online =
        std::make_unique<services::HttpGameServices>(world, services::HttpSettings{server.Url(), 5}, "");
    ASSERT_EQ(Outcome(world, online->SignInAnonymously()), "ok");
    online->AddScore("Total_Score", 45);
    online->AddScore("Total_Score", 50);
    online.reset();
    EXPECT_EQ(server.Count("POST /v1/boards/Total_Score/scores"), 2u);
}

// A worker stuck in a connect outlives the backend and its world, and touches neither when it ends.
TEST(HttpQuit, AWorkerThatOutlivesTheBackendLeavesItAlone) {
    int port = 0;
    int listener = Listen(0, port);
    ASSERT_GE(listener, 0);
    // The one place in the queue is taken and nothing is accepted: the next connect waits for its timeout.
    int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    auto world = std::make_unique<engine::World>();
    auto online = std::make_unique<services::HttpGameServices>(
        *world, services::HttpSettings{"http://127.0.0.1:" + std::to_string(port), 2.5}, "");
    auto open = online->Open();
    EXPECT_EQ(Outcome(*world, open, 100ms), "waiting");
    auto start = Clock::now();
    online.reset();
    world.reset();
    EXPECT_LT(Seconds(Clock::now() - start), 2);
    // Its connect fails now; whatever it did next ran on freed memory if it reached for either.
    std::this_thread::sleep_for(2500ms);
    ::close(filler);
    ::close(listener);
}

// Headers are capped on their own as they arrive; the body keeps its limit. `hungUp`: the client stopped
// reading before the server could write all of a reply far larger than any socket buffer.
struct ReplyCase {
    const char* name;
    std::function<std::string()> reply;
    std::string outcome;
    bool hungUp;
};

TEST(HttpReplyBounds, RepliesOverTheirBoundsFailAsTheyArrive) {
    auto lines = [](int count, size_t width) {
        std::string head = "HTTP/1.1 200 OK\r\n";
        for (int i = 0; i < count; ++i)
            head += "X-" + std::to_string(i) + ": " + std::string(width, 'h') + "\r\n";
        return head;
    };
    const std::string ok = "Content-Length: 11\r\nConnection: close\r\n\r\n{\"ok\":true}";
    const ReplyCase cases[] = {
        {"headers just under the cap", [&] { return lines(150, 90) + ok; }, "ok", false},
        {"many short header lines", [&] { return lines(2000, 20) + ok; }, kMalformed, false},
        {"one endless header line", [&] { return lines(1, 32 << 20) + ok; }, kMalformed, true},
        {"a body over its limit",
         [] {
             return "HTTP/1.1 200 OK\r\nContent-Length: 70000\r\n\r\n{\"ok\":\"" + std::string(69990, 'b') +
                    "\"}";
         },
         kMalformed, false},
        {"an endless chunk-size line",
         [] { return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(32 << 20, 'f'); },
         kMalformed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enum { Writing, WroteAll, CutOff };
        std::atomic<int> written{Writing};
        const std::string reply = c.reply();
        FakeServer server([&](FakeServer& s, int fd, const FakeServer::Request&) {
            written = s.Write(fd, reply) ? WroteAll : CutOff;
        });
        engine::World world;
        services::HttpGameServices online(world, {server.Url(), 10}, "");
        EXPECT_EQ(Outcome(world, online.Open()), c.outcome);
        for (auto until = Clock::now() + 5s; written == Writing && Clock::now() < until;)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(written, c.hungUp ? CutOff : WroteAll);
    }
}

// A call made while the sign-in is in flight waits for it, as the embedded backend answers in order: after a
// slow sign-in it goes out with the new token; after a failed one it is refused unsent.
TEST(HttpSignIn, ACallMadeDuringTheSignInWaitsForIt) {
    struct Case {
        const char* name;
        int signInStatus;
        std::string outcome;
        size_t scoresSent;
    };
    const Case cases[] = {
        {"the sign-in succeeds", 201, "ok", 1},
        {"the sign-in fails", 500, "[GameServices] authentication failed: not signed in", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server([&](FakeServer& s, int fd, const FakeServer::Request& request) {
            if (request.line == "POST /v1/players") {
                if (!s.Pause(300ms)) return;
                s.Answer(fd, c.signInStatus,
                         c.signInStatus == 201 ? R"({"id":"p1","token":"t1"})"
                                               : R"({"error":"service-error","message":"down"})");
            } else {
                s.Answer(fd, request.authorization == "Bearer t1" ? 200 : 401,
                         R"({"name":"A#0001","rank":0,"score":45})");
            }
        });
        engine::World world;
        services::HttpGameServices online(world, {server.Url(), 5}, "");
        std::vector<std::string> order;
        online.signedIn.Subscribe([&] { order.push_back("signed in"); });
        online.signInFailed.Subscribe([&](const services::GameServicesError&) { order.push_back("failed"); });
        auto signIn = online.SignInAnonymously();
        auto score = online.AddScore("Total_Score", 45);
        EXPECT_EQ(Outcome(world, score), c.outcome);
        ASSERT_TRUE(signIn.Done());
        EXPECT_EQ(order.size(), 1u);  // the sign-in completed first
        EXPECT_EQ(server.Count("POST /v1/boards/Total_Score/scores"), c.scoresSent);
    }
}

// One device makes one player: a second sign-in (New Game before the menu's sign-in answered) shares the
// first instead of making another anonymous player.
TEST(HttpSignIn, SignInsWhileOneIsInFlightShareIt) {
    FakeServer server([](FakeServer& s, int fd, const FakeServer::Request&) {
        if (s.Pause(300ms)) s.Answer(fd, 201, R"({"id":"p1","token":"t1"})");
    });
    engine::World world;
    services::HttpGameServices online(world, {server.Url(), 5}, "");
    int signedIn = 0;
    online.signedIn.Subscribe([&] { ++signedIn; });
    auto menu = online.SignInAnonymously();
    auto game = online.SignInAnonymously();
    EXPECT_EQ(Outcome(world, menu), "ok");
    EXPECT_EQ(Outcome(world, game), "ok");
    EXPECT_EQ(server.Count("POST /v1/players"), 1u);
    EXPECT_EQ(signedIn, 1);
    EXPECT_EQ(online.PlayerId(), "p1");
}

// The same through the leaderboard's own steps: New Game pressed while the menu is still opening the
// services, and the game lost while the sign-in is in flight. One player serves both scenes and the score
// reaches the board.
TEST(HttpSignIn, NewGameBeforeTheMenusSignInAnsweredMakesOnePlayerAndKeepsTheScore) {
    FakeServer server([](FakeServer& s, int fd, const FakeServer::Request& request) {
        if (!s.Pause(200ms)) return;
        if (request.line == "GET /v1/status")
            s.Answer(fd, 200, R"({"ok":true})");
        else if (request.line == "POST /v1/players")
            s.Answer(fd, 201, R"({"id":"p1","token":"t1"})");
        else if (request.line == "POST /v1/boards/Total_Score/scores" && request.authorization == "Bearer t1")
            s.Answer(fd, 200, R"({"name":"A#0001","rank":0,"score":45})");
        else
            s.Answer(fd, 404, R"({"error":"entry-not-found","message":"the player has no score"})");
    });
    content::SetGameServices(server.Url());
    engine::HarnessOptions options;
    options.setup = [](engine::World& world) { content::RegisterScenes(world); };
    engine::Harness h(options);
    auto frameUntil = [&](auto done, std::chrono::milliseconds limit = 10s) {
        for (auto until = Clock::now() + limit; !done() && Clock::now() < until;) {
            h.Frames(1);
            std::this_thread::sleep_for(1ms);
        }
        return done();
    };
    h.LoadScene("MainMenuScene");
    ASSERT_TRUE(frameUntil([&] { return server.Count("GET /v1/status") == 1; }));
    h.LoadScene("GameScene");
    ASSERT_TRUE(frameUntil([&] { return server.Count("POST /v1/players") == 1; }));
    game::LeaderboardManager::Instance->AddScore(45);  // as the game over does
    EXPECT_TRUE(frameUntil([&] { return server.Count("POST /v1/boards/Total_Score/scores") == 1; }));
    // Time for a second sign-in to show itself (each answer takes 200 ms).
    frameUntil([] { return false; }, 1s);
    EXPECT_EQ(server.Count("POST /v1/players"), 1u);
    content::SetGameServices(std::nullopt);
}
