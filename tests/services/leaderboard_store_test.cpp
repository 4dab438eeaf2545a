// The game services' store: best scores, ranks and ties, pages, discriminators, the name rule, a damaged
// file, a file of the earlier layout, two connections to one file and a store killed while it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "game/temp_data_dir.hpp"
#include "services/leaderboard_store.hpp"

namespace {

using services::BoardEntry;
using services::LeaderboardStore;
// WriteEarlierLayout spells this board out as 'Total_Score' in its SQL, while the test that reads
// that file goes through kBoard, so the two must stay equal or its rows would not be found.
constexpr const char* kBoard = services::kTotalScoreBoard;

// Submit returns the entry the board keeps, not the score just handed in, which is why the second
// call answers 500 for a 300.
TEST(LeaderboardStore, KeepsEachPlayersBestScore) {
    LeaderboardStore store;
    std::string id = store.CreatePlayerNamed("Ann#0001");
    EXPECT_EQ(store.Submit(kBoard, id, 500).score, 500);
    EXPECT_EQ(store.Submit(kBoard, id, 300).score, 500);  // a lower one does not replace it
    EXPECT_EQ(store.Submit(kBoard, id, 800).score, 800);
    EXPECT_EQ(store.ScoreOf(kBoard, id), 800);
}

// Places count from 0 and ties do not share one: the order of the Submit calls alone decides
// between A and C, so swapping them would swap places 1 and 2.
TEST(LeaderboardStore, RanksByScoreThenByWhenTheScoreWasReached) {
    LeaderboardStore store;
    std::string a = store.CreatePlayerNamed("A#0001"), b = store.CreatePlayerNamed("B#0002"),
                c = store.CreatePlayerNamed("C#0003");
    store.Submit(kBoard, a, 100);
    store.Submit(kBoard, b, 200);
    store.Submit(kBoard, c, 100);  // ties with A, reached later
    std::vector<BoardEntry> top = store.Top(kBoard, 10);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0], (BoardEntry{"B#0002", 0, 200}));
    EXPECT_EQ(top[1], (BoardEntry{"A#0001", 1, 100}));
    EXPECT_EQ(top[2], (BoardEntry{"C#0003", 2, 100}));
    EXPECT_EQ(store.Own(kBoard, c).rank, 2);
    // A now reaches 200 after B: it ranks below B.
    store.Submit(kBoard, a, 200);
    // B reached 200 first, so only B is ahead of A. The new score takes a new place in the order
    // of arrival; A's earlier start with 100 gives it no advantage.
    EXPECT_EQ(store.Own(kBoard, a).rank, 1);
}

// If a repeated 100 counted as newly reached, A would fall behind B to place 1. Both the equal and
// the lower submission must leave the stored score and its order number as they were.
TEST(LeaderboardStore, AnEqualOrLowerScoreSubmittedAgainKeepsThePlace) {
    LeaderboardStore store;
    std::string a = store.CreatePlayerNamed("A#0001"), b = store.CreatePlayerNamed("B#0002");
    store.Submit(kBoard, a, 100);
    store.Submit(kBoard, b, 100);
    EXPECT_EQ(store.Submit(kBoard, a, 100), (BoardEntry{"A#0001", 0, 100}));
    EXPECT_EQ(store.Submit(kBoard, a, 40), (BoardEntry{"A#0001", 0, 100}));
    EXPECT_EQ(store.Own(kBoard, b).rank, 1);
}

// Every place the store reports, against counting the better entries, on a board of heavy ties.
TEST(LeaderboardStore, PlacesEveryPlayerAsCountingTheBetterScoresWould) {
    LeaderboardStore store;
    std::vector<std::string> ids;
    // Top reports names and no ids, so the final check needs the way back from name to id. The
    // loop index in each name keeps the names distinct; two equal names would overwrite each other
    // here.
    std::map<std::string, std::string> idOf;  // by name
    for (int i = 0; i < 1500; ++i) {
        ids.push_back(store.CreatePlayerNamed("P" + std::to_string(i) + "#0001"));
        idOf[store.Name(ids.back())] = ids.back();
    }
    // This is the test's own plain model of the board, updated beside the store, so the two can be
    // compared without sharing any ranking code.
    std::map<std::string, std::pair<int, int>> best;  // id -> (score, when it was reached)
    // A place is the number of entries that are better: a higher score, or the same score reached
    // earlier. With B at 200 and A and C at 100, C arriving last, two entries beat C and its place
    // is 2.
    auto place = [&](const std::string& id) {
        auto [score, when] = best.at(id);
        // The init-captures copy score and when because structured bindings cannot be captured by
        // name before C++20.
        return int(std::count_if(best.begin(), best.end(), [score = score, when = when](const auto& other) {
            return other.second.first > score || (other.second.first == score && other.second.second < when);
        }));
    };
    // The fixed seed makes mt19937 give the same sequence on each run, so a failing value of when
    // can be reproduced.
    std::mt19937 random(21);
    for (int when = 0; when < 6000; ++when) {
        const std::string& id = ids[random() % ids.size()];
        // Only 40 different scores exist, 0 to 390 in tens, for 1500 players, so large groups tie
        // and the arrival order decides many places.
        int score = int(random() % 40) * 10;
        BoardEntry entry = store.Submit(kBoard, id, score);
        auto it = best.find(id);
        // The comparison is strict, so an equal score keeps its earlier time. Since when is the
        // loop counter, no two entries share a time and the model never has an undecided tie.
        if (it == best.end() || score > it->second.first) best[id] = {score, when};
        ASSERT_EQ(entry.score, best[id].first);
        // Counting walks the whole model, so it runs on every seventh submission only. The loop
        // after this one checks all kept entries once at the end.
        if (when % 7 == 0) {
            ASSERT_EQ(entry.rank, place(id)) << when;
        }
    }
    // This goes through the model and not through ids, because a player the random draw never
    // picked has no entry and Own throws for a missing one.
    for (const auto& [id, kept] : best) ASSERT_EQ(store.Own(kBoard, id).rank, place(id));
    std::vector<BoardEntry> top = store.Top(kBoard, 100);
    ASSERT_EQ(top.size(), 100u);
    for (const BoardEntry& entry : top) EXPECT_EQ(entry.rank, place(idOf.at(entry.playerName)));
}

TEST(LeaderboardStore, PagesStopAtTheLimit) {
    LeaderboardStore store;
    // The scores are 0, 10, 20, 30 and 40, so a page of three must start with 40, and a limit of 0
    // gives an empty page, not the whole board.
    for (int i = 0; i < 5; ++i) store.SetScore(kBoard, store.CreatePlayer(), i * 10);
    EXPECT_EQ(store.Top(kBoard, 3).size(), 3u);
    EXPECT_EQ(store.Top(kBoard, 3).front().score, 40);
    EXPECT_TRUE(store.Top(kBoard, 0).empty());
}

TEST(LeaderboardStore, RefusesOtherBoardsMissingEntriesAndBrokenScores) {
    LeaderboardStore store;
    std::string id = store.CreatePlayer();
    // EXPECT_THROW checks only the type, so the code is read in a catch. FAIL returns from the
    // test when nothing was thrown.
    try {
        store.Own(kBoard, id);
        FAIL();
    } catch (const services::LeaderboardError& e) {
        EXPECT_EQ(e.code, services::kEntryNotFound);
    }
    try {
        store.Submit("Other", id, 1);
        FAIL();
    } catch (const services::LeaderboardError& e) {
        EXPECT_EQ(e.code, services::kBoardNotFound);
    }
    // A score has to be a whole number within 32 bits: 1.5 has a fraction, 3e9 and -3e9 lie
    // outside the range, and NaN is no number at all.
    for (double bad : {1.5, 3e9, -3e9, std::nan("")})
        EXPECT_THROW(store.Submit(kBoard, id, bad), services::RequestFailedError) << bad;
    // The lowest 32-bit value is still accepted. Getting it back also shows that no refused score
    // was stored, since anything higher would have been kept in its place.
    EXPECT_EQ(store.Submit(kBoard, id, -2147483648.0).score, -2147483648.0);
}

TEST(LeaderboardStore, KeepsTheDiscriminatorThroughRenames) {
    LeaderboardStore store;
    std::string id = store.CreatePlayer();
    std::string first = store.Name(id);
    size_t hash = first.find('#');
    ASSERT_NE(hash, std::string::npos);
    // The size is counted from the '#' to the end, so the five bytes are the mark and four more
    // characters.
    EXPECT_EQ(first.size() - hash, 5u);  // "#NNNN"
    // Rename takes the bare name, trims the spaces around it, puts the old discriminator back on
    // and returns the full result.
    EXPECT_EQ(store.Rename(id, "  Zoë "), "Zoë" + first.substr(hash));
    EXPECT_EQ(store.Name(id), "Zoë" + first.substr(hash));
    // A refused name must throw before anything is written; the next check finds the earlier name
    // unchanged.
    EXPECT_THROW(store.Rename(id, "<b>x</b>"), services::RequestFailedError);
    EXPECT_EQ(store.Name(id), "Zoë" + first.substr(hash));
}

TEST(LeaderboardStore, DrawsDiscriminatorsFromItsOwnSeed) {
    // The first two stores share seed 7 and make the same calls, so their draws match; the third
    // differs only in its seed. Extra calls on one store would shift its draws.
    LeaderboardStore a({}, 7), b({}, 7), c({}, 8);
    std::string na = a.Name(a.CreatePlayer()), nb = b.Name(b.CreatePlayer()), nc = c.Name(c.CreatePlayer());
    EXPECT_EQ(na, nb);
    EXPECT_NE(na, nc);
}

TEST(NameRule, AcceptsOnlyShortNamesOfLettersDigitsAndAFewMarks) {
    struct Case {
        std::string name;
        std::optional<std::string> valid;
    };
    // The limit is 20 code points, not bytes: each é takes two bytes in UTF-8, yet it counts as
    // one. The sign × is U+00D7 and lies between À and ÿ, so accepting that range whole would
    // wrongly let it in.
    const std::vector<Case> cases{
        {"Alex", "Alex"},
        {"  Mo Li  ", "Mo Li"},
        {"a-b_c.d 9", "a-b_c.d 9"},
        {"Łukasz", "Łukasz"},  // Latin Extended-A
        {"ÀÿĀſ", "ÀÿĀſ"},      // the ends of the ranges
        {std::string(20, 'x'), std::string(20, 'x')},
        {"ééééééééééééééééééééé", std::nullopt},  // 21 code points
        {std::string(21, 'x'), std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"a#1", std::nullopt},
        {"<b>", std::nullopt},
        {"a×b", std::nullopt},  // the multiplication sign
        {"Ƀ", std::nullopt},    // beyond Latin Extended-A
        {"名前", std::nullopt},
        {"tab\there", std::nullopt},
        {"bad\xc3", std::nullopt},   // cut UTF-8
        {"\xc0\x80", std::nullopt},  // overlong
    };
    for (const Case& c : cases) EXPECT_EQ(services::ValidName(c.name), c.valid) << c.name;
}

class LeaderboardStoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. The folder is
        // removed but not made again, so a store opened on file has to create it itself.
        dir = std::filesystem::temp_directory_path() / ("lb-store-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        file = dir / "game-services.db";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir, file;
};

// Each block closes its store before the next step, so the file is overwritten while no connection
// holds it and the following store really reads it from disk.
TEST_F(LeaderboardStoreFile, KeepsItsFileAndMovesADamagedOneAside) {
    {
        LeaderboardStore store(file);
        EXPECT_TRUE(store.Persistent());
        store.SetScore(kBoard, store.CreatePlayerNamed("Keep#0001"), 42);
    }
    {
        // Reopened with the same seed, it draws the same ids again: a new player must not collide.
        LeaderboardStore store(file);
        EXPECT_EQ(store.Top(kBoard, 1).at(0).playerName, "Keep#0001");
        std::string id = store.CreatePlayer();
        store.SetScore(kBoard, id, 1);
        EXPECT_EQ(store.Top(kBoard, 5).size(), 2u);
    }
    std::ofstream(file, std::ios::trunc) << "this is no database, just words that fill a header or more";
    {
        LeaderboardStore store(file);
        EXPECT_TRUE(store.Persistent());
        EXPECT_TRUE(store.Top(kBoard, 1).empty());
    }
    // The name given to a damaged file has a varying ending, so only its beginning is compared;
    // rfind with position 0 matches at the start alone. Exactly one such file may exist, as the
    // two healthy openings must not move anything.
    int aside = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("game-services.db.damaged-", 0) == 0) ++aside;
    EXPECT_EQ(aside, 1);
}

// The statements today's layout was written with: no order-number index, a rollback journal.
void WriteEarlierLayout(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    // SQLite creates a missing file but not a missing folder, so the caller must pass a path whose
    // directory exists.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const char* sql =
        "CREATE TABLE IF NOT EXISTS players (id TEXT PRIMARY KEY, name TEXT NOT NULL, discriminator INTEGER "
        "NOT NULL);"
        "CREATE TABLE IF NOT EXISTS scores (board TEXT NOT NULL, player TEXT NOT NULL, score INTEGER NOT "
        "NULL, "
        "seq INTEGER NOT NULL, PRIMARY KEY (board, player));"
        "CREATE INDEX IF NOT EXISTS scores_rank ON scores (board, score DESC, seq);"
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO players VALUES ('aaaa', 'Ann#0001', 1), ('bbbb', 'Bo#0002', 2), ('cccc', 'Cy#0003', 3), "
        "('dddd', 'Di#0004', 4);"
        // Bo reached 300 before Ann; Cy has no score yet.
        "INSERT INTO scores VALUES ('Total_Score', 'aaaa', 300, 7), ('Total_Score', 'bbbb', 300, 5), "
        "('Total_Score', 'dddd', 900, 6);"
        // The game keeps its local player, the HTTP client and the server their ids and tokens.
        "INSERT INTO meta VALUES ('local_player', 'aaaa'), ('token 0f0f', 'bbbb'), "
        "('http_player_id http://127.0.0.1:8470', 'cccc'), ('http_player_token http://127.0.0.1:8470', "
        "'ab12');";
    // On failure sqlite3_exec allocates this text and the caller must release it with
    // sqlite3_free, which accepts the null left by a success.
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST(LeaderboardStore, OpensAFileOfTheEarlierLayoutWithItsBoardAndKeys) {
    TempDataDir dir("lb-earlier");
    auto file = dir.path / "game-services.db";
    WriteEarlierLayout(file);
    // The first pass opens the old layout and changes scores; the second reopens the result and
    // shows that both the old rows and the new scores were kept.
    for (int reopen = 0; reopen < 2; ++reopen) {
        LeaderboardStore store(file);
        ASSERT_TRUE(store.Persistent());
        if (reopen == 0) {
            EXPECT_EQ(
                store.Top(kBoard, 10),
                (std::vector<BoardEntry>{{"Di#0004", 0, 900}, {"Bo#0002", 1, 300}, {"Ann#0001", 2, 300}}));
            EXPECT_EQ(store.Own(kBoard, "aaaa").rank, 2);
            EXPECT_EQ(store.Meta("local_player"), "aaaa");
            EXPECT_EQ(store.Meta("token 0f0f"), "bbbb");
            EXPECT_EQ(store.Meta("http_player_id http://127.0.0.1:8470"), "cccc");
            EXPECT_EQ(store.Meta("http_player_token http://127.0.0.1:8470"), "ab12");
            // A score reached now comes after every order number of the old file.
            EXPECT_EQ(store.Submit(kBoard, "cccc", 300).rank, 3);
            // Bo goes from 300 to 900 but reaches it after Di, whose order number is 6, so Di
            // stays at 0 and Bo takes 1.
            EXPECT_EQ(store.Submit(kBoard, "bbbb", 900).rank, 1);
        }
        // Di, Bo and Ann are still ahead of Cy: Bo's rise changed the order above Cy but not how
        // many are there.
        EXPECT_EQ(store.Own(kBoard, "cccc").rank, 3);
        EXPECT_EQ(store.Own(kBoard, "bbbb").rank, 1);
        EXPECT_EQ(store.Name("dddd"), "Di#0004");
    }
    // An old layout must be read as a valid file; treating it as damaged would move it aside and
    // start an empty board.
    for (auto& entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos);
}

// The embedded board and the HTTP client may each open the file; a change through one is seen by the other.
TEST(LeaderboardStore, PlacesChangesMadeThroughAnotherConnection) {
    TempDataDir dir("lb-two");
    auto file = dir.path / "game-services.db";
    // Both stores write to one file, and the different seeds make them draw different ids for
    // their players.
    LeaderboardStore first(file, 1), second(file, 2);
    std::string a = first.CreatePlayer(), b = second.CreatePlayer();
    first.Submit(kBoard, a, 50);
    EXPECT_EQ(second.Submit(kBoard, b, 80).rank, 0);
    // The second connection wrote the 80 that pushes A down to 1. A store that answered from
    // places remembered before that commit would still say 0.
    EXPECT_EQ(first.Own(kBoard, a).rank, 1);
    first.Submit(kBoard, a, 90);
    EXPECT_EQ(second.Own(kBoard, b).rank, 1);
    EXPECT_EQ(second.Top(kBoard, 1).at(0).score, 90);
}

// Each commit appends to the log; the store must fold it back into the file as it goes.
TEST(LeaderboardStore, KeepsItsLogShortThroughManyImprovements) {
    TempDataDir dir("lb-log");
    auto file = dir.path / "game-services.db";
    LeaderboardStore store(file);
    std::vector<std::string> ids;
    for (int i = 0; i < 20; ++i) ids.push_back(store.CreatePlayer());
    // The score n rises with every call, so each player beats their own last score by 20 and each
    // Submit has a change to commit.
    for (int n = 0; n < 3000; ++n) store.Submit(kBoard, ids[size_t(n) % ids.size()], n);
    // SQLite's write-ahead log sits beside the database under the same name with "-wal" added. The
    // store must still be open when it is measured: closing the last connection normally deletes
    // the log, and file_size throws for a missing file.
    auto log = file;
    log += "-wal";
    // Without checkpoints 3,000 commits of several pages each would pass 40 MB.
    EXPECT_LT(std::filesystem::file_size(log), 8u << 20);
}

// A child process submits and reports each score once Submit has returned; it is killed mid-stream.
TEST(LeaderboardStore, KeepsEveryAcknowledgedScoreWhenKilled) {
    TempDataDir dir("lb-kill");
    auto file = dir.path / "game-services.db";
    std::vector<std::string> ids;
    {
        LeaderboardStore store(file);
        for (int i = 0; i < 40; ++i) ids.push_back(store.CreatePlayer());
    }
    for (int round = 0; round < 4; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        // Each round starts a million higher, above all scores of the rounds before, so every
        // submission is an improvement and has something to lose.
        const int base = round * 1000000;
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipeFds[0]);
            LeaderboardStore store(file, uint64_t(round));
            for (int n = 0;; ++n) {
                store.Submit(kBoard, ids[size_t(n) % ids.size()], base + n);
                // The number is sent only after Submit has returned, so whatever the parent reads
                // stands for a score the store has already promised to keep.
                if (write(pipeFds[1], &n, sizeof n) != sizeof n) _exit(1);
            }
        }
        // While the parent held its own copy of the write end open, read would never report the
        // end of the stream and the loop below would hang after the child's death.
        close(pipeFds[1]);
        std::map<size_t, int> acknowledged;  // player -> the best score acknowledged
        int n = 0;
        const int killAfter = 150 + round * 97;
        // The kill comes after 150, 247, 344 and 441 reports in the four rounds. Reading goes on
        // until the pipe is empty, because numbers still waiting in it were acknowledged too.
        for (int got = 0; read(pipeFds[0], &n, sizeof n) == sizeof n;) {
            // Scores only rise within a round, so the last report for a player is also the best
            // one and may simply replace the earlier.
            acknowledged[size_t(n) % ids.size()] = base + n;
            if (++got == killAfter) kill(pid, SIGKILL);
        }
        close(pipeFds[0]);
        int status = 0;
        // Waiting makes sure the child is gone, and its file locks with it, before the parent
        // opens the same file.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        LeaderboardStore store(file);
        ASSERT_TRUE(store.Persistent());
        // The stored score may be higher than the reported one, as the child can die between the
        // commit and the write. A missing score becomes -1 and fails, since all submitted scores
        // are 0 or more.
        for (const auto& [player, score] : acknowledged)
            ASSERT_GE(store.ScoreOf(kBoard, ids[player]).value_or(-1), score) << "round " << round;
    }
    for (auto& entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos);
}

TEST_F(LeaderboardStoreFile, AScoreOutlivesAProcessKilledRightAfterIt) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL cannot be caught, so no destructor or exit handler runs in the child. The score
        // can only survive if SetScore itself has committed it by the time it returns.
        auto* store = new LeaderboardStore(file);  // never closed
        store->SetScore(kBoard, store->CreatePlayerNamed("Kept#0001"), 77);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // This shows that the child died by a signal and did not end early in some other way.
    ASSERT_TRUE(WIFSIGNALED(status));
    LeaderboardStore store(file);
    ASSERT_EQ(store.Top(kBoard, 1).size(), 1u);
    EXPECT_EQ(store.Top(kBoard, 1).at(0).score, 77);
}

}  // namespace
