// Product records, product objects, the product name key, the catalogue file and the product texts.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/locale.hpp"
#include "engine/log.hpp"
#include "engine/world.hpp"
#include "game/floor/item_component.hpp"
#include "game/floor/item_data.hpp"

namespace {

namespace fs = std::filesystem;

// Checks how a product's name becomes its key, how an item reports being scanned or taken, how the
// catalogue reader accepts and refuses JSON, and whether the shipped data fits the rules. The
// catalogue tests write their text to a temporary folder and read it back through ReadCatalogue,
// so they depend on no shipped file. The shipped tests read the real JSON below CS_TEST_DIR
// instead, and changing a price or a product there can fail them. A product's prefab string links
// the parts: it has to be its own name key, and it is the key of the product's translated text.
const fs::path kContentData = fs::path(CS_TEST_DIR) / ".." / "content" / "data";

struct KeyCase {
    const char* name;
    const char* key;
};

TEST(FloorProductNameKey, RemovesEveryCloneSuffixThenTrims) {
    const KeyCase cases[] = {
        {"Milk(Clone)", "Milk"},
        {"Milk(Clone)(Clone)", "Milk"},
        {"  Milk(Clone) ", "Milk"},
        {"Milk (Clone)", "Milk"},        // the space left by the removal is trimmed
        {"Mi(Clone)lk", "Milk"},         // removed wherever it stands
        {"Milk(clone)", "Milk(clone)"},  // other letter case stays
        {"Milk", "Milk"},
        {"\tBread\n", "Bread"},
        {"(Clone)", ""},
    };
    // The raw name is printed on failure because several rows share the key "Milk", which alone
    // would not tell them apart.
    for (const auto& c : cases) EXPECT_EQ(game::ProductNameKey(c.name), c.key) << c.name;
}

TEST(FloorProductNameKey, TemplateWithTrailingSpaceNeverMatchesItsInstances) {
    // An instance of "Milk " is "Milk (Clone)", whose key "Milk" differs from the template name.
    EXPECT_NE(game::ProductNameKey("Milk (Clone)"), "Milk ");
}

TEST(FloorItemComponent, MarkAsScannedSetsTheFlagAndLogsEachTime) {
    engine::LogCapture log;
    engine::World world;
    auto& item = world.Create("Milk(Clone)").Add<game::ItemComponent>();
    // The record's itemName supplies the "Milk" at the start of the logged line; the entity's own
    // name carries the suffix and does not show there.
    item.itemName = std::make_shared<const game::ItemData>(game::ItemData{"Milk", "Milk", 5, "Milk"});
    EXPECT_FALSE(item.isScanned);
    item.MarkAsScanned();
    item.MarkAsScanned();
    EXPECT_TRUE(item.isScanned);
    size_t lines = 0;
    // Counts the matching lines, since a plain search could not tell one line from two. A second
    // scan leaves the flag true but has to log again.
    for (const auto& e : log.Sink().Entries()) lines += e.text == "Milk barkoddan geçti.";
    EXPECT_EQ(lines, 2u);
}

TEST(FloorItemComponent, MarkAsScannedWithoutRecordOnlySetsTheFlag) {
    engine::LogCapture log;
    engine::World world;
    auto& item = world.Create("Thing").Add<game::ItemComponent>();
    item.MarkAsScanned();
    EXPECT_TRUE(item.isScanned);
    // Searches for a word from the middle of the scan message, so a line with an empty product
    // name would fail here too.
    EXPECT_FALSE(log.Contains("barkoddan"));
}

TEST(FloorItemComponent, TakenFromTheDestructionUntilTheObjectIsGone) {
    engine::World world;
    auto& product = world.Create("Milk(Clone)");
    auto& item = product.Add<game::ItemComponent>();
    // A child without an ItemComponent of its own. The static Taken has to find the product's item
    // from it, as a part of a product goes down with the whole.
    auto& part = world.Create("Label", &product);
    EXPECT_FALSE(item.Taken());
    world.Destroy(&product);
    // No frame runs after Destroy, so the item has to count as taken while the object still exists
    // and its reference can still be used.
    EXPECT_TRUE(item.Taken());
    EXPECT_TRUE(game::ItemComponent::Taken(part));  // the whole object goes
}

// ---------------------------------------------------------------- the catalogue file

class FloorCatalogueFile : public ::testing::Test {
protected:
    // The process id keeps test programs running side by side out of each other's folder. Tests
    // within one process share the path, which works because TearDown removes it before the next
    // SetUp.
    fs::path dir = fs::temp_directory_path() / ("floor-catalogue-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path Write(const std::string& text) {
        fs::path file = dir / "products.json";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a caller reads it. A later Write in the same test replaces the text.
        std::ofstream(file) << text;
        return file;
    }
};

TEST_F(FloorCatalogueFile, ReadsRecordsInFileOrder) {
    auto read = game::ReadCatalogue(Write(R"j([
        {"itemName": "Milk", "spriteName": "Milk", "price": 5, "prefab": "Milk"},
        {"itemName": "Bread", "spriteName": "Bread", "price": 6, "prefab": "Bread"}])j"));
    ASSERT_TRUE(read) << read.error();
    // Stops the test on a wrong size, because the lines below index entries 0 and 1 without a
    // check.
    ASSERT_EQ(read.value().size(), 2u);
    EXPECT_EQ(read.value()[0]->itemName, "Milk");
    EXPECT_EQ(read.value()[1]->price, 6);
    EXPECT_EQ(read.value()[1]->prefab, "Bread");
}

struct BadCase {
    const char* what;
    const char* json;
    const char* fragment;  // expected in the error
};

// Entries are numbered from 0, so the second product of a pair is reported as entry 1. In the
// duplicate row the prefabs differ, "Milk" and "Milk2", so that the name is the only clash.
TEST_F(FloorCatalogueFile, ReportsEveryBrokenEntryByFileEntryAndField) {
    const BadCase cases[] = {
        {"missing price", R"j([{"itemName": "Milk", "spriteName": "Milk", "prefab": "Milk"}])j",
         "products.json: entry 0 (\"Milk\"): field 'price': missing"},
        {"price not a number",
         R"j([{"itemName": "Milk", "spriteName": "Milk", "price": "five", "prefab": "Milk"}])j",
         "field 'price': expected an integer"},
        {"negative price", R"j([{"itemName": "Milk", "spriteName": "Milk", "price": -1, "prefab": "Milk"}])j",
         "field 'price'"},
        {"empty template", R"j([{"itemName": "Milk", "spriteName": "Milk", "price": 5, "prefab": ""}])j",
         "field 'prefab': must not be empty"},
        {"template with the instance suffix",
         R"j([{"itemName": "Milk", "spriteName": "Milk", "price": 5, "prefab": "Milk(Clone)"}])j",
         "field 'prefab': 'Milk(Clone)' is not its own product name key"},
        {"template with a trailing space",
         R"j([{"itemName": "Milk", "spriteName": "Milk", "price": 5, "prefab": "Milk "}])j",
         "field 'prefab': 'Milk ' is not its own product name key"},
        {"two products of one name",
         R"j([{"itemName": "Milk", "spriteName": "Milk", "price": 5, "prefab": "Milk"},
             {"itemName": "Milk", "spriteName": "Milk", "price": 5, "prefab": "Milk2"}])j",
         "entry 1 (\"Milk\"): field 'itemName': duplicate"},
        {"a typo in a field name",
         R"j([{"itemName": "Milk", "spriteName": "Milk", "price": 5, "prefab": "Milk", "prise": 4}])j",
         "prise"},
        {"an empty catalogue", "[]", "products.json"},
        {"not JSON", "[{", "products.json: line 1"},
    };
    for (const auto& c : cases) {
        auto read = game::ReadCatalogue(Write(c.json));
        // Has to be an ASSERT, as the error text is only meaningful after a failed read. A row
        // that reads without an error therefore ends the test and the rows after it do not run.
        ASSERT_FALSE(read) << c.what;
        // Looks for a fragment, so a row can pin the full position, as the missing price does, or
        // just the field.
        EXPECT_NE(read.error().find(c.fragment), std::string::npos) << c.what << ": " << read.error();
    }
}

TEST_F(FloorCatalogueFile, MissingFileIsAnError) {
    // SetUp has made the folder and nothing was written to it, so the file is what is missing.
    auto read = game::ReadCatalogue(dir / "none.json");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("cannot open"), std::string::npos);
}

// ---------------------------------------------------------------- the shipped data

TEST(FloorShippedProducts, TwelveProductsNamedByTheirTemplatesWithSmallPrices) {
    auto read = game::ReadCatalogue(kContentData / "products.json");
    ASSERT_TRUE(read) << read.error();
    // Serves twice: as the sprite names allowed for each record and, at the end, as the exact set
    // of product names.
    const std::set<std::string> sprites{"Apple", "Banana", "Bread",  "Milk",      "Cheese", "Eggs",
                                        "Water", "Juice",  "Cereal", "Chocolate", "Tomato", "Carrot"};
    std::set<std::string> seen;
    for (const auto& item : read.value()) {
        EXPECT_EQ(item->prefab, item->itemName);
        EXPECT_EQ(item->itemName.find(' '), std::string::npos) << item->itemName;
        EXPECT_TRUE(sprites.count(item->spriteName)) << item->spriteName;
        EXPECT_GE(item->price, 3) << item->itemName;
        EXPECT_LE(item->price, 15) << item->itemName;
        seen.insert(item->itemName);
    }
    // A set drops repeats, so this compares names and not the number of records. Repeated names
    // are refused by ReadCatalogue itself.
    EXPECT_EQ(seen, sprites);
}

TEST(FloorShippedLocales, EveryProductHasItsNameInEnglishAndTurkish) {
    engine::World world;
    auto& locale = world.Use<engine::Localization>();
    std::string error;
    ASSERT_TRUE(locale.LoadFile(kContentData / "locales.json", error)) << error;
    ASSERT_EQ(locale.Locales().size(), 2u);
    // The order is checked as well as the codes, because a locale is also selected by its index in
    // this list.
    EXPECT_EQ(locale.Locales()[0].code, "en");
    EXPECT_EQ(locale.Locales()[0].name, "English");
    EXPECT_EQ(locale.Locales()[1].code, "tr");
    EXPECT_EQ(locale.Locales()[1].name, "Türkçe");

    // Read the file itself too: the lookup falls back to English, which would hide a missing Turkish text.
    std::ifstream in(kContentData / "locales.json");
    auto doc = nlohmann::json::parse(in);
    EXPECT_TRUE(doc["tables"]["TutorialTable"].is_object());
    auto read = game::ReadCatalogue(kContentData / "products.json");
    ASSERT_TRUE(read);
    for (const auto& item : read.value()) {
        for (const char* code : {"en", "tr"}) {
            // Indexing a JSON object with an absent key adds a null there instead of throwing, so
            // a missing text reaches the is_string check and is reported with its language and
            // product.
            auto& entry = doc["tables"]["ProductTable"][code][item->prefab];
            ASSERT_TRUE(entry.is_string()) << code << " " << item->prefab;
            EXPECT_FALSE(entry.get<std::string>().empty()) << code << " " << item->prefab;
        }
    }
    // Has to come before the lookups, which answer in the selected language. Both words differ
    // from their keys, so neither a key nor an English text could pass.
    ASSERT_TRUE(locale.SelectCode("tr"));
    EXPECT_EQ(locale.Get("ProductTable", "Milk"), "Süt");
    EXPECT_EQ(locale.Get("ProductTable", "Carrot"), "Havuç");
}

}  // namespace
