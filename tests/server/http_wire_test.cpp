// The board server's wire against hostile and slow clients, on raw sockets: a server in this process with a
// one-second deadline and small connection caps. Behaviour only (who is answered, what is refused, what is
// dropped); how fast is measured in bench/server.
#include "server/http_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A socket from `from` (any 127/8 address is this machine's) to the server.
class Connection {
public:
    // Nothing here throws: a failed connect is recorded in connected_, and the caller decides
    // whether that matters.
    Connection(int port, const char* from = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        // The port in local stays zero, so the system picks a free one. Binding has to come before
        // connect, because it fixes the source address the server sees, and the per-address cap is
        // tested by that address.
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Connection() { close(fd_); }
    // A copy would close the same descriptor twice, so tests that hold several connections keep
    // them through unique_ptr.
    Connection(const Connection&) = delete;

    bool Connected() const { return connected_; }
    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
            // a closed peer into a false return; without it SIGPIPE would end the whole test
            // process.
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }
    // The statuses of `count` replies, fewer if the server closes first or `wait` passes.
    std::vector<int> Statuses(size_t count, std::chrono::milliseconds wait = 5s) {
        std::vector<int> statuses;
        auto end = std::chrono::steady_clock::now() + wait;
        while (statuses.size() < count) {
            // Replies already buffered in in_ are taken before the socket is read again, so
            // several pipelined replies that arrive in one read are counted one by one.
            size_t head = in_.find("\r\n\r\n");
            if (head != std::string::npos) {
                // The status follows the nine characters of "HTTP/1.1 ", so "HTTP/1.1 404" gives
                // 404.
                statuses.push_back(std::stoi(in_.substr(9, 3)));
                // The search runs over the whole buffer, which may hold later replies too. A match
                // past the end of this head belongs to another reply, and npos is larger than any
                // head, so both count as an empty body. The 16 skips "Content-Length: " itself.
                size_t length = in_.find("Content-Length: ");
                size_t body = length < head ? std::stoul(in_.substr(length + 16)) : 0;
                if (in_.size() >= head + 4 + body) {
                    in_.erase(0, head + 4 + body);
                    continue;
                }
                // The head is there but its body is not complete yet: the status is taken back,
                // and the reply is parsed afresh once more bytes have arrived. A reply cut off in
                // its body is therefore never counted.
                statuses.pop_back();
            }
            if (!Receive(end)) break;
        }
        return statuses;
    }
    // True when the server closed the connection before `wait` passed.
    bool ClosedWithin(std::chrono::milliseconds wait) {
        auto end = std::chrono::steady_clock::now() + wait;
        // Replies that still arrive are read and buffered on the way. Receive also returns false
        // on a timeout, so closed_ is what tells the two endings apart.
        while (Receive(end)) {
        }
        return closed_;
    }

private:
    // Waits for one batch of bytes and appends it to in_. The end is a point in time, not a
    // duration, so repeated calls share one budget however many pieces the reply comes in.
    bool Receive(std::chrono::steady_clock::time_point end) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        // A negative timeout would make poll wait without limit, so a deadline already passed has
        // to be caught first. Less than a whole millisecond left rounds down to zero and counts as
        // passed.
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return false;
        char buffer[4096];
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative result an error such as a reset; both count as
        // the server having dropped the connection.
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        in_.append(buffer, size_t(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    // Bytes received but not yet consumed; they carry over from one Statuses call to the next.
    std::string in_;
};

class Wire : public ::testing::Test {
protected:
    void SetUp() override {
        server::ServerLimits limits;
        limits.deadline = 1s;
        // The tests lean on these numbers: three connections fill one address, twelve fill the
        // server, and two threads are fewer than the six slow clients of the dripping test.
        limits.connectionsPerAddress = 3;
        limits.connections = 12;
        limits.threads = 2;
        server_ = std::make_unique<server::HttpServer>(
            [](const server::Request& r) {
                if (r.target == "/echo") return server::Reply{200, r.body};
                if (r.target == "/throw") throw std::runtime_error("a handler's fault");
                return server::Reply{r.target == "/v1/status" ? 200 : 404, "{}"};
            },
            limits, false);
        std::string error;
        // Port 0 asks the system for a free port, and the return value is the one it gave.
        // Listening before the thread starts means port_ is ready when a test body begins.
        port_ = server_->Listen("127.0.0.1", 0, error);
        ASSERT_NE(port_, 0) << error;
        thread_ = std::thread([this] { server_->Run(); });
    }
    void TearDown() override {
        server_->Stop();
        // Stop comes first, since join waits for Run to return. TearDown also runs when the
        // assertion in SetUp failed, and then there is no thread to join.
        if (thread_.joinable()) thread_.join();
    }
    static std::string Get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

    int port_ = 0;
    std::unique_ptr<server::HttpServer> server_;
    std::thread thread_;
};

TEST_F(Wire, DrippingClientsAreDroppedAtTheDeadlineWhileOthersAreServed) {
    std::vector<std::unique_ptr<Connection>> drips;
    for (int i = 2; i <= 7; ++i) {
        drips.push_back(std::make_unique<Connection>(port_, ("127.0.0." + std::to_string(i)).c_str()));
        ASSERT_TRUE(drips.back()->Connected());
    }
    // Fifteen ticks send fifteen bytes, which reach just "POST /echo HTTP", so not even the
    // request line is complete.
    const std::string request = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";
    int answered = 0;
    // Each drip sends a byte every 100 ms, never finishing a request within the deadline.
    for (int tick = 0; tick < 15; ++tick) {
        // The result is ignored on purpose: the loop lasts at least 1.5 s, past the one-second
        // deadline, so later sends may meet a closed connection.
        for (auto& drip : drips) drip->Send(request.substr(tick, 1));
        Connection normal(port_);
        normal.Send(Get("/v1/status"));
        // With two server threads and six unfinished requests, a prompt 200 on each tick shows
        // that waiting clients do not hold the threads.
        if (normal.Statuses(1) == std::vector<int>{200}) ++answered;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(answered, 15);
    for (auto& drip : drips)
        EXPECT_TRUE(drip->ClosedWithin(3s)) << "a dripping connection outlived its deadline";
}

TEST_F(Wire, BodiesOverTheCapAreRefusedWhetherSizedOrChunked) {
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"sized over the cap, body never sent",
         "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4097\r\n\r\n", 413},
        {"sized at the cap",
         "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4096\r\n\r\n" + std::string(4096, 'a'), 200},
        {"chunked over the cap, in small chunks",
         [] {
             std::string r = "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
             // Chunk sizes are hexadecimal: 400 is 1024 bytes. Four chunks make exactly 4096, the
             // size accepted above, and the fifth brings the body to 5120.
             for (int i = 0; i < 5; ++i) r += "400\r\n" + std::string(1024, 'a') + "\r\n";
             return r;  // no last chunk: the server must not wait for it
         }(),
         413},
        {"chunked, one huge chunk announced",
         "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n10000000\r\naaaa", 413},
        {"chunked within the cap",
         "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
         "chunked\r\n\r\n3\r\n{\"a\r\n3\r\n\":1\r\n1\r\n}\r\n0\r\n\r\n",
         200},
        {"headers over the cap",
         "GET /v1/status HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n", 413},
        {"POST without Content-Length", "POST /echo HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"PUT without Content-Length", "PUT /echo HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"Content-Length not a number", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", 400},
        {"Content-Length negative", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", 400},
        {"not HTTP", "HELLO\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        // A fresh connection for each case, since a refusal closes it. It is closed again at the
        // end of the pass, so the cases do not add up to the address's cap.
        Connection client(port_);
        ASSERT_TRUE(client.Send(c.request)) << c.what;
        // Well before the one-second deadline: refusals come at once, not when the server gives up.
        EXPECT_EQ(client.Statuses(1, 700ms), std::vector<int>{c.status}) << c.what;
        // After a 200 the connection may stay open for the next request, so the close is expected
        // of refusals alone.
        if (c.status != 200) {
            EXPECT_TRUE(client.ClosedWithin(700ms)) << c.what;
        }
    }
}

TEST_F(Wire, AHandlersFailureIsA500AndTheServerGoesOn) {
    Connection client(port_);
    // Both requests go out together on one connection, so the 200 shows that the exception cost
    // neither the connection nor the request queued behind it.
    client.Send(Get("/throw") + Get("/v1/status"));
    EXPECT_EQ(client.Statuses(2), (std::vector<int>{500, 200}));
}

TEST_F(Wire, PipelinedAndKeptAliveRequestsAreAnsweredInOrder) {
    Connection client(port_);
    std::string burst;
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i) {
        // Every third request, from the first on, asks for an unknown path: 404, 200, 200, 404 and
        // so on. The uneven pattern makes swapped or missing replies show up in the comparison.
        burst += Get(i % 3 ? "/v1/status" : "/nowhere");
        expected.push_back(i % 3 ? 200 : 404);
    }
    ASSERT_TRUE(client.Send(burst));
    EXPECT_EQ(client.Statuses(100, 900ms), expected);
    // The same connection goes on serving, one request at a time.
    for (int i = 0; i < 20; ++i) {
        client.Send(Get("/v1/status"));
        ASSERT_EQ(client.Statuses(1, 900ms), std::vector<int>{200}) << "request " << 101 + i;
    }
}

TEST_F(Wire, ConnectionsOverTheCapsAreClosedAtOnce) {
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Connection>(port_, "127.0.0.9"));
    // Connected is not checked, because the system can complete the handshake before the server
    // decides to refuse. The refusal shows as no reply and a close.
    Connection over(port_, "127.0.0.9");
    over.Send(Get("/v1/status"));
    EXPECT_TRUE(over.Statuses(1, 900ms).empty());
    EXPECT_TRUE(over.ClosedWithin(900ms)) << "over the address's cap";
    Connection other(port_, "127.0.0.10");
    other.Send(Get("/v1/status"));
    EXPECT_EQ(other.Statuses(1), std::vector<int>{200}) << "another address is served";

    // 12 in all: with the four open, three at .11, three at .12 and two at .13.
    for (int a = 11; a <= 13; ++a)
        for (int i = 0; i < (a == 13 ? 2 : 3); ++i)
            held.push_back(std::make_unique<Connection>(port_, ("127.0.0." + std::to_string(a)).c_str()));
    // This is the first connection from its address, so the total cap alone can refuse it.
    Connection whole(port_, "127.0.0.14");
    whole.Send(Get("/v1/status"));
    EXPECT_TRUE(whole.Statuses(1, 900ms).empty());
    EXPECT_TRUE(whole.ClosedWithin(900ms)) << "over the total cap";
    // A held connection, once closed, gives its place back.
    held.pop_back();
    // The server learns of the close on its own thread, so it gets a moment to free the place
    // before the next client connects.
    std::this_thread::sleep_for(200ms);
    Connection again(port_, "127.0.0.14");
    again.Send(Get("/v1/status"));
    EXPECT_EQ(again.Statuses(1), std::vector<int>{200});
}

}  // namespace
