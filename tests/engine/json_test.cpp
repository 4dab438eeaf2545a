/*
 * Checks that records declared with CS_RECORD turn into JSON text and back without losing or
 * inventing data. The small structs at the top give the field types under test, and Filled builds
 * a record with awkward values for both the writing and the round-trip tests. Writing goes through
 * json::ToText and must give exact text; reading goes through json::FromText, whose result holds
 * either a value or an error message. The reading tests compare those messages in detail, since
 * they name the path of the key that failed.
 */
#include "engine/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Vec3&) const = default;
};
CS_RECORD(Vec3, x, y, z)

struct Product {
    std::string name;
    int32_t price = 0;
    bool operator==(const Product&) const = default;
};
CS_RECORD(Product, name, price)

struct Everything {
    bool flag = false;
    // Several defaults here are deliberately not zero, so the reading tests can tell a field that
    // kept its default from one that was reset.
    int32_t count = 7;
    int64_t big = 0;
    float ratio = 0.5f;
    double precise = 0.0;
    std::string label = "default";
    Vec3 position{1.0f, 2.0f, 3.0f};
    std::vector<int32_t> numbers;
    std::vector<std::string> tags;
    std::vector<Product> products;
    std::vector<std::vector<float>> grid;
    // The elements of a vector<bool> are packed bits and cannot be handled through a bool
    // reference, so this field exercises a case the other lists do not.
    std::vector<bool> switches;
    // The comparison covers all members, so a new field joins the round-trip check by itself. It
    // still needs an entry in the CS_RECORD list and a value other than its default in Filled to
    // make that check mean something.
    bool operator==(const Everything&) const = default;
};
CS_RECORD(Everything, flag, count, big, ratio, precise, label, position, numbers, tags, products, grid,
          switches)

// Declared out of alphabetical order on purpose.
struct Ordered {
    int32_t zeta = 1;
    int32_t alpha = 2;
    int32_t middle = 3;
};
CS_RECORD(Ordered, zeta, alpha, middle)

struct Empty {};
CS_RECORD(Empty)

// A record whose middle fields come from a struct of their own, stored flat.
struct Priced {
    int32_t price = 0;
    json::Flat<Ordered> order;
};
CS_RECORD(Priced, price, order)

struct Shelf {
    std::string name;
    // A flat field inside a flat field: Shelf holds Priced, which in turn holds Ordered, and the
    // keys of all three end up in one object.
    json::Flat<Priced> priced;
    bool last = false;
};
CS_RECORD(Shelf, name, priced, last)

struct OneFloat {
    float v = 0.0f;
};
CS_RECORD(OneFloat, v)

struct OneDouble {
    double v = 0.0;
};
CS_RECORD(OneDouble, v)

struct OneText {
    std::string v;
};
CS_RECORD(OneText, v)

Everything Filled() {
    // The values are chosen to be hard to carry: both integer extremes, floats with no exact
    // decimal form, an empty list within a list, and a label mixing multibyte letters, quotes, a
    // backslash and control characters.
    Everything e;
    e.flag = true;
    e.count = std::numeric_limits<int32_t>::min();
    e.big = std::numeric_limits<int64_t>::max();
    e.ratio = 42.7f;
    e.precise = 0.1;
    e.label = "Caf\xC3\xA9 \xE2\x98\x95 \"q\" \\ \n\t\x01";
    e.position = {-0.5f, 1e-3f, 1e20f};
    e.numbers = {1, -2, 3};
    e.tags = {"a", "", "b,c"};
    e.products = {{"Milk", 120}, {"Bread", 250}};
    e.grid = {{0.1f, 10.0f}, {}, {std::numeric_limits<float>::max()}};
    e.switches = {true, false, true};
    return e;
}

// ---- writing ----

TEST(JsonWriteTest, CompactTextInDeclarationOrder) {
    EXPECT_EQ(json::ToText(Product{"Milk", 120}), R"({"name":"Milk","price":120})");
    EXPECT_EQ(json::ToText(Ordered{}), R"({"zeta":1,"alpha":2,"middle":3})");
    EXPECT_EQ(json::ToText(Empty{}), "{}");
    EXPECT_EQ(json::ToText(Filled()),
              R"({"flag":true,"count":-2147483648,"big":9223372036854775807,"ratio":42.7,"precise":0.1,)"
              R"("label":"Café ☕ \"q\" \\ \n\t\u0001","position":{"x":-0.5,"y":0.001,"z":1e+20},)"
              R"("numbers":[1,-2,3],"tags":["a","","b,c"],"products":[{"name":"Milk","price":120},)"
              R"({"name":"Bread","price":250}],"grid":[[0.1,10.0],[],[3.4028235e+38]],)"
              R"("switches":[true,false,true]})");
}

TEST(JsonWriteTest, FloatsWriteTheirShortestText) {
    struct Case {
        float value;
        const char* text;
    };
    // The style differs from the engine's plain ToText: whole floats keep a ".0" and exponents use
    // a small e, so 10 is "10.0" here but "10" there. The digits are the shortest that read back
    // to the same float.
    const Case cases[] = {
        {42.7f, "42.7"},
        {0.1f, "0.1"},
        {10.0f, "10.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1e-3f, "0.001"},
        {16777216.0f, "16777216.0"},
        {1e20f, "1e+20"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
    };
    for (const Case& c : cases) {
        const std::string text = json::ToText(OneFloat{c.value});
        EXPECT_EQ(text, std::string(R"({"v":)") + c.text + "}");
        const auto back = json::FromText<OneFloat>(text);
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back.value().v, c.value) << c.text;
        // The comparison above holds for 0.0 and -0.0 alike, so the sign has to be checked on its
        // own.
        EXPECT_EQ(std::signbit(back.value().v), std::signbit(c.value)) << c.text;
    }
}

TEST(JsonWriteTest, DoublesWriteTheirOwnShortestText) {
    EXPECT_EQ(json::ToText(OneDouble{0.1}), R"({"v":0.1})");
    EXPECT_EQ(json::ToText(OneDouble{1.0 / 3.0}), R"({"v":0.3333333333333333})");
    EXPECT_EQ(json::ToText(OneDouble{static_cast<double>(42.7f)}), R"({"v":42.70000076293945})");
    EXPECT_EQ(json::ToText(OneDouble{1e300}), R"({"v":1e+300})");
    EXPECT_EQ(json::ToText(OneDouble{-3.0}), R"({"v":-3.0})");
}

TEST(JsonWriteTest, NonFiniteNumbersWriteZero) {
    // JSON has no way to write NaN or infinity. Writing 0.0 keeps the document readable, at the
    // price that the original value does not come back.
    EXPECT_EQ(json::ToText(OneFloat{std::numeric_limits<float>::quiet_NaN()}), R"({"v":0.0})");
    EXPECT_EQ(json::ToText(OneFloat{-std::numeric_limits<float>::infinity()}), R"({"v":0.0})");
    EXPECT_EQ(json::ToText(OneDouble{std::numeric_limits<double>::infinity()}), R"({"v":0.0})");
}

TEST(JsonWriteTest, InvalidUtf8BecomesReplacementAndStillReadsBack) {
    // The literal is split because a hex escape in C++ takes in all hex digits after it: "\xFFb"
    // would be read as one escape. On output each rejected byte gets its own U+FFFD, so the three
    // bytes of the surrogate give three of them.
    const std::string text =
        json::ToText(OneText{"a\xFF"
                             "b\xED\xA0\x80"
                             "c"});  // stray byte, surrogate
    EXPECT_EQ(text,
              "{\"v\":\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
              "c\"}");
    const auto back = json::FromText<OneText>(text);
    ASSERT_TRUE(back.ok()) << back.error();
}

TEST(JsonFlatTest, FlatFieldsStandInTheirPlaceWithNoKeyOfTheirOwn) {
    Shelf shelf;
    shelf.name = "s";
    shelf.priced.price = 4;
    shelf.priced.order.alpha = 9;
    shelf.last = true;
    const std::string text = json::ToText(shelf);
    // The keys of the inner structs stand where their flat field was declared, between "name" and
    // "last". Neither "priced" nor "order" appears as a key.
    EXPECT_EQ(text, R"({"name":"s","price":4,"zeta":1,"alpha":9,"middle":3,"last":true})");

    auto back = json::FromText<Shelf>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value().priced.price, 4);
    EXPECT_EQ(back.value().priced.order.alpha, 9);
    EXPECT_TRUE(back.value().last);
    // A nested key is not a flat field's key.
    auto nested = json::FromText<Shelf>(R"({"priced":{"price":5},"order":{"zeta":6}})");
    // Here "priced" and "order" count as unknown keys and are skipped, so reading succeeds and
    // both fields keep their defaults, 0 and 1.
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested.value().priced.price, 0);
    EXPECT_EQ(nested.value().priced.order.zeta, 1);
}

TEST(JsonFlatTest, AFlatFieldsErrorNamesItsOwnKeyAndAPlainStructConverts) {
    auto bad = json::FromText<Shelf>(R"({"alpha":"x"})");
    ASSERT_FALSE(bad);
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    // The path begins with the key as it stands in the text, without the names of the flat fields
    // around it.
    EXPECT_EQ(bad.error().rfind("alpha: ", 0), 0u) << bad.error();

    Ordered plain;
    plain.middle = 8;
    Priced priced;
    // A plain struct can be assigned to the flat wrapper directly, so calling code need not name
    // json::Flat.
    priced.order = plain;
    EXPECT_EQ(json::ToText(priced), R"({"price":0,"zeta":1,"alpha":2,"middle":8})");
}

// ---- reading ----

TEST(JsonReadTest, RoundTripKeepsEveryFieldType) {
    const Everything original = Filled();
    const auto back = json::FromText<Everything>(json::ToText(original));
    ASSERT_TRUE(back.ok()) << back.error();
    // Comparing whole records covers nested structs and lists too, and shows that floats return
    // exactly and not just nearly.
    EXPECT_EQ(back.value(), original);
    EXPECT_TRUE(back.error().empty());
}

TEST(JsonReadTest, MissingNullAndUnknownKeysKeepDefaults) {
    const auto empty = json::FromText<Everything>("{}");
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ(empty.value(), Everything{});

    const auto mixed = json::FromText<Everything>(
        R"({"unknown":[1,{"deep":true}],"count":null,"label":null,"ratio":2,)"
        R"("position":{"x":9,"w":4},"numbers":[1,null,3],"products":[null,{"price":5}]})");
    // A null is treated like a missing key, not as an error. Within a list it still takes up a
    // place, filled with the element type's default: [1,null,3] gives 1, 0, 3, and a null product
    // becomes one with no name and price 0.
    ASSERT_TRUE(mixed.ok()) << mixed.error();
    const Everything& e = mixed.value();
    EXPECT_EQ(e.count, 7);
    EXPECT_EQ(e.label, "default");
    EXPECT_EQ(e.ratio, 2.0f);
    EXPECT_EQ(e.position, (Vec3{9.0f, 2.0f, 3.0f}));  // missing y and z keep the field's own default
    EXPECT_EQ(e.numbers, (std::vector<int32_t>{1, 0, 3}));
    EXPECT_EQ(e.products, (std::vector<Product>{{"", 0}, {"", 5}}));
}

TEST(JsonReadTest, NumbersAtTheEdgesOfTheirFieldsAreAccepted) {
    const auto e = json::FromText<Everything>(
        R"({"count":-2147483648,"big":-9223372036854775808,"ratio":3.4028235e38,"numbers":[2147483647,10.0,-0.0,1e3]})");
    ASSERT_TRUE(e.ok()) << e.error();
    EXPECT_EQ(e.value().count, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(e.value().big, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(e.value().ratio, std::numeric_limits<float>::max());
    // What counts for an integer field is the value and not the spelling: 10.0, -0.0 and 1e3 are
    // whole numbers in range and are accepted.
    EXPECT_EQ(e.value().numbers, (std::vector<int32_t>{2147483647, 10, 0, 1000}));
}

TEST(JsonReadTest, WrongTypesAndOverflowNameTheKeyPath) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Dots lead into nested records and brackets hold list positions counted from zero, so the
    // third product is "products[2]". The integer limits are tested just past the end:
    // 9223372036854775808 is 2^63, one more than int64 can hold. Problems with the document itself
    // are reported under "top level".
    const Case cases[] = {
        {R"({"count":"5"})", "count: expected int32, got string"},
        {R"({"count":1.5})", "count: fractional number for int32"},
        {R"({"count":3000000000})", "count: number out of range for int32"},
        {R"({"count":-2147483649})", "count: number out of range for int32"},
        {R"({"big":9223372036854775808})", "big: number out of range for int64"},
        {R"({"big":1e19})", "big: number out of range for int64"},
        {R"({"big":0.5})", "big: fractional number for int64"},
        {R"({"ratio":1e60})", "ratio: number out of range for float"},
        {R"({"ratio":-3.5e38})", "ratio: number out of range for float"},
        {R"({"ratio":"1"})", "ratio: expected float, got string"},
        {R"({"precise":true})", "precise: expected double, got bool"},
        {R"({"flag":1})", "flag: expected bool, got number"},
        {R"({"label":5})", "label: expected string, got number"},
        {R"({"numbers":{}})", "numbers: expected list, got object"},
        {R"({"position":[1,2,3]})", "position: expected object, got list"},
        {R"({"position":{"y":"up"}})", "position.y: expected float, got string"},
        {R"({"products":[{"name":"a","price":1},{"name":"b","price":2},{"name":"c","price":3000000000}]})",
         "products[2].price: number out of range for int32"},
        {R"({"products":[1]})", "products[0]: expected object, got number"},
        {R"({"grid":[[1],[2,"x"]]})", "grid[1][1]: expected float, got string"},
        {R"({"switches":[true,0]})", "switches[1]: expected bool, got number"},
        {"[1,2]", "top level: expected object, got list"},
        {"null", "top level: expected object, got null"},
        {R"("text")", "top level: expected object, got string"},
    };
    for (const Case& c : cases) {
        const auto result = json::FromText<Everything>(c.text);
        ASSERT_FALSE(result.ok()) << c.text;
        // The full message is compared, so changing its wording or the form of the path means
        // changing this table.
        EXPECT_EQ(result.error(), c.error) << c.text;
    }
}

TEST(JsonReadTest, MalformedTextFailsWithoutThrowing) {
    const char* cases[] = {
        "",
        "{",
        R"({"count":})",
        R"({"count":1,})",
        "{} {}",
        "{'count':1}",
        "{\"label\":\"\xFF\"}",  // not UTF-8
        R"({"precise":1e400})",  // too large for any double
    };
    for (const char* text : cases) {
        const auto result = json::FromText<Everything>(text);
        ASSERT_FALSE(result.ok()) << text;
        // Only the prefix is checked, leaving the details after it free. A number like 1e400 that
        // no double can hold counts as malformed text, whereas 1e60 in a float field is a range
        // error that names its key.
        EXPECT_TRUE(result.error().starts_with("malformed JSON: ")) << result.error();
    }
}

TEST(JsonReadTest, LimitsStopLongListsAndDeepNesting) {
    std::string list = R"({"numbers":[0)";
    // The text already holds one zero and the loop adds 100 more, making 101 elements, one past
    // the limit.
    for (int i = 1; i < 101; ++i) list += ",0";
    list += "]}";
    // The first number limits the elements of a list, the second the depth of nesting.
    const json::Limits small{100, 32};
    const auto tooLong = json::FromText<Everything>(list, small);
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error(), "numbers: list has 101 elements, more than the limit of 100");
    EXPECT_TRUE(json::FromText<Everything>(list).ok());  // the default limit is generous

    const auto nested =
        json::FromText<Everything>(R"({"products":[{"name":"a"}],"tags":["x","y"]})", json::Limits{1, 32});
    ASSERT_FALSE(nested.ok());
    // The limit applies to each list by itself: "products" has exactly one element and passes, so
    // the error names "tags".
    EXPECT_EQ(nested.error(), "tags: list has 2 elements, more than the limit of 1");

    // The outer object, the list and the list inside it make three levels. A limit of 3 therefore
    // passes and a limit of 2 fails on the same text.
    EXPECT_TRUE(json::FromText<Everything>(R"({"grid":[[1]]})", json::Limits{10, 3}).ok());
    const auto deep = json::FromText<Everything>(R"({"grid":[[1]]})", json::Limits{10, 2});
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "nesting deeper than 2 levels");
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(json::FromText<Everything>(R"({"label":"[[[[{{\"[["})", json::Limits{10, 1}).ok());

    // Far past any sane depth: refused before the parser sees it.
    const auto absurd = json::FromText<Everything>(std::string(1000000, '['));
    ASSERT_FALSE(absurd.ok());
    // The brackets are never closed, so the text is malformed as well. Getting the nesting message
    // instead shows that the depth is checked first, against a default limit of 32.
    EXPECT_EQ(absurd.error(), "nesting deeper than 32 levels");
}

TEST(JsonReadTest, ResultOfAFailureGivesFallbackOrStops) {
    EXPECT_EQ(json::FromText<Product>("oops").value_or(Product{"none", -1}), (Product{"none", -1}));
    // The fallback is used as a whole or not at all. This text reads successfully, so the missing
    // name takes the record's own default, not "none".
    EXPECT_EQ(json::FromText<Product>(R"({"price":3})").value_or(Product{"none", -1}), (Product{"", 3}));
    const auto failed = json::FromText<Product>("[]");
    // EXPECT_DEATH runs the call in a child process, so the test run itself survives. The expected
    // text is a regular expression, hence the escaped parentheses, and it includes the reading
    // error so that the cause shows up when the program stops.
    EXPECT_DEATH(failed.value(), "value\\(\\) of a failed result: top level: expected object, got list");
}

}  // namespace
}  // namespace engine
