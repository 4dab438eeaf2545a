/*
 * Reads a whole file into memory up to a byte limit and reports failure as a value instead of
 * throwing for it. The result carries the text or the problem, plus the limit that Reason()
 * quotes.
 */
#include "engine/file.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace engine {

std::string FileText::Reason() const {
    switch (problem) {
        case FileProblem::None:
            return {};
        case FileProblem::Missing:
            return "no such file";
        case FileProblem::NotAFile:
            return "not a regular file";
        case FileProblem::CannotOpen:
            return "cannot open it";
        case FileProblem::CannotRead:
            return "cannot read it";
        case FileProblem::TooLarge:
            return "larger than " + std::to_string(limit) + " bytes";
    }
    return {};
}

FileText ReadFileAtMost(const std::filesystem::path& file, std::uintmax_t limit) {
    FileText read;
    read.limit = limit;
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) {
        read.problem = FileProblem::Missing;
        return read;
    }
    // A device or a pipe could block or never end.
    if (!std::filesystem::is_regular_file(status)) {
        read.problem = FileProblem::NotAFile;
        return read;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        read.problem = FileProblem::CannotOpen;
        return read;
    }
    // Read in steps, so a small file never costs the whole limit.
    constexpr size_t kStep = 16u << 10;
    // One byte more than allowed tells a file of exactly the limit from a larger one: with a limit
    // of 10, reading 11 bytes means too large.
    const std::uintmax_t most = limit + 1;
    while (in && read.text.size() < most) {
        size_t want = size_t(std::min<std::uintmax_t>(kStep, most - read.text.size()));
        size_t at = read.text.size();
        read.text.resize(at + want);
        in.read(read.text.data() + at, std::streamsize(want));
        // Trims the step to what arrived. A file of 20000 bytes takes 16384, then 3616, and the
        // short read ends the loop.
        read.text.resize(at + size_t(in.gcount()));
    }
    // Only bad() counts, since reaching the end also sets the fail bit. Text is cleared on failure
    // so that no partial content is returned.
    if (in.bad()) {
        read.text.clear();
        read.problem = FileProblem::CannotRead;
    } else if (read.text.size() > limit) {
        read.text.clear();
        read.problem = FileProblem::TooLarge;
    }
    return read;
}

}  // namespace engine
