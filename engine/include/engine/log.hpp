#pragma once
// The engine log: leveled entries fanned out to sinks. Texts are UTF-8 and kept byte for byte.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error, Exception };

std::string_view LevelName(LogLevel level);

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string text;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogEntry& entry) = 0;
};

// Keeps every entry; tests read it back.
class MemorySink final : public LogSink {
public:
    void Write(const LogEntry& entry) override;
    std::vector<LogEntry> Entries() const;
    size_t Size() const;
    // True when some entry since `from` has exactly this text.
    bool Has(std::string_view text, size_t from = 0) const;
    bool Contains(std::string_view fragment, size_t from = 0) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

// Warnings and worse to stderr, the rest to stdout.
class ConsoleSink final : public LogSink {
public:
    explicit ConsoleSink(LogLevel minimum = LogLevel::Info) : minimum_(minimum) {}
    void Write(const LogEntry& entry) override;

private:
    LogLevel minimum_;
};

// Appends to a file that rotates: once a line would take it past `maxBytes`, the file becomes
// "<name>.1" (replacing the older one) and a fresh file starts, so the log never holds more than about
// twice `maxBytes` on disk.
class FileSink final : public LogSink {
public:
    static constexpr std::uintmax_t kDefaultMaxBytes = 8u << 20;
    explicit FileSink(const std::filesystem::path& path, std::uintmax_t maxBytes = kDefaultMaxBytes);
    bool IsOpen() const { return out_.is_open(); }
    void Write(const LogEntry& entry) override;
    // The older file kept by the rotation.
    static std::filesystem::path RotatedPath(const std::filesystem::path& path);

private:
    void Rotate();

    std::mutex mutex_;
    std::filesystem::path path_;
    std::uintmax_t maxBytes_;
    std::uintmax_t size_ = 0;
    std::ofstream out_;
};

// An entry longer than this is cut (at a character boundary) and its full length noted, so one huge text
// (a damaged record, say) cannot fill the disk.
inline constexpr size_t kMaxLogEntryBytes = 64 * 1024;
// `text` itself when it fits, else its first `maxBytes` bytes or less (whole characters) and
// " [cut: N bytes]" with the full length N.
std::string CutLogText(std::string_view text, size_t maxBytes = kMaxLogEntryBytes);

class Log {
public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    // An exception entry: "<what>" for std::exception, else the text given.
    static void Exception(std::string_view text);
    static void Exception(const std::exception& error);
    static void Write(LogLevel level, std::string_view text);

    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    static void ClearSinks();
};

// Attaches a memory sink for the lifetime of the object (tests, the harness).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    MemorySink& Sink() { return *sink_; }
    bool Has(std::string_view text) const { return sink_->Has(text); }
    bool Contains(std::string_view fragment) const { return sink_->Contains(fragment); }

private:
    std::shared_ptr<MemorySink> sink_;
};

}  // namespace engine
