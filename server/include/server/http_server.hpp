#pragma once
// HTTP/1.1 in front of a request handler, on Asio's event loop: a connection waiting for bytes costs its
// buffers, not a thread. A request must be whole (headers and body) within the deadline of the moment the
// connection opened or its last reply was sent, or the connection is dropped; a reply must leave within the
// same time. A body over the cap, sized or chunked, is answered 413 without reading past the cap; headers
// over theirs likewise; a POST or PUT without Content-Length (and not chunked), or with one that is not a
// number, 400 at once. Pipelined requests are answered in order, each reply in one write on a socket with
// TCP_NODELAY; a kept-alive connection serves any number of requests. Connections over the cap for their
// address or in total are closed as soon as they are accepted.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "server/board_routes.hpp"

namespace server {

struct ServerLimits {
    std::chrono::milliseconds deadline{10'000};
    size_t maxBody = 4096;
    size_t maxHeaders = 8192;
    int connectionsPerAddress = 16;
    int connections = 512;
    int backlog = 4096;  // the kernel caps it at net.core.somaxconn
    int threads = 4;
};

class HttpServer {
public:
    using Handler = std::function<Reply(const Request&)>;
    // With `log`, one line "METHOD PATH STATUS" a request on standard output (never the query or headers,
    // where tokens travel).
    HttpServer(Handler handler, ServerLimits limits, bool log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; the port taken (a free one for 0), or 0 with the reason in `error`.
    int Listen(const std::string& host, int port, std::string& error);
    // Serves on the limits' threads (this one among them) until Stop.
    void Run();
    // From any thread, a signal handler's thread included.
    void Stop();

    struct Impl;  // the event loop and its connections, in the source

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
