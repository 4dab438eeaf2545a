// The HTTP backend against a real checkout-shift-server on 127.0.0.1 with a free port.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <httplib.h>

#include "engine/world.hpp"
#include "services/http_game_services.hpp"
#include "services/task_outcome.hpp"

namespace {

// Each test gets a server process of its own. Port 0 lets the system choose a free port, which the
// fixture reads from the server's first line of output; world_ supplies the frames that client
// tasks need to finish.
class ClientServer : public ::testing::Test {
protected:
    void SetUp() override {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            execl(CS_SERVER, CS_SERVER, "--port", "0", "--requests-per-minute", "30", nullptr);
            // _exit skips the exit handlers and buffered output copied from the test process. The
            // failed start then shows in the parent as an end of file where the address should be.
            _exit(127);
        }
        // The parent must drop its copy of the write end, or fgets would wait forever for a server
        // that died before printing.
        close(out[1]);
        FILE* lines = fdopen(out[0], "r");
        char line[256] = {};
        ASSERT_TRUE(fgets(line, sizeof line, lines));
        std::string text = line;
        ASSERT_EQ(text.rfind("listening on http://127.0.0.1:", 0), 0u) << text;
        // "listening on " is 13 characters long. With port 8080 the last character before the
        // newline is at 33, and 33 - 12 gives the 21 characters of the address.
        url_ = text.substr(13, text.find_last_not_of("\n") - 12);
        // Kept open until Stop, so that anything more the server prints does not meet a closed
        // pipe.
        lines_ = lines;
    }
    void TearDown() override { Stop(); }
    // Runs twice when a test stops the server itself, so it clears what it has released. waitpid
    // returns once the process is gone, and its port with it.
    void Stop() {
        // The check also covers a failed fork: kill with -1 would signal every process the user
        // may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (lines_) fclose(lines_), lines_ = nullptr;
    }
    // The task is taken by value but shares its state with the caller's copy, which is why tests
    // can read State() afterwards. The wait ends after 2000 frames at least 1 ms apart, so a lost
    // reply fails the comparison instead of hanging.
    template <class T>
    std::string Run(engine::Task<T> task) {
        for (int i = 0; i < 2000 && !task.Done(); ++i) {
            world_.RunFrame(1.0f / 60);
            usleep(1000);
        }
        return TaskOutcome(task);
    }

    pid_t pid_ = -1;
    FILE* lines_ = nullptr;
    std::string url_;
    engine::World world_;
};

TEST_F(ClientServer, EveryOperationThenARefusedNameThenAStoppedServer) {
    services::HttpGameServices online(world_, {url_, 2}, "");
    EXPECT_EQ(Run(online.Open()), "ok");
    // Opening the services does not sign in, so a call that needs a player is refused until
    // SignInAnonymously.
    EXPECT_EQ(Run(online.GetPlayerName(true)), "[GameServices] authentication failed: not signed in");
    int signedIn = 0;
    online.signedIn.Subscribe([&] { ++signedIn; });
    EXPECT_EQ(Run(online.SignInAnonymously()), "ok");
    EXPECT_EQ(signedIn, 1);
    EXPECT_FALSE(online.PlayerId().empty());
    auto name = online.GetPlayerName(true);
    ASSERT_EQ(Run(name), "ok");
    EXPECT_NE(name.State()->value->find('#'), std::string::npos);
    auto renamed = online.UpdatePlayerName(" Alex ");
    ASSERT_EQ(Run(renamed), "ok");
    EXPECT_EQ(renamed.State()->value->substr(0, 5), "Alex#");
    EXPECT_EQ(Run(online.UpdatePlayerName("<b>")),
              std::string("[GameServices] request failed: ") + services::kNameRefusal);
    EXPECT_EQ(Run(online.GetPlayerScore("Total_Score")),
              "[GameServices] leaderboard error entry-not-found: the player has no score");
    EXPECT_EQ(Run(online.AddScore("Total_Score", 45)), "ok");
    // A lower score is accepted without error but the best one stays, so 45 is read back below.
    EXPECT_EQ(Run(online.AddScore("Total_Score", 30)), "ok");
    auto own = online.GetPlayerScore("Total_Score");
    ASSERT_EQ(Run(own), "ok");
    EXPECT_EQ(own.State()->value->score, 45);
    auto page = online.GetScores("Total_Score", 11);
    ASSERT_EQ(Run(page), "ok");
    // Two accepted scores make one entry, since the board keeps one for each player.
    ASSERT_EQ(page.State()->value->size(), 1u);
    EXPECT_EQ(Run(online.AddScore("Other", 1)).rfind("[GameServices] leaderboard error board-not-found", 0),
              0u);

    // The backend stays open while its server goes, so the next call has to fail by itself and not
    // wait.
    Stop();
    EXPECT_EQ(Run(online.GetScores("Total_Score", 11)),
              "[GameServices] request failed: the service cannot be reached");
}

}  // namespace

// What the server refuses on the wire, whatever client asks: no token, a body over its limit, too many calls.
TEST_F(ClientServer, TheServerRefusesUnknownTokensLargeBodiesAndFloods) {
    const std::string hostPort = url_.substr(std::string("http://").size());
    const std::string host = hostPort.substr(0, hostPort.find(':'));
    const int port = std::stoi(hostPort.substr(hostPort.find(':') + 1));
    httplib::Client client(host, port);
    client.set_connection_timeout(2);
    client.set_read_timeout(2);

    auto anonymous = client.Get("/v1/players/me");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);
    EXPECT_NE(anonymous->body.find("\"error\":\"unauthorized\""), std::string::npos) << anonymous->body;
    auto forged = client.Get("/v1/players/me", {{"Authorization", "Bearer not-a-token"}});
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 401);

    auto made = client.Post("/v1/players", "", "application/json");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 201) << made->body;
    // The text before the token, "token":" with its quotes, is 9 characters; the value is cut at
    // the next quote where the header is built.
    const std::string token = made->body.substr(made->body.find("\"token\":\"") + 9);
    const httplib::Headers bearer{{"Authorization", "Bearer " + token.substr(0, token.find('"'))}};
    // The body comes to 5011 bytes and is refused for its size (413), before the name rules would
    // answer 400.
    auto big = client.Put("/v1/players/me/name", bearer, "{\"name\":\"" + std::string(5000, 'a') + "\"}",
                          "application/json");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);

    // 30 calls a minute for one player (this server's setting); the next ones are refused.
    int refused = 0;
    // Real time passes here, so the test asks only for some refusals and not for an exact count.
    for (int i = 0; i < 40; ++i) {
        auto r = client.Get("/v1/players/me", bearer);
        ASSERT_TRUE(r);
        if (r->status == 429) ++refused;
    }
    EXPECT_GT(refused, 0);
    // New players from one address: at most a tenth of that a minute.
    int newRefused = 0;
    // A tenth of 30 is 3, and the player made above already took one place, so within the minute
    // at most two of these six succeed.
    for (int i = 0; i < 6; ++i) {
        auto r = client.Post("/v1/players", "", "application/json");
        ASSERT_TRUE(r);
        if (r->status == 429) ++newRefused;
    }
    EXPECT_GT(newRefused, 0);
}

// A headless game played against the server: its lost game's score is on the server's board.
TEST_F(ClientServer, AGameOverReachesTheServersBoard) {
    // The process id keeps test runs going on at the same time out of each other's data.
    const std::string dir = testing::TempDir() + "cs-http-game-" + std::to_string(getpid());
    const std::string command = std::string(CS_GAME) + " --headless --game-services " + url_ +
                                " --data-dir " + dir + " --script " + CS_TEST_DIR +
                                "/server/http_game_over.script > " + dir + ".out 2>&1";
    // Waits for the game to exit, so the board is read only after the whole script has run.
    ASSERT_EQ(std::system(command.c_str()), 0) << "see " << dir << ".out";

    const std::string hostPort = url_.substr(std::string("http://").size());
    httplib::Client client(hostPort.substr(0, hostPort.find(':')),
                           std::stoi(hostPort.substr(hostPort.find(':') + 1)));
    // A separate player just for reading the board; it submits no score and so adds no entry.
    auto made = client.Post("/v1/players", "", "application/json");
    ASSERT_TRUE(made);
    const std::string token = made->body.substr(made->body.find("\"token\":\"") + 9);
    auto page = client.Get("/v1/boards/Total_Score/scores?limit=10",
                           {{"Authorization", "Bearer " + token.substr(0, token.find('"'))}});
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200) << page->body;
    // Matches the raw text, so it relies on rank and score standing next to each other without
    // spaces.
    EXPECT_NE(page->body.find("\"rank\":0,\"score\":45"), std::string::npos) << page->body;
    // Reached only when the assertions before it hold; a failed one returns early and leaves the
    // game's output to look at.
    std::filesystem::remove_all(dir);
    std::filesystem::remove(dir + ".out");
}
