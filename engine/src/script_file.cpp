// Reading a script file for the headless runner.
#include "engine/file.hpp"
#include "engine/harness.hpp"

namespace engine {

Result<std::string> ReadScriptFile(const std::filesystem::path& file) {
    FileText read = ReadFileAtMost(file, kMaxScriptBytes);
    if (!read) return Result<std::string>::Failure(read.Reason());
    return Result<std::string>::Success(std::move(read.text));
}

}  // namespace engine
