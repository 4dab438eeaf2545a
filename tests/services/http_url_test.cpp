// Which board addresses the HTTP backend takes: plain http to a host, with a port that exists.
#include <gtest/gtest.h>

#include "services/http_game_services.hpp"

namespace {

TEST(HttpUrl, TakesAPlainAddressWithARealPort) {
    struct Case {
        const char* url;
        bool taken;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8470", true},  {"http://board.example/", true}, {"http://host:1", true},
        {"http://host:65535", true},      {"http://host:65536", false},    {"http://host:99999", false},
        {"http://host:0", false},         {"http://host:", false},         {"https://host:8470", false},
        {"http://host:8470/v1", false},   {"http://user@host", false},     {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(services::IsHttpUrl(c.url), c.taken) << c.url;
}

}  // namespace
