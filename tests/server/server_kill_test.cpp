// The board server killed with SIGKILL in the middle of a flood of submissions: started again on the same
// folder, it holds every score it acknowledged.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// One run of the server as a child process. The constructor returns once the first line of its
// output has been read or the output has ended; port stays 0 if the start failed, which the test
// asserts against.
struct Server {
    pid_t pid = -1;
    int port = 0;

    explicit Server(const std::string& dir) {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            execl(CS_SERVER, CS_SERVER, "--port", "0", "--data-dir", dir.c_str(), "--requests-per-minute",
                  "1000000", nullptr);
            // Reached when execl fails. _exit leaves out the exit handlers and buffered output
            // inherited from the test process; the parent then reads an end of file and keeps port
            // 0.
            _exit(127);
        }
        // While the parent held its own write end, read would never report the end of the output,
        // and a server that died early would hang the test.
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        // The per-request log goes on into the pipe: drain it so the server never blocks on it.
        std::thread([fd = out[0]] {
            char buffer[4096];
            // Ends when the server is gone and its end of the pipe with it; the detached thread
            // owns the descriptor and closes it.
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
            close(fd);
        }).detach();
        if (line.rfind("listening on http://127.0.0.1:", 0) == 0)
            port = std::stoi(line.substr(line.rfind(':') + 1));
    }
    void Kill(int signal) {
        // The check matters: kill with a pid of -1 would signal every process the user may signal.
        // Setting pid to -1 below also makes the destructor do nothing after an explicit Kill.
        if (pid <= 0) return;
        kill(pid, signal);
        // Waiting makes sure the old process is gone before another starts on the same folder.
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Server() { Kill(SIGTERM); }
};

std::string TokenOf(const std::string& body) {
    std::string token = body.substr(body.find("\"token\":\"") + 9);
    return token.substr(0, token.find('"'));
}

TEST(ServerKill, NothingAcknowledgedIsLostWhenTheServerIsKilledDuringAFlood) {
    const std::string dir = testing::TempDir() + "cs-server-kill-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    constexpr int kWriters = 8;
    std::vector<std::string> tokens;
    // Each writer stores to its own slot, and the slots outlive the rounds. The size is fixed at
    // construction because atomics cannot be moved.
    std::vector<std::atomic<int>> acknowledged(kWriters);
    std::mt19937 random(getpid());

    for (int round = 0; round < 3; ++round) {
        Server server(dir);
        ASSERT_NE(server.port, 0);
        httplib::Client setup("127.0.0.1", server.port);
        // Players are made in the first round alone; later rounds use the same tokens, so those
        // have to survive the kills too.
        while (tokens.size() < kWriters) {
            auto made = setup.Post("/v1/players", "", "application/json");
            ASSERT_TRUE(made && made->status == 201);
            tokens.push_back(TokenOf(made->body));
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.emplace_back([&, w] {
                httplib::Client client("127.0.0.1", server.port);
                client.set_read_timeout(2);
                const httplib::Headers bearer{{"Authorization", "Bearer " + tokens[size_t(w)]}};
                // Scores keep rising across rounds: a writer last acknowledged at 40 goes on with
                // 41.
                for (int score = acknowledged[size_t(w)] + 1; !stop; ++score) {
                    auto r = client.Post("/v1/boards/Total_Score/scores", bearer,
                                         "{\"score\":" + std::to_string(score) + "}", "application/json");
                    if (!r) break;  // killed
                    if (r->status == 200) acknowledged[size_t(w)] = score;
                }
            });
        }
        // Between 200 and 599 ms, so the kill lands at a different point of the flood each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 400));
        server.Kill(SIGKILL);
        stop = true;
        for (auto& t : writers) t.join();

        Server again(dir);
        ASSERT_NE(again.port, 0);
        httplib::Client check("127.0.0.1", again.port);
        int total = 0;
        for (int w = 0; w < kWriters; ++w) {
            // With nothing acknowledged, the server owes this writer no entry.
            if (acknowledged[size_t(w)] == 0) continue;
            auto own = check.Get("/v1/boards/Total_Score/scores/me",
                                 {{"Authorization", "Bearer " + tokens[size_t(w)]}});
            ASSERT_TRUE(own);
            ASSERT_EQ(own->status, 200) << own->body;
            const std::string score = own->body.substr(own->body.find("\"score\":") + 8);
            // Not an equality: the server may have stored a score and been killed before its reply
            // got out, so 41 is fine where 40 was the last acknowledged.
            EXPECT_GE(std::stod(score), acknowledged[size_t(w)]) << "round " << round << ", writer " << w;
            total += acknowledged[size_t(w)];
        }
        EXPECT_GT(total, 0) << "the flood reached the server";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
