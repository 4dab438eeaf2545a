// The kill test's driver. `play DIR` saves a growing money total and a save record over and over, as the game
// does, and appends each total the store reports durable to DIR/durable.log (synced) until it is killed.
// `check DIR` opens the store as the next start would and checks what the disk kept: a store that opens
// without complaint, a save record that parses and matches the total, and a total no older than the last
// durable one.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.hpp"
#include "engine/prefs.hpp"

namespace {

namespace fs = std::filesystem;

// A record of the size the game writes after a busy day.
std::string Record(int money, int round) {
    nlohmann::json products = nlohmann::json::array();
    for (int i = 0; i < 60; ++i)
        products.push_back({{"productId", "Product" + std::to_string(i)}, {"x", i * 0.5}, {"y", money % 7}});
    return nlohmann::json{{"totalMoney", money}, {"day", round}, {"products", products}}.dump();
}

void AppendSynced(const fs::path& file, const std::string& line) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) ::fsync(fd);
    ::close(fd);
}

int Play(const fs::path& dir) {
    auto prefs = engine::Prefs::Open(dir / "prefs.db");
    // One hand-over a "frame", as the world does; several saves land in each.
    std::vector<std::function<void()>> frame;
    prefs->SetBatching([&](std::function<void()> call) { frame.push_back(std::move(call)); });
    std::mt19937 random(std::random_device{}());
    int money = prefs->GetInt("TotalMoney");
    std::map<uint64_t, int> moneyOf;  // save generation -> total it wrote
    uint64_t reported = prefs->DurableGeneration();
    for (int round = 1;; ++round) {
        int saves = 1 + int(random() % 3);
        for (int i = 0; i < saves; ++i) {
            money += 1 + int(random() % 50);
            prefs->SetInt("TotalMoney", money);
            prefs->SetString("SaveData", Record(money, round));
            prefs->Save();
            moneyOf[prefs->SavedGeneration()] = money;
        }
        for (auto& call : frame) call();
        frame.clear();
        uint64_t durable = prefs->DurableGeneration();
        if (durable > reported && moneyOf.count(durable)) {
            AppendSynced(dir / "durable.log", std::to_string(moneyOf[durable]));
            reported = durable;
            moneyOf.erase(moneyOf.begin(), moneyOf.upper_bound(durable));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    }
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "kill test: %s\n", why.c_str());
    return 1;
}

int Check(const fs::path& dir) {
    long durable = -1;
    {
        std::ifstream in(dir / "durable.log");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) durable = std::stol(line);
    }
    engine::LogCapture cap;
    auto prefs = engine::Prefs::Open(dir / "prefs.db");
    for (const engine::LogEntry& entry : cap.Sink().Entries())
        if (entry.level != engine::LogLevel::Info) return Fail("opening the store said: " + entry.text);
    if (!prefs->IsPersistent()) return Fail("the store did not open on disk");
    if (durable < 0) return 0;  // killed before the first durable save
    if (!prefs->Has("TotalMoney") || !prefs->Has("SaveData")) return Fail("a durable save is missing");
    int money = prefs->GetInt("TotalMoney");
    if (money < durable)
        return Fail("TotalMoney " + std::to_string(money) + " is older than the durable " +
                    std::to_string(durable));
    nlohmann::json record = nlohmann::json::parse(prefs->GetString("SaveData"), nullptr, false);
    if (record.is_discarded()) return Fail("SaveData does not parse");
    if (record.value("totalMoney", -1) != money)
        return Fail("SaveData and TotalMoney come from different saves");
    std::printf("money %d, durable %ld\n", money, durable);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "play") return Play(argv[2]);
    if (mode == "check") return Check(argv[2]);
    std::fprintf(stderr, "usage: prefs_kill_driver play|check DIR\n");
    return 2;
}
