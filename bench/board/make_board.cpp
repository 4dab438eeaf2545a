// checkout-shift-make-board: writes a board of many players with heavy ties for the board benchmarks
// (docs/performance.md, "Board store").
//   checkout-shift-make-board --players N --data-dir D [--tokens K] [--seed S]
// D/game-services.db is the board (a board server started with --data-dir D serves it); D/tokens.txt
// lists the K players with tokens, one "token id score" a line.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

#include "board_builder.hpp"
#include "services/embedded_game_services.hpp"

namespace {

bool Number(const char* text, long long& out) {
    std::string s = text;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && out >= 0;
}

int Usage(FILE* to, int code) {
    std::fprintf(to, "usage: checkout-shift-make-board --players N --data-dir D [--tokens K] [--seed S]\n");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    bench::BoardPlan plan;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") return Usage(stdout, 0);
        long long n = 0;
        if (i + 1 >= argc) return Usage(stderr, 2);
        const char* v = argv[++i];
        if (a == "--data-dir") {
            plan.dir = v;
        } else if ((a == "--players" || a == "--tokens") && Number(v, n) && n <= 100000000) {
            (a == "--players" ? plan.players : plan.tokens) = int(n);
        } else if (a == "--seed" && Number(v, n)) {
            plan.seed = uint64_t(n);
        } else {
            std::fprintf(stderr, "bad option '%s %s'\n", a.c_str(), v);
            return Usage(stderr, 2);
        }
    }
    if (plan.dir.empty()) return Usage(stderr, 2);
    if (std::filesystem::exists(plan.dir / services::kGameServicesDb)) {
        std::fprintf(stderr, "%s already holds a board\n", plan.dir.c_str());
        return 1;
    }
    auto players = bench::BuildBoard(plan, [](int n) { std::fprintf(stderr, "\r%d players", n); });
    std::fprintf(stderr, "\n");
    std::ofstream tokens(plan.dir / "tokens.txt");
    for (const auto& p : players) tokens << p.token << ' ' << p.id << ' ' << p.score << '\n';
    return tokens ? 0 : 1;
}
