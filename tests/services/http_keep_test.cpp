// The HTTP backend's kept token: every file of its store is the player's alone, the log beside it too.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/world.hpp"
#include "game/temp_data_dir.hpp"
#include "services/embedded_game_services.hpp"
#include "services/http_game_services.hpp"

namespace {

namespace fs = std::filesystem;

TEST(HttpKeep, EveryFileOfTheStoreIsTheOwnersAlone) {
    TempDataDir dir("http-keep");
    fs::path file = dir.path / services::kGameServicesDb;
    engine::World world;
    services::HttpGameServices online(world, {"http://127.0.0.1:9", 1}, file);
    int seen = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path path = file;
        path += suffix;
        if (!fs::exists(path)) continue;
        ++seen;
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << path;
    }
    EXPECT_EQ(seen, 3);
}

}  // namespace
