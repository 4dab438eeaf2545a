#pragma once
// Reading a whole small file without trusting its size: at most `limit` + 1 bytes are read, so a file that
// is huge, grows while it is read or never ends costs no more than the limit in memory, and one over the
// limit is refused rather than cut short.
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

// Settings files the game or the player keeps in the data folder; they hold a few hundred bytes.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 64u << 10;
// Authored content tables (products, locales, ...); they hold a few kilobytes.
inline constexpr std::uintmax_t kMaxTableFileBytes = 4u << 20;

enum class FileProblem { None, Missing, NotAFile, CannotOpen, CannotRead, TooLarge };

struct FileText {
    std::string text;  // the whole file when `problem` is None
    FileProblem problem = FileProblem::None;
    std::uintmax_t limit = 0;

    explicit operator bool() const { return problem == FileProblem::None; }
    // "no such file", "not a regular file", "cannot open it", "cannot read it", "larger than N bytes".
    std::string Reason() const;
};

FileText ReadFileAtMost(const std::filesystem::path& file, std::uintmax_t limit);

}  // namespace engine
