/*
 * Serves HTTP with Asio and Beast: Listen binds the acceptor, Run starts the accept chain and
 * drives the event loop on several threads, and Accept makes a Session for each connection that
 * Admit lets in. A session loops through Read, OnRead and Send until an error, a refusal or a
 * reply without keep-alive leads to Close. The shared pointer in its pending handler keeps it
 * alive, and its destructor gives back its place in the counts. Each session runs on its own
 * strand and needs no lock; the counts are shared between threads and guarded by countsMutex.
 */
#include "server/http_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "services/http_protocol.hpp"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
namespace protocol = services::http;

// Sessions point back here without owning it: the io_context is destroyed first of what they use, and
// destroys any session still waiting in it.
struct HttpServer::Impl {
    Impl(Handler h, ServerLimits l, bool lg) : handler(std::move(h)), limits(l), log(lg) {}

    Handler handler;
    ServerLimits limits;
    bool log;
    std::mutex countsMutex;
    std::unordered_map<std::string, int> perAddress;
    int open = 0;

    // Keep this after the counts: members are destroyed in reverse order, and sessions destroyed
    // with io still call Release. The acceptor and the timer use io, so they come after it.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer retry{io};

    void Accept();
    bool Admit(const std::string& address);
    void Release(const std::string& address);
    void Log(std::string_view method, std::string_view target, int status) const {
        if (!log) return;
        std::string_view path = target.substr(0, target.find('?'));
        std::printf("%.*s %.*s %d\n", int(method.size()), method.data(), int(path.size()), path.data(),
                    status);
        std::fflush(stdout);
    }
};

namespace {

std::string_view View(beast::string_view text) {
    return {text.data(), text.size()};
}

class Session : public std::enable_shared_from_this<Session> {
public:
    // The buffer may grow to hold headers and body at their caps with 1024 bytes to spare: 8192 +
    // 4096 + 1024 = 13312 by default.
    Session(tcp::socket socket, std::string address, HttpServer::Impl* server)
        : stream_(std::move(socket)),
          buffer_(server->limits.maxHeaders + server->limits.maxBody + 1024),
          address_(std::move(address)),
          server_(server) {}
    ~Session() { server_->Release(address_); }

    // Kept out of the constructor because shared_from_this works only once a shared_ptr owns the
    // session.
    void Start() {
        beast::error_code ignored;
        stream_.socket().set_option(tcp::no_delay(true), ignored);
        Read();
    }

private:
    void Read() {
        // A parser serves one message, so each request gets a new one. buffer_ is kept, as it may
        // already hold the start of the next pipelined request.
        parser_.emplace();
        parser_->header_limit(std::uint32_t(server_->limits.maxHeaders));
        parser_->body_limit(server_->limits.maxBody);
        // One deadline for the whole request, headers and body: each byte does not buy more time.
        stream_.expires_after(server_->limits.deadline);
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec == bhttp::error::body_limit) return Refuse(413, protocol::kTooLarge, "the body is over 4 KiB");
        if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow)
            return Refuse(413, protocol::kTooLarge, "the headers are over 8 KiB");
        // Other errors of Beast's HTTP category mean malformed input and get an answer.
        // end_of_stream (the peer stopped between requests) and partial_message (inside one) share
        // that category but go on to Close.
        if (ec && ec.category() == bhttp::make_error_code(bhttp::error::body_limit).category() &&
            ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
            return Refuse(400, protocol::kBadRequest, "the request is not HTTP/1.1 as it should be");
        if (ec) return Close();  // timed out, closed by the peer, or gone

        const auto& message = parser_->get();
        const bool needsBody = message.method() == bhttp::verb::post || message.method() == bhttp::verb::put;
        // Without either header the parser takes the body as empty, and its bytes would be read as
        // the next request.
        if (needsBody && !message.has_content_length() && !message.chunked())
            return Refuse(400, protocol::kBadRequest, "a body needs a Content-Length");

        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.authorization = std::string(message[bhttp::field::authorization]);
        request.body = message.body();
        request.address = address_;
        Reply reply;
        try {
            reply = server_->handler(request);
        } catch (...) {
            // Out of the handler it would end the serving thread, and with it the server.
            reply = Refusal(500, services::kBoardFailure, services::kServiceError);
        }
        server_->Log(request.method, request.target, reply.status);
        Send(reply, message.keep_alive(), message.version());
    }

    void Refuse(int status, const char* code, const char* message) {
        std::string_view method = "-", target = "-";
        // Before the headers are complete the method and target may be missing or cut, so the log
        // shows "-" for both.
        if (parser_ && parser_->is_header_done()) {
            method = View(parser_->get().method_string());
            target = View(parser_->get().target());
        }
        server_->Log(method, target, status);
        // The rest of the request is never read, so the connection cannot go on.
        Send(Refusal(status, code, message), false, 11);
    }

    void Send(const Reply& reply, bool keepAlive, unsigned version) {
        // A member, since async_write uses it until its handler runs. The version is set before
        // keep_alive, which picks the Connection header by it, and prepare_payload follows the
        // body, whose size it writes as Content-Length.
        reply_ = {};
        reply_.version(version);
        reply_.result(unsigned(reply.status));
        reply_.set(bhttp::field::content_type, "application/json");
        reply_.body() = reply.body;
        reply_.keep_alive(keepAlive);
        reply_.prepare_payload();
        stream_.expires_after(server_->limits.deadline);
        bhttp::async_write(stream_, reply_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec || !self->reply_.keep_alive()) return self->Close();
            // Reading again only after the write keeps pipelined replies in order and leaves
            // reply_ alone while it is being sent.
            self->Read();
        });
    }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    bhttp::response<bhttp::string_body> reply_;
    std::string address_;
    HttpServer::Impl* server_;
};

}  // namespace

// Each true must be matched by one Release. With the default cap of 16, the 17th connection open
// at once from one address is turned away.
bool HttpServer::Impl::Admit(const std::string& address) {
    std::lock_guard lock(countsMutex);
    int& mine = perAddress[address];
    if (open >= limits.connections || mine >= limits.connectionsPerAddress) {
        // The lookup above made an entry; without this, refused addresses would pile up in the
        // map.
        if (mine == 0) perAddress.erase(address);
        return false;
    }
    ++mine;
    ++open;
    return true;
}

// Drops the entry at zero, so the map does not grow with addresses that have left.
void HttpServer::Impl::Release(const std::string& address) {
    std::lock_guard lock(countsMutex);
    --open;
    auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
}

// One accept is pending at a time, and its handler starts the next. An aborted accept or a closed
// acceptor ends the chain.
void HttpServer::Impl::Accept() {
    acceptor.async_accept(asio::make_strand(io), [self = this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors, say: wait a little rather than spin, then go on accepting.
            std::fprintf(stderr, "accept failed: %s\n", ec.message().c_str());
            self->retry.expires_after(std::chrono::milliseconds(100));
            self->retry.async_wait([self](beast::error_code) { self->Accept(); });
            return;
        }
        beast::error_code peerError;
        // The peer may be gone already; with no address to count, the socket is dropped and
        // accepting goes on.
        auto peer = socket.remote_endpoint(peerError);
        if (!peerError) {
            std::string address = peer.address().to_string();
            if (self->Admit(address)) {
                std::make_shared<Session>(std::move(socket), std::move(address), self)->Start();
            } else {
                beast::error_code ignored;
                socket.close(ignored);
            }
        }
        self->Accept();
    });
}

HttpServer::HttpServer(Handler handler, ServerLimits limits, bool log)
    : impl_(std::make_unique<Impl>(std::move(handler), limits, log)) {}

// Stop does not wait for the serving threads, so Run must have returned before the server is
// destroyed.
HttpServer::~HttpServer() {
    Stop();
}

int HttpServer::Listen(const std::string& host, int port, std::string& error) {
    beast::error_code ec;
    // Takes a numeric address; a name such as "localhost" is not looked up.
    auto address = asio::ip::make_address(host, ec);
    if (ec) {
        error = "'" + host + "' is not an IP address";
        return 0;
    }
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(impl_->limits.backlog, ec);
    if (ec) {
        error = ec.message();
        beast::error_code ignored;
        acceptor.close(ignored);
        return 0;
    }
    return acceptor.local_endpoint().port();
}

void HttpServer::Run() {
    // Queued before any thread enters the loop, as io.run returns at once when it has no work.
    // With 4 threads, 3 are started below and the caller is the fourth.
    impl_->Accept();
    std::vector<std::thread> others;
    for (int i = 1; i < impl_->limits.threads; ++i) others.emplace_back([io = &impl_->io] { io->run(); });
    impl_->io.run();
    for (auto& t : others) t.join();
}

// Sessions are not finished first: handlers still queued stay unrun. The io_context remains
// stopped, so a Stop that comes before Run makes Run return at once.
void HttpServer::Stop() {
    impl_->io.stop();
}

}  // namespace server
