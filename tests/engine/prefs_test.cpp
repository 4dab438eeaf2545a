/*
 * Runs the Prefs store against real SQLite files, with a fresh temporary folder for each fixture
 * test. Values are set in memory, Save hands the changes to a writer, and WaitDurable reports
 * whether they reached the disk. The outcome is then checked from outside the store that wrote it:
 * by a second store, by ReadStored, through a raw SQLite connection or by comparing file bytes.
 * Tables of cases drive the damaged, unusable and read-only files through shared test bodies.
 * Captured log entries show what the player would be told.
 */
#include "engine/prefs.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include "engine/log.hpp"
#include "engine/world.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Far above any commit here; a wait that runs out is a failure.
constexpr std::chrono::milliseconds kWait{10000};

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string and no
// error, so check the content where that difference matters.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier content. The stream closes on return, so the bytes can be read back
// straight away.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs fixed SQL on a database directly, to build files the store did not write.
void Sql(const fs::path& path, const char* sql) {
    // The error text is copied before SQLite's buffer is freed, and the connection is closed
    // before the result is checked, because a failing ASSERT returns at once and would leave the
    // file open.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// A save record of the size the game writes: JSON with quotes, non-ASCII text and a few odd bytes.
std::string LargeRecord() {
    // Builds the same text on each call, so a test can write it in one place and compare it in
    // another without passing it around.
    std::string record = "{\"items\":[";
    for (int i = 0; record.size() < 60000; ++i)
        record += "{\"name\":\"Caf\xC3\xA9 \\\"Cr\xC3\xA8me\\\" \xE6\x97\xA5\xE6\x9C\xAC\",\"n\":" +
                  std::to_string(i) + ",\"q\":\"it's\"},";
    // The length of 10 is given because the text begins with a NUL; without it the string would
    // end right there and nothing would be added.
    record += std::string("\0\xFF\x01 tail'\"", 10);
    return record + "]}";
}

// All fragments must occur in the same error entry. Fragments spread over several messages do not
// count, and lower log levels are ignored.
bool ErrorMentions(LogCapture& cap, std::initializer_list<std::string> fragments) {
    for (const LogEntry& entry : cap.Sink().Entries()) {
        if (entry.level != LogLevel::Error) continue;
        bool all = std::all_of(fragments.begin(), fragments.end(), [&](const std::string& fragment) {
            return entry.text.find(fragment) != std::string::npos;
        });
        if (all) return true;
    }
    return false;
}

size_t ErrorCount(LogCapture& cap) {
    // Held in a local so that begin and end come from the same container.
    auto entries = cap.Sink().Entries();
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const LogEntry& entry) {
        return entry.level == LogLevel::Error;
    }));
}

// Compares bit patterns, which keeps 0.0 and -0.0 apart although == calls them equal. Any two NaNs
// count as the same, since == would reject even identical ones.
bool SameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Compares in order, so both lists have to be sorted alike. The variant index is asserted before
// the values are read, because std::get throws when the stored type differs.
void ExpectSameEntries(const std::vector<PrefEntry>& actual, const std::vector<PrefEntry>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("key " + expected[i].key);
        EXPECT_EQ(actual[i].key, expected[i].key);
        EXPECT_EQ(actual[i].type, expected[i].type);
        ASSERT_EQ(actual[i].value.index(), expected[i].value.index());
        if (const float* real = std::get_if<float>(&expected[i].value))
            EXPECT_TRUE(SameFloat(std::get<float>(actual[i].value), *real));
        else
            EXPECT_TRUE(actual[i].value == expected[i].value);
    }
}

// A real database written by the store.
void WriteRealDatabase(const fs::path& db) {
    // The store is closed when this returns, so callers can read or damage the file at once. Later
    // tests rely on its content: two values, with TotalMoney at 120.
    auto prefs = Prefs::Open(db);
    prefs->SetInt("TotalMoney", 120);
    prefs->SetString("SaveData", LargeRecord());
    ASSERT_TRUE(prefs->Save());
}

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart, and the counter separates the tests
        // within one process.
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("prefs_test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        // Process ids are reused, so an earlier run may have left a folder of the same name
        // behind.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed clean-up cannot turn into a
        // test failure.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path Db() const { return dir_ / "prefs.db"; }

    // Moved-aside database files (companions excluded), oldest name first.
    std::vector<fs::path> MovedAside() const {
        // Companions of a moved file keep their suffix at the end of the new name. Without the
        // filter, one damaged database with a -wal beside it would count as two copies.
        std::vector<fs::path> found;
        for (const auto& item : fs::directory_iterator(dir_)) {
            std::string name = item.path().filename().string();
            bool companion = name.ends_with("-journal") || name.ends_with("-wal") || name.ends_with("-shm");
            if (name.starts_with("prefs.db.damaged-") && !companion) found.push_back(item.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir_;
};

// --- values on disk ---

TEST_F(PrefsTest, EveryKindOfValueSurvivesSaveAndReopen) {
    LogCapture cap;
    const fs::path file = dir_ / "user" / "data" / "prefs.db";  // folders do not exist yet
    std::vector<PrefEntry> before;
    {
        auto prefs = Prefs::Open(file);
        ASSERT_TRUE(prefs->IsPersistent());
        EXPECT_EQ(prefs->File(), file);
        // Both ends of the int range, so a stored value that loses its sign or its top bits shows
        // up.
        prefs->SetInt("IntMin", std::numeric_limits<int>::min());
        prefs->SetInt("IntMax", std::numeric_limits<int>::max());
        prefs->SetInt("Zero", 0);
        prefs->SetFloat("Music", 0.75f);
        prefs->SetFloat("NegativeZero", -0.0f);
        prefs->SetFloat("Tiny", std::numeric_limits<float>::denorm_min());
        prefs->SetFloat("Huge", std::numeric_limits<float>::max());
        prefs->SetFloat("Infinite", -std::numeric_limits<float>::infinity());
        prefs->SetFloat("NotANumber", std::numeric_limits<float>::quiet_NaN());
        prefs->SetString("SaveData", LargeRecord());
        prefs->SetString("Empty", "");
        // The row survives only if the key is treated as data; pasted into a statement, it would
        // end the string and run as SQL.
        prefs->SetString("it's'); DROP TABLE prefs; --", "key with SQL in it");
        prefs->SetString("M\xC3\xBCsic", "non-ASCII key");
        // Explicit lengths of 7 and 3 keep the NUL inside key and value. A store that passed plain
        // C strings would shorten them to "nul" and "a".
        prefs->SetString(std::string_view("nul\0key", 7), std::string_view("a\0b", 3));
        // Taken before the save, so the comparison covers the whole way to the disk and back,
        // including the order of the entries.
        before = prefs->Entries();
        ASSERT_TRUE(prefs->Save());
    }
    auto reopened = Prefs::Open(file);
    ASSERT_TRUE(reopened->IsPersistent());
    std::vector<PrefEntry> after = reopened->Entries();
    ExpectSameEntries(after, before);
    EXPECT_EQ(reopened->GetString("SaveData"), LargeRecord());
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end(),
                               [](const PrefEntry& a, const PrefEntry& b) { return a.key < b.key; }));
    EXPECT_EQ(ErrorCount(cap), 0u);
}

TEST_F(PrefsTest, ChangesAfterTheLastSaveAreLostOnReopen) {
    {
        auto prefs = Prefs::Open(Db());
        prefs->SetInt("TotalMoney", 10);
        prefs->SetString("Name", "kept");
        ASSERT_TRUE(prefs->Save());
        // Covers a replaced value, a deleted key and a new key. None is followed by Save, so
        // closing the store must not write them.
        prefs->SetInt("TotalMoney", 20);
        prefs->Delete("Name");
        prefs->SetFloat("Unsaved", 1.0f);
    }
    auto prefs = Prefs::Open(Db());
    EXPECT_EQ(prefs->GetInt("TotalMoney"), 10);
    EXPECT_EQ(prefs->GetString("Name"), "kept");
    EXPECT_FALSE(prefs->Has("Unsaved"));
}

TEST_F(PrefsTest, DeleteAndDeleteAllPersistAfterSave) {
    {
        auto prefs = Prefs::Open(Db());
        prefs->SetInt("A", 1);
        prefs->SetInt("B", 2);
        prefs->SetInt("C", 3);
        ASSERT_TRUE(prefs->Save());
        prefs->Delete("B");
        // Deleting a key that does not exist is allowed and must not make the next save fail.
        prefs->Delete("Missing");
        ASSERT_TRUE(prefs->Save());
    }
    {
        auto prefs = Prefs::Open(Db());
        EXPECT_TRUE(prefs->Has("A"));
        EXPECT_FALSE(prefs->Has("B"));
        EXPECT_TRUE(prefs->Has("C"));
        // This store loaded its keys from the file and set none itself, so DeleteAll has to remove
        // stored rows too, not merely the changes of this run.
        prefs->DeleteAll();
        ASSERT_TRUE(prefs->Save());
    }
    EXPECT_TRUE(Prefs::Open(Db())->Entries().empty());
}

// Equal as floats but not the same value: a change detector comparing with == would skip the save.
TEST_F(PrefsTest, ReplacingZeroWithNegativeZeroIsSaved) {
    {
        auto prefs = Prefs::Open(Db());
        prefs->SetFloat("Offset", 0.0f);
        ASSERT_TRUE(prefs->Save());
        prefs->SetFloat("Offset", -0.0f);
        ASSERT_TRUE(prefs->Save());
    }
    // The fallback of 1.0 has a clear sign bit, so a missing key would fail the check just as a
    // positive zero would.
    EXPECT_TRUE(std::signbit(Prefs::Open(Db())->GetFloat("Offset", 1.0f)));
}

// --- types ---

TEST(PrefsTypes, ReadingWithAnotherTypeGivesTheFallback) {
    auto prefs = Prefs::InMemory();
    prefs->SetInt("Money", 5);
    prefs->SetFloat("Music", 0.5f);
    prefs->SetString("SaveData", "{}");

    EXPECT_EQ(prefs->GetInt("Money", 1), 5);
    // No conversion takes place: the int 5 is not read as 5.0, and the caller gets the fallback.
    EXPECT_EQ(prefs->GetFloat("Money", 2.5f), 2.5f);
    EXPECT_EQ(prefs->GetString("Money", "fallback"), "fallback");
    EXPECT_EQ(prefs->GetInt("Music", 7), 7);
    EXPECT_EQ(prefs->GetString("Music", "fallback"), "fallback");
    EXPECT_EQ(prefs->GetInt("SaveData", 9), 9);
    EXPECT_EQ(prefs->GetFloat("SaveData", 9.5f), 9.5f);

    EXPECT_EQ(prefs->Type("Money"), PrefType::Int);
    EXPECT_EQ(prefs->Type("Music"), PrefType::Float);
    EXPECT_EQ(prefs->Type("SaveData"), PrefType::String);
    EXPECT_EQ(prefs->Type("Missing"), PrefType::None);
    EXPECT_FALSE(prefs->Has("Missing"));
    EXPECT_EQ(prefs->GetInt("Missing", 3), 3);
    EXPECT_EQ(prefs->GetString("Missing"), "");
}

TEST(PrefsTypes, SetReplacesTheTypeOfTheKey) {
    auto prefs = Prefs::InMemory();
    prefs->SetInt("Music", 1);
    prefs->SetString("Music", "loud");
    EXPECT_EQ(prefs->Type("Music"), PrefType::String);
    // The key holds one value of one type. The earlier int is gone and not merely hidden, which
    // the single entry below confirms.
    EXPECT_EQ(prefs->GetInt("Music", -1), -1);
    EXPECT_EQ(prefs->GetString("Music"), "loud");
    ASSERT_EQ(prefs->Entries().size(), 1u);
}

// --- damaged files ---

struct DamageCase {
    // Becomes part of the generated test name, so it may contain only letters, digits and
    // underscores and must be unique within the table.
    const char* name;
    // Leaves a damaged database at the path.
    std::function<void(const fs::path&)> make;
};

class PrefsDamageTest : public PrefsTest, public ::testing::WithParamInterface<DamageCase> {};

void Truncate(const fs::path& path, size_t size) {
    std::string bytes = ReadBytes(path);
    // Makes sure that the cut really shortens the file; otherwise the case would go on to test an
    // intact database.
    ASSERT_GT(bytes.size(), size);
    WriteBytes(path, std::string_view(bytes).substr(0, size));
}

const DamageCase kDamageCases[] = {
    {"Garbage",
     [](const fs::path& db) {
         std::string junk;
         while (junk.size() < 5000) junk += "this is not a database\n";
         WriteBytes(db, junk);
     }},
    {"TruncatedToHalf",
     [](const fs::path& db) {
         WriteRealDatabase(db);
         // Keeps a valid header but loses half of the pages, so the damage shows only once the
         // content is read.
         Truncate(db, fs::file_size(db) / 2);
     }},
    {"TruncatedInsideTheHeader",
     [](const fs::path& db) {
         WriteRealDatabase(db);
         // A SQLite header is 100 bytes long, so 60 bytes end in the middle of it.
         Truncate(db, 60);
     }},
    {"OtherProgramsDatabase",
     [](const fs::path& db) { Sql(db, "CREATE TABLE scores (name TEXT, points INTEGER)"); }},
    {"NewerSchemaVersion",
     [](const fs::path& db) {
         WriteRealDatabase(db);
         // The file is intact, but its version is above the 1 that this store uses, and the store
         // must not guess at a layout it does not know.
         Sql(db, "PRAGMA user_version = 2");
     }},
    {"WrongColumns",
     [](const fs::path& db) {
         // The version number matches while the type column is missing, so checking the version
         // alone would accept the file.
         Sql(db, "CREATE TABLE prefs (key TEXT PRIMARY KEY, value TEXT); PRAGMA user_version = 1");
     }},
    {"UnknownTypeCode",
     [](const fs::path& db) {
         WriteRealDatabase(db);
         // Adds one row with a type code the store does not know to an otherwise good database.
         Sql(db, "INSERT INTO prefs (key, type, value) VALUES ('Odd', 9, 1)");
     }},
    {"IntOutOfRange",
     [](const fs::path& db) {
         WriteRealDatabase(db);
         // The largest 32-bit int is 2147483647, so this value does not fit, and it must not be
         // cut down to some other number without notice.
         Sql(db, "UPDATE prefs SET value = 5000000000 WHERE key = 'TotalMoney'");
     }},
};

TEST_P(PrefsDamageTest, FileIsMovedAsideAndAFreshStoreStarts) {
    GetParam().make(Db());
    // Read after the damage is done: the copy moved aside has to match these bytes exactly, so
    // nothing in it has been repaired or changed.
    const std::string original = ReadBytes(Db());
    LogCapture cap;
    {
        auto prefs = Prefs::Open(Db());
        ASSERT_TRUE(prefs->IsPersistent());
        // Even where a single row is bad and the others could still be read, the new store starts
        // empty and no partial set is loaded.
        EXPECT_TRUE(prefs->Entries().empty());

        std::vector<fs::path> aside = MovedAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadBytes(aside[0]), original);
        // One message names both the original path and the new one, so the player can find the old
        // file.
        EXPECT_TRUE(ErrorMentions(cap, {Db().string(), aside[0].string()}));

        prefs->SetInt("TotalMoney", 7);
        ASSERT_TRUE(prefs->Save());
    }
    auto reopened = Prefs::Open(Db());
    EXPECT_EQ(reopened->GetInt("TotalMoney"), 7);
    // Still one copy: the fresh file is a sound database, and opening it again moves nothing.
    EXPECT_EQ(MovedAside().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, PrefsDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsTest, TwoDamagedOpensKeepBothMovedAsideCopies) {
    WriteBytes(Db(),
               "first garbage, long enough to fill a header............................................!");
    // The returned store is dropped at once, which closes the fresh file before the second batch
    // of garbage replaces it.
    Prefs::Open(Db());
    WriteBytes(Db(),
               "second garbage, long enough to fill a header...........................................!");
    auto prefs = Prefs::Open(Db());
    EXPECT_TRUE(prefs->IsPersistent());

    std::vector<std::string> contents;
    // Six characters are enough to tell the copies apart, "first " with its space and "second".
    // Finding both shows that the second move did not overwrite the first.
    for (const fs::path& path : MovedAside()) contents.push_back(ReadBytes(path).substr(0, 6));
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first ", "second"}));
}

// Companions left beside a damaged file would be replayed into the fresh one if they stayed, and they may
// hold the newest data, so they move aside too.
TEST_F(PrefsTest, CompanionFilesMoveWithTheDamagedFile) {
    WriteBytes(Db(), std::string(4096, 'x'));
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        WriteBytes(dir_ / ("prefs.db" + std::string(suffix)), std::string("stale") + suffix);
    auto prefs = Prefs::Open(Db());
    ASSERT_TRUE(prefs->IsPersistent());
    std::vector<fs::path> aside = MovedAside();
    ASSERT_EQ(aside.size(), 1u);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        // Each companion keeps its suffix behind the new database name, so SQLite would still find
        // them together if the copy were opened.
        EXPECT_EQ(ReadBytes(aside[0].string() + suffix), std::string("stale") + suffix);
    }
    prefs->SetInt("TotalMoney", 5);
    ASSERT_TRUE(prefs->Save());
    ASSERT_TRUE(prefs->WaitDurable(kWait));
    // Reading the value through another store shows that no stale companion was applied to the new
    // file.
    EXPECT_EQ(Prefs::Open(Db())->GetInt("TotalMoney"), 5);
}

// A header that forbids writing still reads fine: the values move to a fresh file and nothing is lost.
TEST_F(PrefsTest, HeaderThatRefusesWritesIsMovedAsideAndItsValuesCarriedOver) {
    WriteRealDatabase(Db());
    std::string bytes = ReadBytes(Db());
    // SQLite treats a file whose write version is above 2 as read-only. The read version in the
    // next byte stays as it was, so the content can still be loaded.
    bytes[18] = 3;  // the file format's write version
    WriteBytes(Db(), bytes);
    LogCapture cap;
    {
        auto prefs = Prefs::Open(Db());
        ASSERT_TRUE(prefs->IsPersistent());
        EXPECT_EQ(prefs->GetInt("TotalMoney"), 120);
        EXPECT_EQ(prefs->GetString("SaveData"), LargeRecord());
        std::vector<fs::path> aside = MovedAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadBytes(aside[0]), bytes);
        EXPECT_TRUE(
            ErrorMentions(cap, {Db().string(), aside[0].string(), "with the 2 values it still held"}));
        // Carried over at once: a crash before the first save keeps them.
        auto stored = Prefs::ReadStored(Db());
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->size(), 2u);

        prefs->SetInt("TotalMoney", 121);
        ASSERT_TRUE(prefs->Save());
    }
    auto reopened = Prefs::Open(Db());
    EXPECT_EQ(reopened->GetInt("TotalMoney"), 121);
    EXPECT_EQ(reopened->GetString("SaveData"), LargeRecord());
    // A value of 1 marks the rollback-journal format. It shows that the file was newly created and
    // did not inherit the altered header.
    EXPECT_EQ(ReadBytes(Db())[18], 1);
}

// --- saving off the frame ---

// SQLite's file change counter (header bytes 24-27) counts commits in rollback-journal mode.
uint32_t Commits(const fs::path& path) {
    // The counter is stored with its highest byte first, so bytes 0, 0, 1, 2 give 1 * 256 + 2 =
    // 258. The cast to unsigned keeps bytes above 127 from being sign-extended. The file must hold
    // at least 24 bytes, or substr throws.
    std::string header = ReadBytes(path).substr(24, 4);
    uint32_t count = 0;
    for (char byte : header) count = count << 8 | static_cast<unsigned char>(byte);
    return count;
}

TEST_F(PrefsTest, SavesBatchedByTheHookBecomeOneCommitWhenItRuns) {
    auto prefs = Prefs::Open(Db());
    std::vector<std::function<void()>> scheduled;
    // The hook keeps the call for the test to run later, in the place where the world would run it
    // once a frame.
    prefs->SetBatching([&](std::function<void()> call) { scheduled.push_back(std::move(call)); });
    prefs->SetInt("A", 1);
    prefs->Save();
    prefs->SetInt("B", 2);
    prefs->Delete("A");
    prefs->Save();
    prefs->SetString("C", "three");
    prefs->Save();
    prefs->SetString("Unsaved", "after the last save");
    // Three saves ask the hook for just one call; the later ones join the batch that is already
    // waiting.
    ASSERT_EQ(scheduled.size(), 1u);
    const uint32_t before = Commits(Db());
    EXPECT_TRUE(Prefs::ReadStored(Db())->empty());  // nothing reaches the writer before the hook's call

    scheduled[0]();
    ASSERT_TRUE(prefs->WaitDurable(kWait));
    EXPECT_EQ(Commits(Db()), before + 1);
    auto stored = Prefs::ReadStored(Db());
    ASSERT_TRUE(stored.has_value());
    std::vector<std::string> keys;
    for (const PrefEntry& entry : *stored) keys.push_back(entry.key);
    // A was set and then deleted within the batch, so it never shows up. "Unsaved" is missing
    // because the hand-over covers values as of the last Save, even though the call ran after it
    // was set.
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "C"}));

    prefs->Save();
    ASSERT_EQ(scheduled.size(), 2u);  // a new frame, a new hand-over
}

// A Save writes the keys it changed, not the whole table: untouched rows keep their row ids.
TEST_F(PrefsTest, SaveTouchesOnlyTheChangedRows) {
    // Reads through its own connection, so it sees committed rows only. That is why each use comes
    // after a successful WaitDurable.
    auto rowIds = [&] {
        std::map<std::string, sqlite3_int64> ids;
        sqlite3* db = nullptr;
        sqlite3_open(Db().c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT key, rowid FROM prefs", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ids[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = sqlite3_column_int64(stmt, 1);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return ids;
    };
    auto prefs = Prefs::Open(Db());
    for (int i = 0; i < 20; ++i) prefs->SetInt("Key" + std::to_string(i), i);
    prefs->Save();
    ASSERT_TRUE(prefs->WaitDurable(kWait));
    auto before = rowIds();

    prefs->SetInt("Key3", 300);
    prefs->Delete("Key4");
    prefs->Save();
    ASSERT_TRUE(prefs->WaitDurable(kWait));
    auto after = rowIds();
    // Twenty keys less the deleted one.
    EXPECT_EQ(after.size(), 19u);
    EXPECT_FALSE(after.contains("Key4"));
    for (const auto& [key, id] : after)
        if (key != "Key3") {
            EXPECT_EQ(id, before[key]) << key;
        }
    EXPECT_EQ(Prefs::Open(Db())->GetInt("Key3"), 300);
}

TEST_F(PrefsTest, DeleteAllThenSetsInOneSaveLeaveOnlyTheNewKeys) {
    auto prefs = Prefs::Open(Db());
    prefs->SetInt("Old", 1);
    prefs->SetInt("Kept", 1);
    prefs->Save();
    // Within one save the clearing has to come before the sets. The other way round, the new
    // values of "Kept" and "New" would be wiped as well.
    prefs->DeleteAll();
    prefs->SetInt("Kept", 2);
    prefs->SetInt("New", 3);
    prefs->Save();
    ASSERT_TRUE(prefs->WaitDurable(kWait));
    auto reopened = Prefs::Open(Db());
    ExpectSameEntries(reopened->Entries(), {{"Kept", PrefType::Int, 2}, {"New", PrefType::Int, 3}});
}

// --- locks, unusable places ---

// Holds a write lock on the database from a second connection, as another process would.
class ForeignLock {
public:
    explicit ForeignLock(const fs::path& path) {
        sqlite3_open(path.c_str(), &db_);
        // An exclusive transaction keeps other connections from reading as well as writing in
        // rollback-journal mode. It can fail, so tests check Locked() before relying on it.
        locked_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ForeignLock() { Release(); }
    bool Locked() const { return locked_; }
    // May be called more than once: after the first call the handle is null, which skips the
    // rollback, and closing a null handle does nothing in SQLite. The destructor relies on this
    // after an early release.
    void Release() {
        if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

TEST_F(PrefsTest, FailedCommitKeepsTheKeysPendingAndTheNextSaveWritesThem) {
    auto prefs = Prefs::Open(Db());
    prefs->SetInt("TotalMoney", 1);
    prefs->SetString("Name", "first");
    ASSERT_TRUE(prefs->Save());
    ASSERT_TRUE(prefs->WaitDurable(kWait));

    prefs->SetInt("TotalMoney", 2);
    prefs->SetString("SaveData", LargeRecord());
    {
        LogCapture cap;
        ForeignLock lock(Db());
        ASSERT_TRUE(lock.Locked());
        EXPECT_TRUE(prefs->Save());  // handed over; the writer finds the lock
        EXPECT_FALSE(prefs->WaitDurable(kWait));
        EXPECT_TRUE(ErrorMentions(cap, {Db().string(), "the next save tries again"}));
        EXPECT_EQ(prefs->GetInt("TotalMoney"), 2);
        // The generation last handed over has moved ahead of the one known to be on disk, and the
        // gap tells a caller that a save is still outstanding.
        EXPECT_LT(prefs->DurableGeneration(), prefs->SavedGeneration());
    }
    // The lock ended with the block above. The file holds the earlier TotalMoney and Name and no
    // trace of SaveData, so the failed commit left no partial result.
    EXPECT_EQ(Prefs::ReadStored(Db())->size(), 2u);  // the previous set, whole
    EXPECT_EQ(Prefs::Open(Db())->GetInt("TotalMoney"), 1);

    // Newer changes go over the failed ones; an unchanged key is retried all the same.
    prefs->SetInt("TotalMoney", 3);
    prefs->Delete("Name");
    // The result speaks for the commit before this one. It is false although the changes are
    // accepted and, as the next line shows, written.
    EXPECT_FALSE(prefs->Save());  // the last commit failed
    ASSERT_TRUE(prefs->WaitDurable(kWait));
    EXPECT_EQ(prefs->DurableGeneration(), prefs->SavedGeneration());
    auto reopened = Prefs::Open(Db());
    EXPECT_EQ(reopened->GetInt("TotalMoney"), 3);
    // SaveData was not set again after the failed commit, so it is here only because its pending
    // state outlived the failure.
    EXPECT_EQ(reopened->GetString("SaveData"), LargeRecord());
    EXPECT_FALSE(reopened->Has("Name"));
}

TEST_F(PrefsTest, AFailedCommitIsRetriedBySaveAloneToo) {
    auto prefs = Prefs::Open(Db());
    prefs->SetInt("TotalMoney", 4);
    {
        LogCapture cap;
        ForeignLock lock(Db());
        prefs->Save();
        EXPECT_FALSE(prefs->WaitDurable(kWait));
    }
    // The lock is already gone at this point, so the false result comes from the earlier failure
    // and not from a new attempt.
    EXPECT_FALSE(prefs->WaitDurable(kWait));  // waiting alone does not retry
    // No value has changed since, yet this Save has work to do, because the failed keys still
    // count as unsaved.
    prefs->Save();
    ASSERT_TRUE(prefs->WaitDurable(kWait));
    EXPECT_EQ(Prefs::Open(Db())->GetInt("TotalMoney"), 4);
}

// The file is healthy, so it must not be moved aside nor written over by a run that could not read it.
TEST_F(PrefsTest, FileLockedLongerThanTheWaitIsLeftAloneForTheWholeRun) {
    {
        auto prefs = Prefs::Open(Db());
        prefs->SetInt("TotalMoney", 42);
        ASSERT_TRUE(prefs->Save());
    }
    LogCapture cap;
    // Held through a pointer so that the test can release the lock halfway, while the store under
    // test lives on.
    auto lock = std::make_unique<ForeignLock>(Db());
    ASSERT_TRUE(lock->Locked());
    auto prefs = Prefs::Open(Db(), std::chrono::milliseconds(200));
    EXPECT_FALSE(prefs->IsPersistent());
    EXPECT_TRUE(cap.Contains("is locked by another program; waiting up to 200 ms"));
    EXPECT_TRUE(ErrorMentions(cap, {Db().string(), "memory only"}));
    lock.reset();

    prefs->SetInt("TotalMoney", 1);
    // The file is free again by now, but this store never read it. Writing its own TotalMoney of 1
    // would destroy the 42, so it refuses until the next start.
    EXPECT_FALSE(prefs->Save());
    EXPECT_FALSE(prefs->WaitDurable(kWait));
    // Closing the store comes before the final checks, so a write made on destruction would be
    // caught too.
    prefs.reset();
    EXPECT_TRUE(MovedAside().empty());
    EXPECT_EQ(Prefs::Open(Db())->GetInt("TotalMoney"), 42);
}

// Another program holding the file for a while at start-up delays the start; nothing is lost.
TEST_F(PrefsTest, FileLockedForThreeSecondsAtStartUpIsWaitedFor) {
    {
        auto prefs = Prefs::Open(Db());
        prefs->SetInt("TotalMoney", 42);
        ASSERT_TRUE(prefs->Save());
    }
    LogCapture cap;
    ForeignLock lock(Db());
    ASSERT_TRUE(lock.Locked());
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        lock.Release();
    });
    // Uses the default wait, which has to be longer than the three seconds for which the lock is
    // held.
    auto prefs = Prefs::Open(Db());
    // Joined before the first ASSERT: an early return with a thread still joinable would end the
    // whole test program. It also means the lock object is not used by two threads at once.
    holder.join();
    ASSERT_TRUE(prefs->IsPersistent());
    EXPECT_EQ(prefs->GetInt("TotalMoney"), 42);
    EXPECT_TRUE(cap.Contains("is locked by another program"));
    EXPECT_TRUE(cap.Contains("was free after"));
    EXPECT_EQ(ErrorCount(cap), 0u);

    prefs->SetInt("TotalMoney", 43);
    ASSERT_TRUE(prefs->Save());
    ASSERT_TRUE(prefs->WaitDurable(kWait));
    EXPECT_EQ(Prefs::Open(Db())->GetInt("TotalMoney"), 43);
}

// The world hands one frame's saves over together, and quitting leaves them on disk.
TEST_F(PrefsTest, WorldCommitsAFramesSavesOnceAndQuitWaitsForThem) {
    World world(WorldConfig{.dataDir = dir_.string()});
    Prefs& prefs = world.Preferences();
    // Read after the world has opened its store, so commits made while creating the file are not
    // counted.
    const uint32_t before = Commits(Db());
    for (int i = 1; i <= 3; ++i) {
        prefs.SetInt("TotalMoney", i);
        prefs.Save();
    }
    // The end of the batch: the three saves above reach the writer together in this frame, with
    // the last value, 3.
    world.RunFrame(1.0f / 60);
    ASSERT_TRUE(prefs.WaitDurable(kWait));
    EXPECT_EQ(Commits(Db()), before + 1);
    EXPECT_EQ(Prefs::Open(Db())->GetInt("TotalMoney"), 3);

    // The pause save reaches the writer at once: the application may end without another frame.
    prefs.SetInt("TotalMoney", 4);
    prefs.Save();
    world.Pause(true);
    auto deadline = std::chrono::steady_clock::now() + kWait;
    // Compares the generations without calling WaitDurable, since that could push the save out
    // itself and hide a Pause that had not done so.
    while (prefs.DurableGeneration() != prefs.SavedGeneration() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // watching only: this hands nothing over
    EXPECT_EQ(prefs.DurableGeneration(), prefs.SavedGeneration());

    prefs.SetInt("TotalMoney", 5);
    prefs.Save();
    world.Quit();
    // Checked right after Quit with no wait in the test, so Quit itself has to have waited for the
    // writer.
    EXPECT_EQ(prefs.DurableGeneration(), prefs.SavedGeneration());
    EXPECT_EQ(Prefs::Open(Db())->GetInt("TotalMoney"), 5);
}

TEST_F(PrefsTest, QuitWaitIsBoundedAndSaysTheLastSaveMayBeLost) {
    auto prefs = Prefs::Open(Db());
    prefs->SetInt("TotalMoney", 9);
    LogCapture cap;
    // Declared after the store and therefore released before it, so the store does not meet the
    // lock when it is destroyed at the end of the test.
    ForeignLock lock(Db());
    ASSERT_TRUE(lock.Locked());
    prefs->Save();
    // The lock outlasts the 50 ms, so the call has to give up and return false, and the program
    // can still quit.
    EXPECT_FALSE(prefs->FinishWrites(std::chrono::milliseconds(50)));
    EXPECT_TRUE(cap.Contains("did not finish within 50 ms; the last save may be lost"));
}

struct UnusableCase {
    const char* name;
    // Prepares the directory and returns the database path that cannot be used.
    std::function<fs::path(const fs::path&)> make;
};

class PrefsUnusableTest : public PrefsTest, public ::testing::WithParamInterface<UnusableCase> {};

const UnusableCase kUnusableCases[] = {
    {"FolderIsAFile",
     [](const fs::path& dir) {
         // A plain file takes the place of a parent folder, so the folders leading to the database
         // cannot be created.
         WriteBytes(dir / "blocker", "a file where a folder should be");
         return dir / "blocker" / "save" / "prefs.db";
     }},
    {"DatabaseIsAFolder",
     [](const fs::path& dir) {
         // A folder with something in it stands where the database file belongs. It is an obstacle
         // and not a damaged database, so it must not be moved aside.
         fs::create_directories(dir / "prefs.db" / "inside");
         return dir / "prefs.db";
     }},
};

TEST_P(PrefsUnusableTest, StoreFallsBackToMemoryAndEachSaveTriesTheDiskAgain) {
    const fs::path file = GetParam().make(dir_);
    LogCapture cap;
    auto prefs = Prefs::Open(file);
    ASSERT_NE(prefs, nullptr);
    EXPECT_FALSE(prefs->IsPersistent());
    // The path is still reported although the store runs on memory, since later saves go on trying
    // that place.
    EXPECT_EQ(prefs->File(), file);
    EXPECT_TRUE(ErrorMentions(cap, {file.string()}));

    prefs->SetString("SaveData", "{}");
    EXPECT_EQ(prefs->GetString("SaveData"), "{}");
    // Errors already logged while opening are the starting point, so the loop counts only those
    // that the saves add.
    size_t errors = ErrorCount(cap);
    for (int save = 1; save <= 2; ++save) {
        EXPECT_FALSE(prefs->Save());
        // Waits for this save's attempt to finish; otherwise its error might not be in the log yet
        // when it is counted.
        EXPECT_FALSE(prefs->WaitDurable(kWait));
        EXPECT_EQ(ErrorCount(cap), errors + save);  // each save tried the disk again
    }
    EXPECT_TRUE(MovedAside().empty());
}

INSTANTIATE_TEST_SUITE_P(Places, PrefsUnusableTest, ::testing::ValuesIn(kUnusableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A store that could not read its file at start has no right to the values a file that appears later
// holds (another run saved them meanwhile): its saves leave such a file as it is and keep memory. A place
// that becomes usable with no values in it gets the whole set.
TEST_P(PrefsUnusableTest, AFileThatAppearsWithValuesTheRunNeverReadIsNeverWrittenOver) {
    for (bool withValues : {true, false}) {
        SCOPED_TRACE(withValues ? "a file with values appears" : "the place becomes usable");
        // Both passes share one test folder, so it is rebuilt to give the second pass the same
        // obstacle as the first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path file = GetParam().make(dir_);
        LogCapture cap;
        auto prefs = Prefs::Open(file);
        ASSERT_FALSE(prefs->IsPersistent());
        prefs->SetInt("TotalMoney", 7);

        // The obstacle goes before the first save.
        fs::remove_all(dir_);
        fs::create_directories(file.parent_path());
        if (withValues) WriteRealDatabase(file);
        const std::string before = withValues ? ReadBytes(file) : std::string();
        for (int save = 1; save <= 2; ++save) {
            prefs->SetString("Name", "save " + std::to_string(save));
            prefs->Save();
            // Saving succeeds only where the new place is empty. With a stranger's values in the
            // file, both attempts are refused.
            EXPECT_EQ(prefs->WaitDurable(kWait), !withValues);
        }
        // The run keeps its own 7 in memory in both passes and does not take over the 120 from the
        // file.
        EXPECT_EQ(prefs->GetInt("TotalMoney"), 7);
        EXPECT_EQ(ErrorMentions(cap, {file.string(), "values this run never read"}), withValues);
        EXPECT_EQ(prefs->IsPersistent(), !withValues);
        prefs.reset();

        auto stored = Prefs::ReadStored(file);
        ASSERT_TRUE(stored);
        std::map<std::string, PrefValue> values;
        for (const PrefEntry& entry : *stored) values.emplace(entry.key, entry.value);
        if (withValues) {
            EXPECT_TRUE(ReadBytes(file) == before) << "the file was written";
            EXPECT_EQ(std::get<int>(values.at("TotalMoney")), 120);
            EXPECT_FALSE(values.contains("Name"));
        } else {
            // Set before the place became usable and not changed since, so finding it shows that
            // the whole set was written and not just the latest change.
            EXPECT_EQ(std::get<int>(values.at("TotalMoney")), 7);
            EXPECT_EQ(std::get<std::string>(values.at("Name")), "save 2");
        }
    }
}

// Permissions do not stop root, so a root test process plays an ordinary user while the object lives.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() : switched_(::geteuid() == 0) {
        // Changes the effective user only. The real user stays root, which is what allows the
        // destructor to switch back. Without root there is nothing to switch, and the permissions
        // apply as they are.
        if (switched_ && ::seteuid(65534) != 0) ADD_FAILURE() << "cannot switch the effective user";
    }
    ~AsOrdinaryUser() {
        if (switched_ && ::seteuid(0) != 0) std::abort();  // later tests would run as the wrong user
    }

private:
    // Remembers whether there is a switch to undo, because the effective user is no longer 0 by
    // the time the destructor runs.
    bool switched_;
};

struct ReadOnlyCase {
    const char* name;
    // Takes the right to write away (`writable` false) or gives it back.
    std::function<void(const fs::path& file, bool writable)> set;
};

class PrefsReadOnlyTest : public PrefsTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

const ReadOnlyCase kReadOnlyCases[] = {
    {"File", [](const fs::path& file,
                bool writable) { fs::permissions(file, writable ? fs::perms(0644) : fs::perms(0444)); }},
    {"Folder",
     [](const fs::path& file, bool writable) {
         // The file itself stays writable here. SQLite still has to create its journal beside it,
         // so a folder that refuses new files blocks the commit.
         fs::permissions(file.parent_path(), writable ? fs::perms(0755) : fs::perms(0555));
     }},
};

TEST_P(PrefsReadOnlyTest, StoreRunsOnMemoryAndTheFirstSaveOnceWritableWritesTheWholeSet) {
    // Opens the folder to everyone, because the ordinary user has to create the "user" folder
    // inside one that root may own.
    fs::permissions(dir_, fs::perms(0777));
    // Switched before the database is written, so that this user owns the file and may change its
    // permissions later.
    AsOrdinaryUser user;
    const fs::path file = dir_ / "user" / "prefs.db";
    WriteRealDatabase(file);
    const std::string original = ReadBytes(file);
    GetParam().set(file, false);

    LogCapture cap;
    auto prefs = Prefs::Open(file);
    EXPECT_FALSE(prefs->IsPersistent());
    // Unlike an unreadable file, this one can be loaded. The store therefore knows the stored
    // values, which is what entitles it to write the whole set later.
    EXPECT_EQ(prefs->GetInt("TotalMoney"), 120);
    EXPECT_EQ(prefs->GetString("SaveData"), LargeRecord());
    EXPECT_TRUE(ErrorMentions(cap, {file.string(), "cannot be written", "each save tries the disk again"}));

    prefs->SetInt("TotalMoney", 130);
    EXPECT_FALSE(prefs->Save());
    EXPECT_FALSE(prefs->WaitDurable(kWait));
    // The refused save leaves the file exactly as it was.
    EXPECT_EQ(ReadBytes(file), original);
    EXPECT_TRUE(MovedAside().empty());

    GetParam().set(file, true);
    prefs->SetString("Name", "back");
    prefs->Save();
    ASSERT_TRUE(prefs->WaitDurable(kWait));
    EXPECT_TRUE(prefs->IsPersistent());
    {
        auto stored = Prefs::Open(file);
        EXPECT_EQ(stored->GetInt("TotalMoney"), 130);  // saved while the disk refused it
        EXPECT_EQ(stored->GetString("SaveData"), LargeRecord());
        EXPECT_EQ(stored->GetString("Name"), "back");
    }
    // Once the disk accepts writes again, later changes follow the normal path, deletions
    // included.
    prefs->Delete("Name");
    prefs->Save();
    ASSERT_TRUE(prefs->WaitDurable(kWait));
    EXPECT_FALSE(Prefs::Open(file)->Has("Name"));
}

INSTANTIATE_TEST_SUITE_P(Places, PrefsReadOnlyTest, ::testing::ValuesIn(kReadOnlyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same rule for the player's own file in a folder that could not be read at start: once the folder
// reads again, the file's values are not this run's to replace.
TEST_F(PrefsTest, AFileInAFolderUnreadableAtStartIsLeftAsItIsOnceItReads) {
    fs::permissions(dir_, fs::perms(0777));
    AsOrdinaryUser user;
    const fs::path file = dir_ / "user" / "prefs.db";
    WriteRealDatabase(file);
    const std::string original = ReadBytes(file);
    // With no rights on the folder, the file inside cannot even be reached, so the store cannot
    // learn whether it holds values.
    fs::permissions(file.parent_path(), fs::perms::none);

    LogCapture cap;
    auto prefs = Prefs::Open(file);
    EXPECT_FALSE(prefs->IsPersistent());
    EXPECT_FALSE(prefs->Has("TotalMoney"));
    // The file can be reached again and is sound, but the store started without its values, so the
    // save below is still turned down.
    fs::permissions(file.parent_path(), fs::perms(0755));
    prefs->SetInt("TotalMoney", 7);
    prefs->Save();
    EXPECT_FALSE(prefs->WaitDurable(kWait));
    EXPECT_TRUE(ErrorMentions(cap, {file.string(), "values this run never read"}));
    prefs.reset();
    EXPECT_TRUE(ReadBytes(file) == original) << "the file was written";
    EXPECT_TRUE(MovedAside().empty());
}

// A file this user may not read is not a damaged one: it stays where it is, untouched for the whole run, and
// the next start that may read it finds the player's values.
TEST_F(PrefsTest, AFileThisUserMayNotReadIsLeftInPlaceAndNeverWritten) {
    fs::permissions(dir_, fs::perms(0777));
    const fs::path file = dir_ / "user" / "prefs.db";
    {
        // An inner block, so the process is back to its original user for the checks that follow.
        AsOrdinaryUser user;
        WriteRealDatabase(file);
        const std::string original = ReadBytes(file);
        // Only the file is closed off; its folder stays open, so the store can see that the file
        // exists but gets no content.
        fs::permissions(file, fs::perms::none);

        LogCapture cap;
        auto prefs = Prefs::Open(file);
        EXPECT_FALSE(prefs->IsPersistent());
        EXPECT_FALSE(prefs->Has("TotalMoney"));
        EXPECT_TRUE(ErrorMentions(cap, {file.string(), "cannot read"}));
        prefs->SetInt("TotalMoney", 7);
        EXPECT_FALSE(prefs->Save());
        // The file becomes writable in the middle of the run, and the save after it still fails:
        // the store has never seen the values it would be replacing.
        fs::permissions(file, fs::perms(0644));
        prefs->SetInt("TotalMoney", 8);
        EXPECT_FALSE(prefs->Save());
        prefs.reset();
        EXPECT_TRUE(ReadBytes(file) == original) << "the file was written";
    }
    // The database lies in a subfolder, while MovedAside lists dir_ itself, so this looks through
    // the subfolder for copies moved aside.
    for (const auto& item : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(item.path().filename().string().find(".damaged-"), std::string::npos) << item.path();
    // A new start reads the file normally and finds the value from before the run, neither 7 nor
    // 8.
    EXPECT_EQ(Prefs::Open(file)->GetInt("TotalMoney"), 120);
}

TEST(PrefsInMemory, KeepsValuesAndSavesWithoutADisk) {
    LogCapture cap;
    auto prefs = Prefs::InMemory();
    EXPECT_FALSE(prefs->IsPersistent());
    EXPECT_TRUE(prefs->File().empty());
    prefs->SetInt("TotalMoney", 3);
    // Save reports success because this store has no disk to reach, unlike one that fell back to
    // memory and returns false. It also logs nothing at all.
    EXPECT_TRUE(prefs->Save());
    EXPECT_EQ(prefs->GetInt("TotalMoney"), 3);
    EXPECT_EQ(cap.Sink().Size(), 0u);
}

}  // namespace
}  // namespace engine
