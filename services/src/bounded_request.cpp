#include "bounded_request.hpp"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "services/game_services.hpp"
#include "services/http_protocol.hpp"

namespace services::http {

namespace {

using Clock = std::chrono::steady_clock;

// What the wire carries after the headers is the body with its chunk framing or compression.
constexpr size_t kMaxWireBodyBytes = 2 * kMaxReplyBytes;

// The library's own stream waits up to its timeout for each read; this one waits only until the deadline,
// and counts what it hands over so that an endless header or framing line is cut off as it arrives.
class BoundedStream final : public httplib::Stream {
public:
    BoundedStream(int sock, Clock::time_point deadline, int cancel)
        : sock_(sock), deadline_(deadline), cancel_(cancel) {}

    bool TooLarge() const { return tooLarge_; }

    bool is_readable() const override { return pos_ < end_ || Ready(POLLIN); }
    bool is_writable() const override { return Ready(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override {
        if (pos_ == end_) {
            if (!Ready(POLLIN)) return -1;
            ssize_t got = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
            if (got <= 0) return got;
            pos_ = 0;
            end_ = size_t(got);
        }
        size_t n = std::min(size, end_ - pos_);
        if (!Count(buffer_.data() + pos_, n)) {
            tooLarge_ = true;
            return -1;
        }
        std::memcpy(ptr, buffer_.data() + pos_, n);
        pos_ += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!Ready(POLLOUT)) return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { ip.clear(), port = 0; }
    void get_local_ip_and_port(std::string& ip, int& port) const override { ip.clear(), port = 0; }
    int socket() const override { return sock_; }

private:
    // True when the socket is ready for `events` before the deadline and no cancel has come.
    bool Ready(short events) const {
        for (;;) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) return false;
            pollfd fds[2] = {{sock_, events, 0}, {cancel_, POLLIN, 0}};
            int n = ::poll(fds, 2, int(std::min<long long>(left, INT_MAX)));
            if (n < 0 && errno != EINTR) return false;
            if (n <= 0) continue;
            if (fds[1].revents != 0) return false;
            if (fds[0].revents != 0) return true;
        }
    }

    // The headers end at the first empty line (CRLF or a bare LF).
    bool Count(const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (inBody_) {
                ++bodyBytes_;
                continue;
            }
            ++headerBytes_;
            if (data[i] == '\n') {
                inBody_ = lineBytes_ == 0;
                lineBytes_ = 0;
            } else if (data[i] != '\r') {
                ++lineBytes_;
            }
        }
        return headerBytes_ <= kMaxHeaderBytes && bodyBytes_ <= kMaxWireBodyBytes;
    }

    int sock_;
    Clock::time_point deadline_;
    int cancel_;
    std::array<char, 4096> buffer_;
    size_t pos_ = 0, end_ = 0;
    size_t headerBytes_ = 0, lineBytes_ = 0, bodyBytes_ = 0;
    bool inBody_ = false;
    bool tooLarge_ = false;
};

// The library's client with the bounded stream in place of its own (it connects within the connection
// timeout, which is set to what is left of the deadline).
class BoundedClient final : public httplib::ClientImpl {
public:
    BoundedClient(const std::string& host, int port, Clock::time_point deadline, int cancel)
        : ClientImpl(host, port), deadline_(deadline), cancel_(cancel) {}

    bool TooLarge() const { return tooLarge_; }

private:
    bool process_socket(const Socket& socket, std::function<bool(httplib::Stream&)> callback) override {
        BoundedStream stream(socket.sock, deadline_, cancel_);
        bool ok = callback(stream);
        tooLarge_ = tooLarge_ || stream.TooLarge();
        return ok;
    }

    Clock::time_point deadline_;
    int cancel_;
    bool tooLarge_ = false;
};

[[noreturn]] void Unreachable() {
    throw RequestFailedError(kUnreachable);
}

}  // namespace

Reply Perform(const Exchange& exchange, Clock::time_point deadline, int cancelFd) {
    constexpr std::string_view kScheme = "http://";
    if (exchange.url.rfind(kScheme, 0) != 0) Unreachable();
    std::string host = exchange.url.substr(kScheme.size());
    host = host.substr(0, host.find('/'));
    int port = 80;
    if (size_t colon = host.find(':'); colon != std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
    }
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) Unreachable();

    BoundedClient client(host, port, deadline, cancelFd);
    client.set_connection_timeout(left);
    client.set_keep_alive(false);

    httplib::Request req;
    req.method = exchange.method;
    req.path = exchange.path;
    if (!exchange.token.empty()) req.set_header("Authorization", "Bearer " + exchange.token);
    if (!exchange.body.empty() || req.method != "GET") {
        req.body = exchange.body;
        req.set_header("Content-Type", "application/json");
    }
    Reply reply;
    bool tooLong = false;
    req.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
        if (reply.body.size() + size > kMaxReplyBytes) {
            tooLong = true;
            return false;
        }
        reply.body.append(data, size);
        return true;
    };
    httplib::Result result = client.send(req);
    if (tooLong || client.TooLarge()) throw RequestFailedError(kMalformedReply);
    if (!result) Unreachable();
    reply.status = result->status;
    return reply;
}

}  // namespace services::http
