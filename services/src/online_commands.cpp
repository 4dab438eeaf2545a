// The harness's "online" family: faults and latency of the embedded game services, and fixtures on its
// store (which ignore faults). Settings hold across `launch`.
#include <cmath>
#include <optional>

#include "engine/harness.hpp"
#include "engine/number_text.hpp"
#include "services/embedded_game_services.hpp"
#include "services/script_commands.hpp"

namespace services {

namespace {

using engine::HarnessFailure;
using engine::ScriptError;
using Words = std::vector<std::string>;

// The word is read as a 32-bit integer and only then widened, so whatever comes back fits int32_t
// and the casts at the calls lose nothing. The wider type gives `add-players` room for its
// arithmetic.
long long WholeNumber(const std::string& word, const std::string& usage) {
    const std::optional<int32_t> v = engine::ParseNumber<int32_t>(word);
    if (!v) throw ScriptError("expected " + usage + ", not '" + word + "'");
    return *v;
}

// `settings_` is the master copy of the faults and latency: each world the harness makes receives
// it, and each completed command writes it to the current world again.
class OnlineCommands : public engine::ScriptCommands {
public:
    // The hook captures `this`, so the object must stay alive for as long as the harness can still
    // make worlds.
    explicit OnlineCommands(engine::Harness& h) {
        h.OnWorldMade([this](engine::World& world) { Apply(world); });
    }

    // The first word picks the command. Fault and latency commands change only `settings_`, which
    // reaches the running services through the `Apply` at the end; a throw skips that step. The
    // fixture commands write straight to the store.
    void Run(engine::Harness& h, const Words& w) override {
        if (w.empty()) throw ScriptError("'online' needs a command");
        const std::string& what = w[0];
        if (what == "fault") {
            if (w.size() < 2)
                throw ScriptError("expected online fault none|offline|auth|error|aggregate [OPS]");
            // The position in this list is cast to `Fault`, so the order must match the
            // enumerators: "auth" at index 2 becomes Fault(2).
            const Words kinds{"none", "offline", "auth", "error", "aggregate"};
            Fault fault = Fault::None;
            bool known = false;
            for (size_t i = 0; i < kinds.size(); ++i)
                if (kinds[i] == w[1]) fault = Fault(i), known = true;
            if (!known) throw ScriptError("unknown fault '" + w[1] + "'");
            // Operation names are all resolved before `settings_` is touched, so one unknown name
            // leaves every earlier fault as it was.
            std::vector<size_t> ops;
            for (size_t i = 2; i < w.size(); ++i) {
                bool found = false;
                for (size_t op = 0; op < kOperationCount; ++op)
                    if (w[i] == OperationName(Operation(op))) ops.push_back(op), found = true;
                if (!found) throw ScriptError("unknown operation '" + w[i] + "'");
            }
            // Naming no operation means all of them, so a bare `online fault none` clears every
            // fault.
            if (ops.empty())
                for (size_t op = 0; op < kOperationCount; ++op) ops.push_back(op);
            // Operations not listed keep their fault, so successive commands can give different
            // operations different faults.
            for (size_t op : ops) settings_.faults[op] = fault;
        } else if (what == "latency") {
            if (w.size() != 2) throw ScriptError("expected online latency SECONDS");
            const std::optional<double> s = engine::ParseNumber<double>(w[1]);
            if (!s || *s < 0) throw ScriptError("expected seconds of at least 0, not '" + w[1] + "'");
            settings_.latency = *s;
        } else if (what == "name") {
            if (w.size() != 2) throw ScriptError("expected online name \"NAME\"");
            Embedded(h).Store().SetServiceName(Embedded(h).LocalPlayer(), w[1]);
        } else if (what == "score") {
            if (w.size() != 2) throw ScriptError("expected online score N");
            Embedded(h).Store().SetScore(kTotalScoreBoard, Embedded(h).LocalPlayer(),
                                         int32_t(WholeNumber(w[1], "a whole score")));
        } else if (what == "add-player") {
            if (w.size() != 3) throw ScriptError("expected online add-player \"NAME\" SCORE");
            LeaderboardStore& store = Embedded(h).Store();
            store.SetScore(kTotalScoreBoard, store.CreatePlayerNamed(w[1]),
                           int32_t(WholeNumber(w[2], "a whole score")));
        } else if (what == "add-players") {
            if (w.size() != 4) throw ScriptError("expected online add-players N TOP STEP");
            long long n = WholeNumber(w[1], "a count"), top = WholeNumber(w[2], "a score"),
                      step = WholeNumber(w[3], "a step");
            // The bound also keeps the products below small: at most 9999 steps of a 32-bit size,
            // far inside long long.
            if (n < 0 || n > 10000) throw ScriptError("the count must lie from 0 to 10000");
            LeaderboardStore& store = Embedded(h).Store();
            for (long long i = 1; i <= n; ++i) {
                char name[32];
                // The number after # is always four digits: player 12 is "Rival12#0012" and player
                // 10000 is "Rival10000#0000".
                std::snprintf(name, sizeof name, "Rival%lld#%04lld", i, i % 10000);
                // Scores fall by STEP from TOP: with 500 and 20 the third player gets 500 - 2 * 20
                // = 460. A negative step makes them rise. Long runs stop at the 32-bit limits
                // instead of wrapping in the cast below.
                long long score =
                    std::clamp(top - (i - 1) * step, (long long)INT32_MIN, (long long)INT32_MAX);
                store.SetScore(kTotalScoreBoard, store.CreatePlayerNamed(name), int32_t(score));
            }
        } else if (what == "expect") {
            Expect(h, w);
        } else {
            throw ScriptError("unknown online command '" + what + "'");
        }
        Apply(h.TheWorld());
    }

private:
    // Looked up on each call, not kept, so that it follows the harness's current world. A command
    // that needs the embedded services fails here if the world uses another client.
    static EmbeddedGameServices& Embedded(engine::Harness& h) {
        auto* embedded = dynamic_cast<EmbeddedGameServices*>(&h.TheWorld().Use<OnlineServices>().Client());
        if (!embedded) throw HarnessFailure("the world's game services are not the embedded ones");
        return *embedded;
    }

    // Replaces the services' whole settings object, not single fields. Another kind of client is
    // passed over silently, because this also runs for every new world, whether or not the script
    // uses this family.
    void Apply(engine::World& world) {
        if (auto* embedded = dynamic_cast<EmbeddedGameServices*>(&world.Use<OnlineServices>().Client()))
            embedded->Settings() = settings_;
    }

    // `expect online-name "NAME"`, `expect online-score N|absent`: the local player's.
    void Expect(engine::Harness& h, const Words& w) {
        if (w.size() != 3) throw ScriptError("expected expect online-name \"NAME\" or online-score N|absent");
        EmbeddedGameServices& online = Embedded(h);
        std::optional<std::string> player = online.LocalPlayerIfAny();
        if (w[1] == "name") {
            std::string found = player ? online.Store().Name(*player) : "(no player)";
            if (found != w[2]) throw HarnessFailure("the online name is \"" + found + "\"");
        } else if (w[1] == "score") {
            // Called only for its check: a malformed number is reported as a script error, not as
            // a failed expectation. The comparison below is between texts, so N must be written as
            // std::to_string prints it.
            if (w[2] != "absent") WholeNumber(w[2], "a whole score or absent");
            std::optional<int32_t> score;
            // A missing local player and a player without a score both end up as "absent".
            if (player) score = online.Store().ScoreOf(kTotalScoreBoard, *player);
            std::string found = score ? std::to_string(*score) : "absent";
            if (found != w[2]) throw HarnessFailure("the online score is " + found);
        } else {
            throw ScriptError("unknown online expectation '" + w[1] + "'");
        }
    }

    EmbeddedSettings settings_;
};

}  // namespace

std::unique_ptr<engine::ScriptCommands> MakeOnlineCommands(engine::Harness& h) {
    return std::make_unique<OnlineCommands>(h);
}

}  // namespace services
