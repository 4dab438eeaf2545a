// The content tables from any text: the catalogue, the difficulty table, the market table, the wheel values
// and the locales each give a table or an error naming the file, never a crash or an escaping exception.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/locale.hpp"
#include "engine/log.hpp"
#include "engine/world.hpp"
#include "game/floor/item_data.hpp"
#include "game/market/market_item_data.hpp"
#include "game/shift/day_system.hpp"

namespace {

// The readers take files: one in memory-backed storage where there is some.
std::filesystem::path TableFile() {
    std::filesystem::path dir = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                    : std::filesystem::temp_directory_path();
    return dir / ("cs-table-fuzz-" + std::to_string(::getpid()) + ".json");
}

template <class R>
void Check(const R& result, const std::string& file) {
    if (!result.ok() && result.error().find(file) == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path file = TableFile();
    static const std::string name = file.filename().string();
    static engine::World* world = [] {
        engine::Log::ClearSinks();
        return new engine::World();
    }();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Check(game::ReadCatalogue(file), name);
    Check(game::ReadDifficultyTable(file), name);
    Check(game::ReadMarketTable(file), name);
    Check(game::ReadWheelValues(file), name);
    std::string error;
    if (!world->Use<engine::Localization>().LoadFile(file, error) && error.find(name) == std::string::npos)
        std::abort();
    return 0;
}
