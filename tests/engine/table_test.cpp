// Reading authored JSON tables: typed fields and the errors a content author sees.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/table.hpp"

using namespace engine;
using Lines = std::vector<std::string>;

namespace {

// The defaults of weight and kind are neither zero nor empty, so a test can tell a default that
// was kept from a field that was cleared.
struct Product {
    std::string name;
    int price = 0;
    float weight = 1.5f;
    bool fragile = false;
    std::string kind = "food";
    std::vector<std::string> tags;
};

// The order of these calls is the order in which the errors of one entry appear. A field not asked
// for here is reported as unknown, so a new column in the data needs a line here too. The results
// are not checked, because the entry records its own errors.
void ReadProduct(TableEntry& e, Product& p) {
    // Unique on a string field compares it with the same field of the other entries. On a list, as
    // for tags below, it compares the elements within that one list.
    e.Required("itemName", p.name, FieldRules().NonEmpty().Unique());
    e.Required("price", p.price, FieldRules().Range(0, 1000));
    e.Optional("weight", p.weight, FieldRules().Min(0));
    e.Optional("fragile", p.fragile);
    e.Optional("kind", p.kind, FieldRules().OneOf({"food", "drink"}));
    e.Optional("tags", p.tags, FieldRules().NonEmpty().Unique());
}

// The errors of reading `text` as a product list named products.json.
Lines ProductErrors(const std::string& text) {
    auto document = ParseJsonText(text, "products.json");
    // Text that does not parse gives a single line, in the same form as field errors, so callers
    // compare both alike.
    if (!document) return {document.error()};
    // NameField picks the field whose value is quoted after the entry number, as in entry 0
    // ("Apple").
    TableReader reader("products.json", document.value(), ListOptions().NameField("itemName"));
    reader.Entries([](TableEntry& e) {
        Product p;
        ReadProduct(e, p);
    });
    return reader.Errors();
}

// Owns a directory for the length of one test. The name depends only on the process id, so test
// processes running side by side stay apart, but two objects alive at once in one process would
// share the directory and the first to go would delete it for both.
class TempDir {
public:
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("table_test_" + std::to_string(::getpid()));
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path is returned. Binary mode keeps the byte count exact, which the size limit tests
    // need. A file of the same name is replaced.
    std::filesystem::path Write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return path / name;
    }
};

}  // namespace

// ---------------------------------------------------------------- reading

TEST(TableFile, ReadsACatalogueWithDefaultsForOptionalFields) {
    TempDir dir;
    auto file = dir.Write("products.json", R"([
        {"itemName": "Apple", "price": 3, "tags": ["fruit", "red"]},
        {"itemName": "Milk", "price": 10.0, "weight": 1, "fragile": true, "kind": "drink", "tags": null}
    ])");
    auto products = ReadTableFile<Product>(file, ReadProduct, ListOptions().NameField("itemName"));
    // Stops the test here on failure, since the lines below read the value.
    ASSERT_TRUE(products) << products.error();
    const auto& rows = products.value();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Apple");
    EXPECT_EQ(rows[0].price, 3);
    // Apple gives no weight, so the default of Product remains. Milk writes 1 without a decimal
    // point, and that is accepted for a float.
    EXPECT_EQ(rows[0].weight, 1.5f);
    EXPECT_FALSE(rows[0].fragile);
    EXPECT_EQ(rows[0].kind, "food");
    EXPECT_EQ(rows[0].tags, (Lines{"fruit", "red"}));
    EXPECT_EQ(rows[1].price, 10);  // a whole number written as 10.0
    EXPECT_EQ(rows[1].weight, 1.0f);
    EXPECT_TRUE(rows[1].fragile);
    EXPECT_EQ(rows[1].kind, "drink");
    EXPECT_TRUE(rows[1].tags.empty());  // null keeps the default
}

TEST(TableFile, FailureListsEveryProblemOfTheFile) {
    TempDir dir;
    // The entries hold a wrong type, a misspelt optional field and two faults at once. Reading
    // goes on after each of them, so the author sees four problems in one pass.
    auto file = dir.Write("products.json", R"([
        {"itemName": "Apple", "price": "ten"},
        {"itemName": "Pear", "price": 2, "prise": 2},
        {"itemName": "Apple", "price": -1}
    ])");
    auto products = ReadTableFile<Product>(file, ReadProduct, ListOptions().NameField("itemName"));
    // One bad entry fails the whole file: no partial list of products comes back.
    ASSERT_FALSE(products);
    // Lines are joined by newlines with none at the end. The duplicate is reported on the later
    // entry and points back to the first, whose own name is still recorded although its price was
    // wrong.
    EXPECT_EQ(products.error(),
              "products.json: entry 0 (\"Apple\"): field 'price': expected an integer, found \"ten\"\n"
              "products.json: entry 1 (\"Pear\"): field 'prise': unknown field\n"
              "products.json: entry 2 (\"Apple\"): field 'itemName': duplicate \"Apple\", first in entry 0\n"
              "products.json: entry 2 (\"Apple\"): field 'price': -1 is below the minimum 0");
}

TEST(TableFile, FieldErrors) {
    struct Case {
        const char* entry;
        const char* error;  // after "products.json: entry 0..."
    };
    // Each entry has exactly one mistake, because the whole error list is compared with one line.
    // 3000000000 is a whole number but above 2147483647, and 1e300 fits a double but not a float.
    // A name of 7 is not a string, so that message quotes no name, while an empty name is quoted
    // as "". Null counts as a wrong type for a required field, unlike an optional one.
    const Case cases[] = {
        // types
        {R"({"itemName": "A", "price": "ten"})",
         R"( ("A"): field 'price': expected an integer, found "ten")"},
        {R"({"itemName": "A", "price": 2.5})", R"( ("A"): field 'price': expected an integer, found 2.5)"},
        {R"({"itemName": "A", "price": 3000000000})",
         R"( ("A"): field 'price': expected an integer from -2147483648 to 2147483647, found 3000000000)"},
        {R"({"itemName": "A", "price": 1, "fragile": "yes"})",
         R"( ("A"): field 'fragile': expected true or false, found "yes")"},
        {R"({"itemName": "A", "price": 1, "weight": {}})",
         R"( ("A"): field 'weight': expected a number, found an object)"},
        {R"({"itemName": "A", "price": 1, "weight": 1e300})",
         R"( ("A"): field 'weight': number out of range, found 1e+300)"},
        {R"({"itemName": 7, "price": 1})", R"(: field 'itemName': expected a string, found 7)"},
        {R"({"itemName": "A", "price": 1, "tags": "fruit"})",
         R"( ("A"): field 'tags': expected a list, found "fruit")"},
        {R"({"itemName": "A", "price": 1, "tags": ["x", 2]})",
         R"( ("A"): field 'tags[1]': expected a string, found 2)"},
        // required
        {R"({"itemName": "A"})", R"( ("A"): field 'price': missing (required))"},
        {R"({"itemName": "A", "price": null})", R"( ("A"): field 'price': expected an integer, found null)"},
        // checks
        {R"({"itemName": "A", "price": 1001})", R"( ("A"): field 'price': 1001 is above the maximum 1000)"},
        {R"({"itemName": "A", "price": 1, "weight": -0.5})",
         R"( ("A"): field 'weight': -0.5 is below the minimum 0)"},
        {R"({"itemName": "", "price": 1})", R"( (""): field 'itemName': must not be empty)"},
        {R"({"itemName": "A", "price": 1, "kind": "toy"})",
         R"( ("A"): field 'kind': expected one of "food", "drink", found "toy")"},
        {R"({"itemName": "A", "price": 1, "tags": []})", R"( ("A"): field 'tags': must not be empty)"},
        {R"({"itemName": "A", "price": 1, "tags": ["x", "y", "x"]})",
         R"( ("A"): field 'tags[2]': duplicate "x", first at [0])"},
        // shape
        {R"({"itemName": "A", "price": 1, "colour": "red"})", R"( ("A"): field 'colour': unknown field)"},
        {R"(["A", 1])", R"(: expected an object, found a list)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The entry is wrapped in a list of one, so its number is 0 in each expected message.
        EXPECT_EQ(ProductErrors(std::string("[") + c.entry + "]"),
                  Lines{std::string("products.json: entry 0") + c.error});
    }
}

TEST(TableFile, MalformedFieldLeavesTheValueAlone) {
    auto document = ParseJsonText(R"({"price": 5000, "weight": "heavy", "tags": ["a", 2, "b"]})", "one.json");
    ASSERT_TRUE(document);
    // Record reads the document as one object, so the messages have no entry number between the
    // file name and the field.
    TableReader reader("one.json", document.value());
    Product p;
    // Values that differ from both the defaults and the document, so an unwanted write or reset
    // would show.
    p.price = 7;
    p.tags = {"kept"};
    reader.Record([&](TableEntry& e) {
        EXPECT_TRUE(e.Ok());
        // 5000 has the right type and fails only the maximum, yet it must not reach the variable:
        // the rules are applied before the value is stored.
        EXPECT_FALSE(e.Required("price", p.price, FieldRules().Max(1000)));
        EXPECT_FALSE(e.Optional("weight", p.weight));
        EXPECT_FALSE(e.Optional("tags", p.tags));
        // Ok turns false once a field has failed, so reading code can ask it before using the
        // values together.
        EXPECT_FALSE(e.Ok());
    });
    EXPECT_EQ(p.price, 7);
    EXPECT_EQ(p.weight, 1.5f);
    EXPECT_EQ(p.tags, Lines{"kept"});  // not half a list
    EXPECT_EQ(reader.Errors(), (Lines{"one.json: field 'price': 5000 is above the maximum 1000",
                                      "one.json: field 'weight': expected a number, found \"heavy\"",
                                      "one.json: field 'tags[1]': expected a string, found 2"}));
}

TEST(TableFile, DocumentOfTheWrongShape) {
    auto document = ParseJsonText(R"({"itemName": "Apple"})", "products.json");
    ASSERT_TRUE(document);
    TableReader list("products.json", document.value());
    // The callback fails the test if it is called: with an object at the top the reader must
    // report the shape and visit nothing.
    list.Entries([](TableEntry&) { FAIL() << "no entries in an object"; });
    EXPECT_EQ(list.Errors(), Lines{"products.json: expected a list of entries, found an object"});

    auto empty = ParseJsonText("[]", "products.json");
    // An empty list has the right shape, and it is an error here because NonEmpty asks for at
    // least one entry.
    TableReader none("products.json", empty.value(), ListOptions().NonEmpty());
    none.Entries([](TableEntry&) {});
    EXPECT_EQ(none.Errors(), Lines{"products.json: expected at least one entry"});
}

TEST(TableFile, NestedObjectsAndListsNameTheirPath) {
    auto document = ParseJsonText(R"({
        "version": 2,
        "levels": [
            {"id": "L1", "spawns": [{"id": "a", "delay": 1}, {"id": "a", "delay": "soon"}], "note": "x"},
            {"id": "L2", "spawns": [{"id": "a", "delay": 0}], "limits": {"time": 60, "speed": 3}}
        ]
    })",
                                  "levels.json");
    ASSERT_TRUE(document);
    TableReader reader("levels.json", document.value());
    // Counted outside the callbacks to show that reading goes on after an error. The total of 3
    // includes the spawn with two faults.
    int version = 0, spawns = 0;
    reader.Record([&](TableEntry& root) {
        root.Required("version", version);
        root.List(
            "levels",
            [&](TableEntry& level) {
                std::string id;
                level.Required("id", id, FieldRules().Unique());
                // Marks the field as known without reading it, so "note" in L1 is not reported as
                // unknown. L2 has no such field, and that is no error either.
                level.Ignore("note");
                // The set of ids seen starts afresh for each level: the second "a" in L1 is a
                // duplicate, the one in L2 is not. No name field is given for this list, so its
                // messages show the entry number alone.
                level.List("spawns", [&](TableEntry& spawn) {
                    std::string spawnId;
                    float delay = 0;
                    spawn.Required("id", spawnId, FieldRules().Unique());  // unique within its level
                    spawn.Required("delay", delay);
                    ++spawns;
                });
                // The false makes the object optional, so L1 may leave it out. Inside it the same
                // rule holds as outside: "speed" is not asked for and is therefore unknown.
                level.Object(
                    "limits",
                    [](TableEntry& limits) {
                        int time = 0;
                        limits.Required("time", time);
                    },
                    false);
            },
            ListOptions().NameField("id"));
    });
    EXPECT_EQ(version, 2);
    EXPECT_EQ(spawns, 3);
    EXPECT_EQ(
        reader.Errors(),
        (Lines{
            "levels.json: field 'levels': entry 0 (\"L1\"): field 'spawns': entry 1: field 'id': "
            "duplicate \"a\", first in entry 0",
            "levels.json: field 'levels': entry 0 (\"L1\"): field 'spawns': entry 1: field 'delay': "
            "expected a number, found \"soon\"",
            "levels.json: field 'levels': entry 1 (\"L2\"): field 'limits': field 'speed': unknown field"}));
}

TEST(TableFile, ReadingCodeMayReportItsOwnProblemsAndAThrowIsContained) {
    auto document = ParseJsonText(R"([{"min": 5, "max": 2}, {"min": 1, "max": 2}])", "ranges.json");
    ASSERT_TRUE(document);
    TableReader reader("ranges.json", document.value());
    reader.Entries([](TableEntry& e) {
        int lo = 0, hi = 0;
        e.Required("min", lo);
        e.Required("max", hi);
        // A check across two fields that single rules cannot express. It is reported under the
        // field named here: 5 against 2 gives the error for entry 0, while 1 against 2 passes.
        if (lo > hi) e.FieldError("min", "is above 'max'");
        // The exception does not leave Entries. Its text becomes an error of the entry being read,
        // and the error already found in entry 0 is kept.
        if (e.Index() == 1) throw std::runtime_error("loader bug");
    });
    EXPECT_EQ(reader.Errors(), (Lines{"ranges.json: entry 0: field 'min': is above 'max'",
                                      "ranges.json: entry 1: loader bug"}));
}

// ---------------------------------------------------------------- malformed JSON

TEST(JsonFile, MalformedTextGivesLineAndColumn) {
    struct Case {
        std::string text;
        std::string position;
    };
    // Lines and columns count from 1 and point at the character that cannot be accepted. In the
    // third text the x is character 17 but byte 18, because Ç takes two bytes. In the last one the
    // raw tab inside the string is character 11, and JSON does not allow it there.
    const Case cases[] = {
        {"[1,]", "line 1, column 4"},
        {"[\n  {\"a\": 1},\n  {\"a\": 2,}\n]", "line 3, column 11"},
        {"{\"name\": \"Çay\", x}", "line 1, column 17"},  // Ç is one character
        {"[1, 2", "line 1, column 6"},                    // just past the end
        {"", "line 1, column 1"},
        {"{\"a\": \"tab\there\"}", "line 1, column 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = ParseJsonText(c.text, "data.json");
        ASSERT_FALSE(result);
        const std::string prefix = "data.json: " + c.position + ": ";
        // Only the position is compared exactly. The wording after it is left open, but it must be
        // more than five characters long and free of the JSON library's own exception tag.
        EXPECT_EQ(result.error().substr(0, prefix.size()), prefix) << result.error();
        EXPECT_GT(result.error().size(), prefix.size() + 5) << "no description";
        EXPECT_EQ(result.error().find("json.exception"), std::string::npos) << result.error();
    }
}

TEST(JsonFile, FileErrors) {
    TempDir dir;
    auto missing = ReadJsonFile(dir.path / "none.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (dir.path / "none.json").string() + ": cannot open");
    // A directory exists but is no file to read, and it must give the same message as a missing
    // one.
    auto directory = ReadJsonFile(dir.path);
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error(), dir.path.string() + ": cannot open");

    auto broken = dir.Write("broken.json", "{\n  \"a\": tru\n}");
    auto result = ReadJsonFile(broken);
    ASSERT_FALSE(result);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The column is left open, as it depends on where the parser gives up on "tru".
    EXPECT_EQ(result.error().rfind(broken.string() + ": line 2, column ", 0), 0u) << result.error();

    // The hex escape ends at the brace because that is no hex digit; a letter from a to f in its
    // place would be taken into the escape. The mark must be skipped, since it is not part of the
    // JSON.
    auto good =
        ReadJsonFile(dir.Write("good.json", "\xEF\xBB\xBF{\"a\": [1, 2]}"));  // with a byte order mark
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(good.value()["a"][1], 2);
}

// Nothing past the limit is read; one byte over it refuses the file, naming it and the limit. The reader
// goes in 16 KiB steps, so sizes at a step's edge are in the table too.
TEST(JsonFile, AFileOverItsLimitIsRefusedNamingTheFileAndTheLimit) {
    // The size must be at least 2, for the two brackets; below that the count of spaces in the
    // loop would wrap round to a huge number.
    struct Case {
        size_t size;
        std::uintmax_t limit;
        bool read;
    };
    // The pairs around 16 and 16384 show that a file exactly as large as the limit is read and one
    // byte more is refused. 40000 bytes take more than two steps of 16384, and a limit of 0
    // refuses even the smallest file.
    const Case cases[] = {{16, 16, true},       {17, 16, false},
                          {16384, 16384, true}, {16385, 16384, false},
                          {40000, 65536, true}, {65537, 65536, false},
                          {2, 0, false},        {kMaxTableFileBytes, kMaxTableFileBytes, true}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        // Spaces after the brackets keep the text valid JSON at any length, so only the size can
        // make the read fail.
        auto file = dir.Write("table.json", "[]" + std::string(c.size - 2, ' '));
        auto read = ReadJsonFile(file, c.limit);
        EXPECT_EQ(bool(read), c.read) << read.error();
        if (!c.read) {
            EXPECT_EQ(read.error(), file.string() + ": larger than " + std::to_string(c.limit) + " bytes");
        }
    }
    // Content tables get the default limit.
    auto big = dir.Write("big.json", "[]" + std::string(kMaxTableFileBytes - 1, ' '));
    EXPECT_EQ(ReadJsonFile(big).error(), big.string() + ": larger than 4194304 bytes");
}
