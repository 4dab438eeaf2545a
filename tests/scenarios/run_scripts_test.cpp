// Runs every *.script in this folder headless on the real content scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "content/content.hpp"
#include "engine/harness.hpp"

namespace {

// Runs while the tests are being registered, before any of them starts, so a new script needs only
// a rebuild-free rerun to be picked up.
std::vector<std::string> Scripts() {
    std::vector<std::string> out;
    for (auto& entry : std::filesystem::directory_iterator(std::string(CS_TEST_DIR) + "/scenarios"))
        if (entry.path().extension() == ".script") out.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting keeps the test order the same on each machine.
    std::sort(out.begin(), out.end());
    if (out.empty()) out.push_back("");  // keeps the suite valid before the first script exists
    return out;
}

class ScenarioScript : public ::testing::TestWithParam<std::string> {};

TEST_P(ScenarioScript, Holds) {
    if (GetParam().empty()) GTEST_SKIP() << "no scripts yet";
    std::string path = std::string(CS_TEST_DIR) + "/scenarios/" + GetParam();
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    engine::HarnessOptions options;
    options.setup = [](engine::World& world) { content::RegisterScenes(world); };
    std::string report;
    int code = engine::RunScript(text, GetParam(), options, report);
    EXPECT_EQ(code, 0) << report;
}

// Drops the seven characters of ".script" and replaces what gtest does not allow in a name:
// "buy-milk.script" becomes "buy_milk". Names must stay unique, so "a-b.script" and "a_b.script"
// cannot both exist.
std::string NameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.empty() ? "none" : info.param.substr(0, info.param.size() - 7);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScenarioScript, ::testing::ValuesIn(Scripts()), NameOf);

}  // namespace
