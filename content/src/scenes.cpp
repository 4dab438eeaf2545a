#include <filesystem>

#include "content/content.hpp"
#include "content/game_scene.hpp"
#include "content/main_menu.hpp"
#include "content/stand_ins.hpp"
#include "engine/locale.hpp"

namespace content {

namespace {

bool HoldsContent(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / "data" / "products.json", ec);
}

std::string FoundDataDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (auto candidate :
             {exe.parent_path() / "content", exe.parent_path() / ".." / "share" / "checkout-shift"})
            if (HoldsContent(candidate)) return candidate.lexically_normal().string();
    }
    return CS_CONTENT_DIR;
}

std::string& ChosenDataDir() {
    static std::string folder = FoundDataDir();
    return folder;
}

}  // namespace

std::string DataDir() {
    return ChosenDataDir();
}

bool SetDataDir(const std::string& folder) {
    if (!HoldsContent(folder)) return false;
    ChosenDataDir() = folder;
    return true;
}

void RegisterScenes(engine::World& world) {
    // The texts of every locale; a broken file leaves the lookups on their keys, with the error logged.
    std::string error;
    auto path = std::filesystem::path(DataDir()) / "data" / "locales.json";
    if (!world.Use<engine::Localization>().LoadFile(path, error))
        engine::Log::Error("the localisation tables could not be read: " + error);
    InstallStandIns(world);
    // Build indices are part of the game's contract: the menu is 0, the game 1, the tutorial 2.
    RegisterMainMenuScene(world);
    RegisterGameScene(world);
    RegisterTutorialScene(world);
}

}  // namespace content
