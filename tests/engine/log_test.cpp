/*
 * Checks the limits on what is written to the log and what is read as a script. The FileSink tests
 * write lines into a temporary directory and inspect the current file and its rotated predecessor
 * while the sink is still open, so they need each line to be on disk when Write returns. Long
 * entries are cut by CutLogText, tested first directly and then through Log::Warning with a
 * LogCapture listening. ReadScriptFile gives either the text or an error, and both outcomes are
 * tested around its size limit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/harness.hpp"
#include "engine/log.hpp"

namespace {

namespace fs = std::filesystem;

// Declare it before any sink that writes inside it: locals are destroyed in reverse order, so the
// sink goes first and the directory is removed last. The name uses the running test's info, so it
// can only be created inside a test.
struct TempDir {
    fs::path path = fs::temp_directory_path() /
                    ("cs-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, since an exception leaving a
        // destructor would end the whole test run.
        fs::remove_all(path, ec);
    }
};

std::string ReadAll(const fs::path& file) {
    // Binary mode keeps newline bytes untranslated. A file that cannot be opened reads as an empty
    // string.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LogFile, RotatesAtItsSizeKeepingOneOlderFile) {
    TempDir dir;
    fs::path file = dir.path / "game.log";
    engine::FileSink sink(file, 100);
    const std::string text(40, 'a');  // "[info] " + 40 + "\n" = 48 bytes a line
    for (int i = 0; i < 2; ++i) sink.Write({engine::LogLevel::Info, text});
    EXPECT_EQ(fs::file_size(file), 96u);
    EXPECT_FALSE(fs::exists(engine::FileSink::RotatedPath(file)));

    sink.Write({engine::LogLevel::Info, "third"});  // 96 + 13 > 100: the file turns over first
    EXPECT_EQ(ReadAll(file), "[info] third\n");
    EXPECT_EQ(fs::file_size(engine::FileSink::RotatedPath(file)), 96u);

    // After the 13-byte line one more fits (61 bytes), the next would make 109 and turns the file
    // over, and from then on each file takes two lines, or 96 bytes.
    for (int i = 0; i < 20; ++i) sink.Write({engine::LogLevel::Info, text});
    EXPECT_LE(fs::file_size(file), 100u);
    EXPECT_LE(fs::file_size(engine::FileSink::RotatedPath(file)), 100u);
}

TEST(LogFile, ReopeningCountsWhatTheFileAlreadyHolds) {
    TempDir dir;
    fs::path file = dir.path / "game.log";
    { engine::FileSink(file, 100).Write({engine::LogLevel::Info, std::string(80, 'x')}); }
    // The file already holds 7 + 80 + 1 = 88 bytes and the new line needs 15. 88 + 15 is over 100,
    // so it turns over; a count restarted at zero would append instead.
    engine::FileSink again(file, 100);
    again.Write({engine::LogLevel::Warning, "next"});
    EXPECT_EQ(ReadAll(file), "[warning] next\n");
}

TEST(LogFile, ALineLongerThanTheLimitIsStillWrittenWhole) {
    TempDir dir;
    fs::path file = dir.path / "game.log";
    engine::FileSink sink(file, 10);
    sink.Write({engine::LogLevel::Info, "a line longer than ten"});
    EXPECT_EQ(ReadAll(file), "[info] a line longer than ten\n");
}

TEST(LogEntry, AnEntryOverTheLimitIsCutWithItsLengthNoted) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string fits(engine::kMaxLogEntryBytes, 'a');
    // A two-byte character straddling the limit is dropped whole.
    std::string straddling(engine::kMaxLogEntryBytes - 1, 'b');
    // The first byte of this character would still fit and the second would not, so cutting
    // exactly at the limit would leave broken UTF-8.
    straddling +=
        "\xc3\xbc"
        "tail";
    const Case cases[] = {
        {"short", "short"},
        {fits, fits},
        {fits + "z", fits + " [cut: " + std::to_string(fits.size() + 1) + " bytes]"},
        {straddling, straddling.substr(0, engine::kMaxLogEntryBytes - 1) +
                         " [cut: " + std::to_string(straddling.size()) + " bytes]"},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::CutLogText(c.text), c.expected) << c.text.size();

    engine::LogCapture log;
    engine::Log::Warning(std::string(1'000'000, 'q'));
    auto entries = log.Sink().Entries();
    ASSERT_EQ(entries.size(), 1u);
    // The limit applies to the kept text and the note comes on top. Here the note takes 21 bytes,
    // well within the 64 allowed.
    EXPECT_LT(entries[0].text.size(), engine::kMaxLogEntryBytes + 64);
    EXPECT_NE(entries[0].text.find("[cut: 1000000 bytes]"), std::string::npos);
}

TEST(ScriptFile, OnlyASmallRegularFileIsRead) {
    TempDir dir;
    fs::path small = dir.path / "small.script";
    std::ofstream(small) << "frames 1\n";
    fs::path big = dir.path / "big.script";
    std::ofstream(big) << std::string(engine::kMaxScriptBytes + 1, '#');
    fs::path exact = dir.path / "exact.script";
    // Exactly at the limit is still accepted; big, one byte longer, is refused.
    std::ofstream(exact) << std::string(engine::kMaxScriptBytes, '#');

    EXPECT_EQ(engine::ReadScriptFile(small).value(), "frames 1\n");
    EXPECT_EQ(engine::ReadScriptFile(exact).value().size(), engine::kMaxScriptBytes);
    struct Refused {
        fs::path file;
        std::string reason;
    };
    // A device such as /dev/zero never reaches an end and has no meaningful size, so the file type
    // has to be checked as well as the length.
    const Refused refused[] = {{big, "larger than"},
                               {dir.path, "not a regular file"},
                               {"/dev/zero", "not a regular file"},
                               {dir.path / "missing", "no such file"}};
    for (const auto& r : refused) {
        auto read = engine::ReadScriptFile(r.file);
        ASSERT_FALSE(read) << r.file;
        EXPECT_NE(read.error().find(r.reason), std::string::npos) << read.error();
    }
}

}  // namespace
