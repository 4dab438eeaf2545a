// Damaged input never crashes the game: mutated save records and data tables, deterministically.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "content/content.hpp"
#include "engine/harness.hpp"
#include "engine/json.hpp"
#include "engine/random.hpp"
#include "engine/table.hpp"
#include "game/saving/save_manager.hpp"
#include "game/shift/day_system.hpp"

namespace {

// A record as the game writes it, with products, piles, helpers and per-day lists.
const std::string kRecord =
    R"({"day":3,"totalMoney":120,"remainingTime":42.7,"dayEnded":false,"wrongProductCount":2,)"
    R"("products":[{"productId":"Apple","position":{"x":-3.0,"y":0.5,"z":0.0},"scale":{"x":1.0,"y":1.0,"z":1.0}}],)"
    R"("pendingMoney":[{"amount":12,"position":{"x":3.0,"y":-1.0,"z":0.0}}],)"
    R"("helperObjects":[{"objectName":"Spray","position":{"x":8.0,"y":0.0,"z":0.0},"rotation":{"x":0.0,"y":0.0,"z":0.0,"w":1.0}}],)"
    R"("dailyEarnings":[10,20,0],"taxAmounts":[1,2,0],"purchasedMarketItems":["Coupon"],)"
    R"("remainingConveyorCooldown":6.5,"dayStartMoney":100,"gameLost":false,"finalScore":0})";

// Byte flips, cuts, repeats and inserted JSON punctuation.
std::string Mutate(const std::string& text, engine::Random& rng) {
    // Works on a copy, so the caller's text stays whole and can be mutated afresh in the next
    // round.
    std::string s = text;
    int edits = rng.Range(1, 6);
    // Besides punctuation there are numbers too large for a double or a 32-bit integer, an escaped
    // zero character, and a single byte that is not valid UTF-8.
    static const std::string kBits[] = {"{",     "}",    "[",          "]",       "\"",   ",",    ":",  "-",
                                        "1e999", "null", "9999999999", "\\u0000", "true", "\xff", "0.5"};
    // An emptied text ends the loop early, because the next draw would have no position to pick
    // from.
    for (int i = 0; i < edits && !s.empty(); ++i) {
        size_t at = size_t(rng.Range(0, int(s.size())));
        switch (rng.Range(0, 5)) {
            case 0:
                s[at] = char(rng.Range(0, 256));
                break;
            case 1:
                s.erase(at, size_t(rng.Range(1, 12)));
                break;
            case 2:
                s.insert(at, kBits[rng.Range(0, int(std::size(kBits)))]);
                break;
            case 3:
                s = s.substr(0, at);
                break;
            case 4:
                // The piece is copied by substr before the insert moves anything, and it ends at
                // the end of the text if fewer characters are left.
                s.insert(at, s.substr(at, size_t(rng.Range(1, 40))));
                break;
        }
    }
    return s;
}

}  // namespace

TEST(Fuzz, MutatedRecordsParseToAValueOrAnError) {
    engine::Random rng(7);
    int parsed = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string text = Mutate(kRecord, rng);
        auto result = engine::json::FromText<game::SaveData>(text);
        if (result.ok()) {
            ++parsed;
        } else {
            // A refused record must say why; an error without text would look like no error to a
            // reader of the log.
            EXPECT_FALSE(result.error().empty());
        }
    }
    EXPECT_GT(parsed, 0);  // some mutations stay valid, so both roads are walked
}

TEST(Fuzz, GameSceneStartsOnAnyStoredRecord) {
    engine::Random rng(11);
    engine::HarnessOptions options;
    options.setup = [](engine::World& world) { content::RegisterScenes(world); };
    engine::Harness h(options);
    for (int i = 0; i < 60; ++i) {
        std::string text = Mutate(kRecord, rng);
        h.Launch();
        h.Preferences().SetString("SaveData", text);
        h.Preferences().SetInt("TotalMoney", rng.Range(-100, 1000));
        h.Mark();
        h.LoadScene("GameScene");
        h.Frames(20);
        for (const auto& entry : h.LogSink().Entries()) {
            // The mutated record is printed with the failure, so the very text can be replayed
            // without counting rounds.
            ASSERT_NE(entry.level, engine::LogLevel::Exception) << entry.text << "\nrecord: " << text;
        }
        ASSERT_TRUE(game::DaySystem::Instance) << text;
        h.Quit();
    }
}

TEST(Fuzz, MutatedDataTablesGiveErrorsNotCrashes) {
    std::ifstream in(content::DataDir() + "/data/products.json", std::ios::binary);
    ASSERT_TRUE(in);
    // The extra brackets around the first iterator keep the line from being read as a function
    // declaration.
    std::string products((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    engine::Random rng(13);
    auto dir = std::filesystem::temp_directory_path() / "checkout-shift-fuzz-tables";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 300; ++i) {
        std::string text = Mutate(products, rng);
        auto json = engine::ParseJsonText(text, "products.json");
        if (!json.ok()) {
            // The name handed to the parser has to turn up in its message, so that an error points
            // to the table it came from.
            EXPECT_NE(json.error().find("products.json"), std::string::npos) << json.error();
            continue;
        }
        // A table that parses as JSON still goes through the typed readers.
        std::ofstream(dir / "difficulty.json", std::ios::binary) << text;
        // The reader gets a products table under the difficulty name, so even an unharmed text has
        // a foreign shape; a value or an error with text are both accepted.
        auto table = game::ReadDifficultyTable(dir / "difficulty.json");
        if (!table.ok()) {
            EXPECT_FALSE(table.error().empty());
        }
    }
    std::filesystem::remove_all(dir);
}
