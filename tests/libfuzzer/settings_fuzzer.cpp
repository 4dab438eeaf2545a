// The settings files of the user data folder from any text: game-services.json, the overrides ads.json and
// consent.json, and the stored consent-state.json. The game installs its stand-ins on them (each broken field
// logged, its default kept), never crashing or letting an exception escape.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/stand_ins.hpp"
#include "engine/log.hpp"
#include "engine/world.hpp"

namespace {

std::filesystem::path UserDir() {
    std::filesystem::path dir = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                    : std::filesystem::temp_directory_path();
    return dir / ("cs-settings-fuzz-" + std::to_string(::getpid()));
}

}  // namespace

// The first byte picks the file; the rest is its text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kFiles[] = {"game-services.json", "ads.json", "consent.json",
                                         "consent-state.json"};
    static const std::filesystem::path dir = UserDir();
    if (size < 1) return 0;
    engine::Log::ClearSinks();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / kFiles[data[0] % std::size(kFiles)], std::ios::binary)
        .write(reinterpret_cast<const char*>(data) + 1, std::streamsize(size - 1));
    engine::World world(engine::WorldConfig{dir.string()});
    content::InstallStandIns(world);
    content::ConsentLinksFromConfig(world);
    world.RunFrame(1.0f / 60);
    return 0;
}
