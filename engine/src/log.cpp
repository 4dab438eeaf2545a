/*
 * Fans each log call out to the registered sinks. The level helpers funnel into Log::Write, which
 * cuts the text to a limit, builds one LogEntry and hands it to the sinks in the order they were
 * added. Sinks keep entries in memory, print them, or append them to a file that rotates by size.
 * The sink list is one process-wide registry under its own mutex, while the memory and file sinks
 * guard their state with a mutex of their own. LogCapture keeps a memory sink attached for as long
 * as it lives.
 */
#include "engine/log.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/utf8.hpp"

namespace engine {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

std::string_view LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Exception:
            return "exception";
    }
    return "info";
}

void MemorySink::Write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

std::vector<LogEntry> MemorySink::Entries() const {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so the caller can walk it while other threads keep logging.
    return entries_;
}

size_t MemorySink::Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// The search starts at index from, so passing a Size() taken earlier limits it to entries added
// since. A from past the end finds nothing.
bool MemorySink::Has(std::string_view text, size_t from) const {
    std::lock_guard lock(mutex_);
    for (size_t i = from; i < entries_.size(); ++i)
        if (entries_[i].text == text) return true;
    return false;
}

bool MemorySink::Contains(std::string_view fragment, size_t from) const {
    std::lock_guard lock(mutex_);
    for (size_t i = from; i < entries_.size(); ++i)
        if (entries_[i].text.find(fragment) != std::string::npos) return true;
    return false;
}

void MemorySink::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void ConsoleSink::Write(const LogEntry& entry) {
    if (entry.level < minimum_) return;
    FILE* stream = entry.level == LogLevel::Info ? stdout : stderr;
    // An Info entry prints bare on stdout, while an Error with the text "disk full" prints "error:
    // disk full" on stderr.
    std::string line =
        entry.level == LogLevel::Info ? entry.text : std::string(LevelName(entry.level)) + ": " + entry.text;
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

FileSink::FileSink(const std::filesystem::path& path, std::uintmax_t maxBytes)
    : path_(path), maxBytes_(maxBytes) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    out_.open(path, std::ios::out | std::ios::app | std::ios::binary);
    // The file is opened for appending, so bytes it already holds count towards the limit.
    auto size = std::filesystem::file_size(path, ec);
    size_ = ec ? 0 : size;
}

std::filesystem::path FileSink::RotatedPath(const std::filesystem::path& path) {
    auto rotated = path;
    rotated += ".1";
    return rotated;
}

void FileSink::Rotate() {
    out_.close();
    std::error_code ec;
    // The rename replaces an earlier rotated file, so at most one older file is kept.
    std::filesystem::rename(path_, RotatedPath(path_), ec);
    // When the rename fails the file starts again from empty rather than growing without bound.
    out_.open(path_, std::ios::out | std::ios::trunc | std::ios::binary);
    size_ = 0;
}

void FileSink::Write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    if (!out_.is_open()) return;
    std::string line = '[' + std::string(LevelName(entry.level)) + "] " + entry.text + '\n';
    // With maxBytes_ at 100 and size_ at 90, a 20-byte line rotates first. An empty file is not
    // rotated, so a line longer than the limit is still written whole.
    if (size_ > 0 && size_ + line.size() > maxBytes_) {
        Rotate();
        if (!out_.is_open()) return;
    }
    out_.write(line.data(), std::streamsize(line.size()));
    out_.flush();
    size_ += line.size();
}

std::string CutLogText(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    const size_t end = Utf8Boundary(text, maxBytes);
    // The suffix reports the full length and is added after the cut, so the result can be longer
    // than maxBytes.
    return std::string(text.substr(0, end)) + " [cut: " + std::to_string(text.size()) + " bytes]";
}

void Log::Write(LogLevel level, std::string_view text) {
    // Copy the sink list so a sink may log or detach without deadlocking.
    std::vector<std::shared_ptr<LogSink>> sinks;
    {
        std::lock_guard lock(TheRegistry().mutex);
        sinks = TheRegistry().sinks;
    }
    LogEntry entry{level, CutLogText(text)};
    // The copied shared pointers keep the sinks alive here, so one detached meanwhile may still
    // get this entry.
    for (auto& sink : sinks) sink->Write(entry);
}

void Log::Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
    Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
    Write(LogLevel::Error, text);
}
void Log::Exception(std::string_view text) {
    Write(LogLevel::Exception, text);
}
void Log::Exception(const std::exception& error) {
    Write(LogLevel::Exception, error.what());
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().sinks.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(TheRegistry().mutex);
    auto& sinks = TheRegistry().sinks;
    // A sink added twice is detached completely by one call, and an unknown one changes nothing.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void Log::ClearSinks() {
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().sinks.clear();
}

LogCapture::LogCapture() : sink_(std::make_shared<MemorySink>()) {
    Log::AddSink(sink_);
}
LogCapture::~LogCapture() {
    Log::RemoveSink(sink_);
}

}  // namespace engine
