#pragma once
// One HTTP exchange with a board server, bounded whatever the server does: it ends by its deadline
// (connecting, sending and every wait for a byte of the reply count against it), the reply's status line and
// headers may take kMaxHeaderBytes and its body kMaxReplyBytes as it arrives, and a byte written to the
// cancel descriptor ends it at once. A reply over a bound is "the service sent a malformed reply"; no reply
// by the deadline, a refused connection or a cancelled exchange is "the service cannot be reached" (both
// RequestFailedError). Runs on the caller's thread and touches nothing but its arguments.
#include <chrono>
#include <string>

namespace services::http {

struct Exchange {
    std::string url;  // "http://HOST[:PORT]"
    std::string method;
    std::string path;
    std::string body;   // sent as JSON unless empty on a GET
    std::string token;  // "Authorization: Bearer TOKEN" unless empty
};

struct Reply {
    int status = 0;
    std::string body;
};

Reply Perform(const Exchange& exchange, std::chrono::steady_clock::time_point deadline, int cancelFd);

}  // namespace services::http
