// What the board server's command line takes as numbers: a refused value ends the server with 2 before it
// starts; a taken one lets the --help that follows print the usage (0).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

int ExitOf(const std::string& option, const std::string& value) {
    const std::string command =
        std::string(CS_SERVER) + " " + option + " '" + value + "' --help > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServerOptions, PortAndRateTakeWholeNumbersInTheirRanges) {
    struct Case {
        std::string text;
        int port;  // --port
        int rate;  // --requests-per-minute
    };
    const Case cases[] = {
        {"0", 0, 2},         {"1", 0, 0},  {"65535", 0, 0}, {"65536", 2, 0}, {"100000000", 2, 0},
        {"100000001", 2, 2}, {"-1", 2, 2}, {"+1", 2, 2},    {"007", 0, 0},   {"1.0", 2, 2},
        {"0x10", 2, 2},      {" 1", 2, 2}, {"1 ", 2, 2},    {"", 2, 2},      {"99999999999", 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExitOf("--port", c.text), c.port) << c.text;
        EXPECT_EQ(ExitOf("--requests-per-minute", c.text), c.rate) << c.text;
    }
}

}  // namespace
