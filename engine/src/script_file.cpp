// Reading a script file for the headless runner.
#include <fstream>
#include <iterator>

#include "engine/harness.hpp"

namespace engine {

Result<std::string> ReadScriptFile(const std::filesystem::path& file) {
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) return Result<std::string>::Failure("no such file");
    if (!std::filesystem::is_regular_file(status)) return Result<std::string>::Failure("not a regular file");
    auto size = std::filesystem::file_size(file, ec);
    if (ec) return Result<std::string>::Failure("cannot read its size: " + ec.message());
    if (size > kMaxScriptBytes)
        return Result<std::string>::Failure("larger than " + std::to_string(kMaxScriptBytes) + " bytes");
    std::ifstream in(file, std::ios::binary);
    if (!in) return Result<std::string>::Failure("cannot open it");
    // Read no more than the limit allows, in case the file grew after the size was taken.
    std::string text(size_t(kMaxScriptBytes) + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() > kMaxScriptBytes)
        return Result<std::string>::Failure("larger than " + std::to_string(kMaxScriptBytes) + " bytes");
    return Result<std::string>::Success(std::move(text));
}

}  // namespace engine
