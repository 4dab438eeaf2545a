// The difficulty table file: the shipped curve and the reader's errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "game/shift/day_system.hpp"

namespace {

// CS_TEST_DIR has to be defined by the build. The path goes from there to the neighbouring content
// directory, so the test reads the real table and not a copy.
std::filesystem::path Shipped() {
    return std::filesystem::path(CS_TEST_DIR) / ".." / "content" / "data" / "difficulty.json";
}

class TableFile : public ::testing::Test {
protected:
    // The random number in the name keeps test processes that run side by side from sharing one
    // file.
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("difficulty-" + std::to_string(std::random_device{}()) + ".json");
    void TearDown() override { std::filesystem::remove(file); }
    engine::Result<game::DifficultyTable> Read(const std::string& text) {
        // The unnamed stream is closed at the end of this statement, so the text is fully written
        // before it is read back. Opening it also empties the file, which lets one test call Read
        // repeatedly.
        std::ofstream(file) << text;
        return game::ReadDifficultyTable(file);
    }
};

// The spacing matters: the helpers that edit this text rely on a comma followed by one space
// between fields, and on the exact wording of each field.
const char* kDay1 =
    "{\"dayNumber\": 1, \"conveyorSpeed\": 1.2, \"conveyorBatchSize\": 3, \"conveyorSpawnCooldown\": 25, "
    "\"maxCustomerOrders\": 1, \"maxConcurrentCustomers\": 2, \"customerSpawnTime\": 9, \"thiefSpawnTime\": "
    "90, "
    "\"thiefMinStealAmount\": 1, \"thiefMaxStealAmount\": 3, \"thiefMaxTotalSteal\": 10}";

}  // namespace

TEST(ShippedDifficulty, HasAtLeastTenDaysThatGetHarderStepByStep) {
    auto table = game::ReadDifficultyTable(Shipped());
    ASSERT_TRUE(table.ok()) << table.error();
    const auto& days = table.value();
    ASSERT_GE(days.size(), 10u);
    // Each day is compared with the one before. Equal values pass, since a day need not change
    // every setting; the two strict checks after the loop rule out a curve that stays flat
    // throughout. Cooldowns and spawn times must fall, because shorter waits are harder.
    for (size_t i = 1; i < days.size(); ++i) {
        const auto& a = *days[i - 1];
        const auto& b = *days[i];
        SCOPED_TRACE("day " + std::to_string(b.dayNumber));
        EXPECT_GE(b.conveyorSpeed, a.conveyorSpeed);
        EXPECT_GE(b.conveyorBatchSize, a.conveyorBatchSize);
        EXPECT_LE(b.conveyorSpawnCooldown, a.conveyorSpawnCooldown);
        EXPECT_GE(b.maxCustomerOrders, a.maxCustomerOrders);
        EXPECT_GE(b.maxConcurrentCustomers, a.maxConcurrentCustomers);
        EXPECT_LE(b.customerSpawnTime, a.customerSpawnTime);
        EXPECT_LE(b.thiefSpawnTime, a.thiefSpawnTime);
        EXPECT_GE(b.thiefMaxTotalSteal, a.thiefMaxTotalSteal);
        // Harder, never all at once: each day changes the belt and the customers by a small step.
        EXPECT_LE(b.conveyorBatchSize - a.conveyorBatchSize, 1);
        EXPECT_LE(b.maxCustomerOrders - a.maxCustomerOrders, 1);
    }
    EXPECT_GT(days.back()->conveyorSpeed, days.front()->conveyorSpeed);
    EXPECT_LT(days.back()->customerSpawnTime, days.front()->customerSpawnTime);
}

TEST_F(TableFile, ReadsEveryField) {
    auto table = Read(std::string("[") + kDay1 + "]");
    ASSERT_TRUE(table.ok()) << table.error();
    const auto& d = *table.value().at(0);
    EXPECT_EQ(d.dayNumber, 1);
    EXPECT_FLOAT_EQ(d.conveyorSpeed, 1.2f);
    EXPECT_EQ(d.conveyorBatchSize, 3);
    EXPECT_FLOAT_EQ(d.conveyorSpawnCooldown, 25);
    EXPECT_EQ(d.maxCustomerOrders, 1);
    EXPECT_EQ(d.maxConcurrentCustomers, 2);
    EXPECT_FLOAT_EQ(d.customerSpawnTime, 9);
    EXPECT_FLOAT_EQ(d.thiefSpawnTime, 90);
    EXPECT_EQ(d.thiefMinStealAmount, 1);
    EXPECT_EQ(d.thiefMaxStealAmount, 3);
    EXPECT_EQ(d.thiefMaxTotalSteal, 10);
}

TEST_F(TableFile, ReportsWhatIsWrongWithTheFileEntryAndField) {
    struct Case {
        std::string text;
        std::string fragment;
    };
    const std::string day1 = kDay1;
    // Cuts from the key's opening quote through the comma and the space after it, so the rest
    // stays valid JSON: for conveyorSpeed it removes the name, 1.2 and the separator. The key must
    // exist and must not be the last field, which has no comma after it.
    auto without = [&](const std::string& key) {
        std::string t = day1;
        const size_t at = t.find("\"" + key + "\"");
        const size_t comma = t.find(',', at);
        t.erase(at, comma - at + 2);
        return t;
    };
    // Replaces the first match. The text to replace must occur in kDay1, otherwise replace throws
    // out_of_range.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = day1;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // Entries are numbered from 0 in the messages, so the repeated day is reported at entry 1. A
    // thief maximum of 0 fails against the minimum of 1, an unknown field is refused rather than
    // ignored, and text that breaks off is reported with its line.
    for (const Case& c : {
             Case{"[]", "at least one entry"},
             Case{"{}", ""},
             Case{"[" + without("conveyorSpeed") + "]", "entry 0: field 'conveyorSpeed'"},
             Case{"[" + with("\"conveyorBatchSize\": 3", "\"conveyorBatchSize\": \"three\"") + "]",
                  "field 'conveyorBatchSize'"},
             Case{"[" + with("\"thiefMaxStealAmount\": 3", "\"thiefMaxStealAmount\": 0") + "]",
                  "field 'thiefMaxStealAmount': is below thiefMinStealAmount"},
             Case{"[" + day1 + "," + day1 + "]", "entry 1: field 'dayNumber'"},
             Case{"[" + with("\"dayNumber\": 1", "\"dayNumber\": 1, \"speed\": 2") + "]", "speed"},
             Case{"[" + day1, "line 1"},
         }) {
        auto table = Read(c.text);
        ASSERT_FALSE(table.ok()) << c.text;
        // Every error must name the file, whichever kind of fault it reports, as well as carry the
        // fragment for its case.
        EXPECT_NE(table.error().find(file.filename().string()), std::string::npos) << table.error();
        EXPECT_NE(table.error().find(c.fragment), std::string::npos) << c.text << "\n" << table.error();
    }
}
