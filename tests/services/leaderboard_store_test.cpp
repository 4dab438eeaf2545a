// The game services' store: best scores, ranks and ties, pages, discriminators, the name rule and a
// damaged file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "services/leaderboard_store.hpp"

namespace {

using services::BoardEntry;
using services::LeaderboardStore;
constexpr const char* kBoard = services::kTotalScoreBoard;

TEST(LeaderboardStore, KeepsEachPlayersBestScore) {
    LeaderboardStore store;
    std::string id = store.CreatePlayerNamed("Ann#0001");
    EXPECT_EQ(store.Submit(kBoard, id, 500).score, 500);
    EXPECT_EQ(store.Submit(kBoard, id, 300).score, 500);  // a lower one does not replace it
    EXPECT_EQ(store.Submit(kBoard, id, 800).score, 800);
    EXPECT_EQ(store.ScoreOf(kBoard, id), 800);
}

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
    EXPECT_EQ(store.Own(kBoard, a).rank, 1);
}

TEST(LeaderboardStore, PagesStopAtTheLimit) {
    LeaderboardStore store;
    for (int i = 0; i < 5; ++i) store.SetScore(kBoard, store.CreatePlayer(), i * 10);
    EXPECT_EQ(store.Top(kBoard, 3).size(), 3u);
    EXPECT_EQ(store.Top(kBoard, 3).front().score, 40);
    EXPECT_TRUE(store.Top(kBoard, 0).empty());
}

TEST(LeaderboardStore, RefusesOtherBoardsMissingEntriesAndBrokenScores) {
    LeaderboardStore store;
    std::string id = store.CreatePlayer();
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
    for (double bad : {1.5, 3e9, -3e9, std::nan("")})
        EXPECT_THROW(store.Submit(kBoard, id, bad), services::RequestFailedError) << bad;
    EXPECT_EQ(store.Submit(kBoard, id, -2147483648.0).score, -2147483648.0);
}

TEST(LeaderboardStore, KeepsTheDiscriminatorThroughRenames) {
    LeaderboardStore store;
    std::string id = store.CreatePlayer();
    std::string first = store.Name(id);
    size_t hash = first.find('#');
    ASSERT_NE(hash, std::string::npos);
    EXPECT_EQ(first.size() - hash, 5u);  // "#NNNN"
    EXPECT_EQ(store.Rename(id, "  Zoë "), "Zoë" + first.substr(hash));
    EXPECT_EQ(store.Name(id), "Zoë" + first.substr(hash));
    EXPECT_THROW(store.Rename(id, "<b>x</b>"), services::RequestFailedError);
    EXPECT_EQ(store.Name(id), "Zoë" + first.substr(hash));
}

TEST(LeaderboardStore, DrawsDiscriminatorsFromItsOwnSeed) {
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

class LeaderboardStoreFile : public ::testing::TestWithParam<services::StoreSync> {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("lb-store-" + std::to_string(::getpid()) + "-" + std::to_string(int(GetParam())));
        std::filesystem::remove_all(dir);
        file = dir / "game-services.db";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir, file;
};

TEST_P(LeaderboardStoreFile, KeepsItsFileAndMovesADamagedOneAside) {
    {
        LeaderboardStore store(file, 0x1eadb0a2d, GetParam());
        EXPECT_TRUE(store.Persistent());
        store.SetScore(kBoard, store.CreatePlayerNamed("Keep#0001"), 42);
    }
    {
        // Reopened with the same seed, it draws the same ids again: a new player must not collide.
        LeaderboardStore store(file, 0x1eadb0a2d, GetParam());
        EXPECT_EQ(store.Top(kBoard, 1).at(0).playerName, "Keep#0001");
        std::string id = store.CreatePlayer();
        store.SetScore(kBoard, id, 1);
        EXPECT_EQ(store.Top(kBoard, 5).size(), 2u);
    }
    std::ofstream(file, std::ios::trunc) << "this is no database, just words that fill a header or more";
    {
        LeaderboardStore store(file, 0x1eadb0a2d, GetParam());
        EXPECT_TRUE(store.Persistent());
        EXPECT_TRUE(store.Top(kBoard, 1).empty());
    }
    int aside = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("game-services.db.damaged-", 0) == 0) ++aside;
    EXPECT_EQ(aside, 1);
}

TEST_P(LeaderboardStoreFile, AScoreOutlivesAProcessKilledRightAfterIt) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* store = new LeaderboardStore(file, 0x1eadb0a2d, GetParam());  // never closed
        store->SetScore(kBoard, store->CreatePlayerNamed("Kept#0001"), 77);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    LeaderboardStore store(file, 0x1eadb0a2d, GetParam());
    ASSERT_EQ(store.Top(kBoard, 1).size(), 1u);
    EXPECT_EQ(store.Top(kBoard, 1).at(0).score, 77);
}

INSTANTIATE_TEST_SUITE_P(BothSyncs, LeaderboardStoreFile,
                         ::testing::Values(services::StoreSync::EachCommit, services::StoreSync::Checkpoint));

}  // namespace
