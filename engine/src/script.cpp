// The harness script language: one command a line (docs/scripts.md).
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <variant>

#include "engine/format.hpp"
#include "engine/harness.hpp"
#include "engine/number_text.hpp"

namespace engine {

namespace {

// An expectation that failed (exit 1), as opposed to a mistake in the script itself (exit 2).
struct ExpectFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Token {
    std::string text;
    // Lets a command tell a bare keyword from a string that spells the same: none against "none",
    // or absent against "absent".
    bool quoted = false;
};

// Splits a line at blanks and gives an empty list for a blank or comment line. A '#' opens a
// comment only where a token would start, so a#b is one word.
std::vector<Token> Tokenize(const std::string& line) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token t;
        // The token ends at the closing quote even without a blank after it, so "a"b gives two
        // tokens. An empty pair of quotes still gives a token, with empty text. A quote in the
        // middle of a bare word is an ordinary character.
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    // Checked before the next character is read, since the backslash may be the
                    // last one on the line.
                    if (i >= line.size()) throw ScriptError("a backslash ends the line");
                    char e = line[i++];
                    if (e == 'n')
                        t.text += '\n';
                    else if (e == '"')
                        t.text += '"';
                    else if (e == '\\')
                        t.text += '\\';
                    else if (e == 't')
                        t.text += '\t';
                    else
                        throw ScriptError(std::string("unknown escape \\") + e);
                } else {
                    t.text += d;
                }
            }
            // Tells running out of line from meeting the closing quote; a string cannot continue
            // on the next line.
            if (!closed) throw ScriptError("a string is not closed");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                t.text += line[i++];
        }
        out.push_back(std::move(t));
    }
    return out;
}

// The second argument names the value in the error message, so the script's author sees which one
// was wrong.
double Number(const Token& t, const char* what) {
    const std::optional<double> v = ParseNumber<double>(t.text);
    if (!v) throw ScriptError(std::string(what) + " must be a number, not '" + t.text + "'");
    return *v;
}

long Whole(const Token& t, const char* what) {
    const std::optional<long> v = ParseNumber<long>(t.text);
    if (!v) throw ScriptError(std::string(what) + " must be a whole number, not '" + t.text + "'");
    return *v;
}

bool Bool(const Token& t) {
    if (t.text == "true") return true;
    if (t.text == "false") return false;
    throw ScriptError("expected true or false, not '" + t.text + "'");
}

// Writes newlines, quotes and backslashes the way Tokenize reads them, so a value with a newline
// does not split a failure message over two lines.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out + "\"";
}

// The map is built on the first call, so AddScriptFamily can be used from a static initializer in
// another source file whatever the order of initialization.
std::map<std::string, ScriptFamilyMaker>& Families() {
    static std::map<std::string, ScriptFamilyMaker> families;
    return families;
}

// A harness command that could not be carried out counts as a failed expectation.
template <class F>
auto Guard(F&& f) {
    // Only HarnessFailure is translated; a ScriptError thrown inside passes through and still
    // counts as a mistake in the script.
    try {
        return f();
    } catch (const HarnessFailure& e) {
        throw ExpectFailed(e.what());
    }
}

// Carries out tokenized lines one at a time against a single harness. Problems leave as
// exceptions, which RunScript turns into a report line and an exit code; the runner itself adds
// only dump output to the report.
class Runner {
public:
    Runner(Harness& h, std::string& report) : h_(h), report_(report) {}

    void Run(const std::vector<Token>& args) {
        // There is at least one token, because RunScript drops empty lines.
        const std::string& cmd = args[0].text;
        // Counts the arguments without the command word. Branches call it before they index into
        // the tokens, so a short line gives a script error instead of a read past the end.
        auto need = [&](size_t lo, size_t hi) {
            if (args.size() - 1 < lo || args.size() - 1 > hi)
                throw ScriptError(
                    "'" + cmd + "' takes " +
                    (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
                    " argument(s)");
        };
        // Resolves an unquoted @NAME to the place the harness reports for it. A quoted "@NAME" is
        // refused here, and an unknown name counts as a failed expectation through Guard.
        auto point = [&](size_t i) -> Vec2 {
            if (!args[i].quoted && !args[i].text.empty() && args[i].text[0] == '@')
                return Guard([&] { return h_.WorldOf(args[i].text.substr(1)); });
            throw ScriptError("expected @NAME, not '" + args[i].text + "'");
        };

        if (cmd == "scene") {
            need(1, 1);
            Guard([&] {
                h_.LoadScene(args[1].text);
                return 0;
            });
        } else if (cmd == "frames") {
            need(1, 1);
            long n = Whole(args[1], "frames");
            if (n < 0) throw ScriptError("frames must be at least 0");
            h_.Frames(int(n));
        } else if (cmd == "wait") {
            need(1, 1);
            h_.Seconds(Number(args[1], "seconds"));
        } else if (cmd == "until-log") {
            need(1, 2);
            double timeout = args.size() > 2 ? Number(args[2], "timeout") : 10;
            // Running out of time is a failed expectation (exit 1), while a timeout that is not a
            // number is a script error (exit 2).
            if (!h_.UntilLog(args[1].text, timeout))
                throw ExpectFailed("no log line containing " + Quote(args[1].text) + " within " +
                                   ToText(timeout) + " s");
        } else if (cmd == "pointer") {
            // Two tokens are the command and one @NAME. Any other count has to be exactly two
            // coordinates, so a bare "pointer" is reported as lacking them.
            if (args.size() == 2) {
                h_.PointerTo(point(1));
            } else {
                need(2, 2);
                h_.PointerTo({float(Number(args[1], "x")), float(Number(args[2], "y"))});
            }
        } else if (cmd == "press") {
            need(0, 0);
            h_.Press();
        } else if (cmd == "release") {
            need(0, 0);
            h_.Release();
        } else if (cmd == "drag") {
            need(2, 3);
            double seconds = args.size() > 3 ? Number(args[3], "seconds") : 0.25;
            h_.Drag(point(1), point(2), seconds);
        } else if (cmd == "tap") {
            need(1, 1);
            // Looks only at the first character and not at the quotes, so a name with blanks can
            // be written as "@Big Button". The '@' is cut off before the harness sees the name.
            if (args[1].text.empty() || args[1].text[0] != '@') throw ScriptError("tap takes @NAME");
            Guard([&] {
                h_.Tap(args[1].text.substr(1));
                return 0;
            });
        } else if (cmd == "click") {
            need(1, 1);
            Guard([&] {
                h_.Click(args[1].text);
                return 0;
            });
        } else if (cmd == "key") {
            need(1, 1);
            h_.Key(KeyFrom(args[1].text));
        } else if (cmd == "type") {
            need(2, 2);
            Guard([&] {
                h_.Type(args[1].text, args[2].text);
                return 0;
            });
        } else if (cmd == "pause") {
            need(0, 0);
            h_.Pause();
        } else if (cmd == "resume") {
            need(0, 0);
            h_.Resume();
        } else if (cmd == "quit") {
            need(0, 0);
            h_.Quit();
        } else if (cmd == "launch") {
            need(0, 0);
            h_.Launch();
        } else if (cmd == "set-pref") {
            need(3, 3);
            // The value is converted before the setter runs, and an unknown type throws, so a
            // faulty line neither changes nor saves anything.
            Prefs& p = h_.Preferences();
            const std::string& type = args[2].text;
            if (type == "int")
                p.SetInt(args[1].text, int(Whole(args[3], "value")));
            else if (type == "float")
                p.SetFloat(args[1].text, float(Number(args[3], "value")));
            else if (type == "string")
                p.SetString(args[1].text, args[3].text);
            else
                throw ScriptError("set-pref takes int, float or string, not '" + type + "'");
            p.Save();
        } else if (cmd == "delete-pref") {
            need(1, 1);
            h_.Preferences().Delete(args[1].text);
            h_.Preferences().Save();
        } else if (cmd == "mark") {
            need(0, 0);
            h_.Mark();
        } else if (cmd == "dump") {
            need(1, 1);
            // Dumps are appended as their lines run, so they stand in the report in script order
            // and stay there if a later line fails.
            const std::string& what = args[1].text;
            if (what == "prefs")
                report_ += h_.DumpPrefs();
            else if (what == "scene")
                report_ += h_.DumpScene();
            else if (what == "log")
                report_ += h_.DumpLog();
            else
                throw ScriptError("dump takes prefs, scene or log");
        } else if (cmd == "click-link") {
            need(2, 2);
            std::optional<std::string> id;
            // A bare none leaves the id unset, while a quoted "none" asks for a link whose id is
            // that word.
            if (args[2].quoted || args[2].text != "none") id = args[2].text;
            Guard([&] {
                h_.ClickLink(args[1].text, id);
                return 0;
            });
        } else if (cmd == "expect") {
            if (args.size() < 2) throw ScriptError("expect needs what to check");
            Expect(args);
        } else if (auto family = Families().find(cmd); family != Families().end()) {
            // The family's object is made on first use and kept, so its state lasts from line to
            // line and is shared with "expect" lines of the same family. Built-in commands are
            // tested first, so a family with one of their names is not reached here.
            auto& commands = families_[cmd];
            if (!commands) commands = family->second(h_);
            std::vector<std::string> words;
            // Only the text is handed on; a family cannot tell quoted words from bare ones.
            for (size_t i = 1; i < args.size(); ++i) words.push_back(args[i].text);
            Guard([&] {
                commands->Run(h_, words);
                return 0;
            });
        } else {
            throw ScriptError("unknown command '" + cmd + "'");
        }
    }

private:
    static engine::Key KeyFrom(const std::string& name) {
        // A single character goes through KeyOf; longer names must match one of those below
        // exactly, capitals included.
        if (name.size() == 1) return KeyOf(name[0]);
        if (name == "Enter") return engine::Key::Enter;
        if (name == "Escape") return engine::Key::Escape;
        if (name == "Backspace") return engine::Key::Backspace;
        if (name == "Space") return engine::Key::Space;
        throw ScriptError("unknown key '" + name + "'");
    }

    // Wrong arguments throw ScriptError and an unmet condition throws ExpectFailed. That choice
    // decides between exit codes 2 and 1, so new checks should keep to it.
    void Expect(const std::vector<Token>& args) {
        const std::string& what = args[1].text;
        auto need = [&](size_t n) {
            // The two extra tokens are "expect" itself and the word after it.
            if (args.size() != n + 2)
                throw ScriptError("expect " + what + " takes " + std::to_string(n) + " argument(s)");
        };
        if (what == "log") {
            need(1);
            if (!h_.LogHas(args[2].text))
                throw ExpectFailed("no log line equal to " + Quote(args[2].text) + " since the last mark");
        } else if (what == "log-contains") {
            need(1);
            if (!h_.LogContains(args[2].text))
                throw ExpectFailed("no log line containing " + Quote(args[2].text) + " since the last mark");
        } else if (what == "no-log") {
            need(1);
            // Tests for a part of a line, not a whole one, so a single matching fragment in the
            // log is enough to fail.
            if (h_.LogContains(args[2].text))
                throw ExpectFailed("a log line contains " + Quote(args[2].text));
        } else if (what == "text") {
            need(2);
            std::string found = Guard([&] { return h_.Text(args[2].text); });
            if (found != args[3].text)
                throw ExpectFailed("text of " + args[2].text + ": expected " + Quote(args[3].text) +
                                   ", found " + Quote(found));
        } else if (what == "active") {
            need(2);
            // Read before the harness is asked, so a misspelt true or false is reported as a
            // script error even if the object does not exist.
            bool want = Bool(args[3]);
            bool found = Guard([&] { return h_.Active(args[2].text); });
            if (found != want) throw ExpectFailed(args[2].text + " is " + (found ? "active" : "inactive"));
        } else if (what == "interactable") {
            need(2);
            bool want = Bool(args[3]);
            bool found = Guard([&] { return h_.Interactable(args[2].text); });
            if (found != want)
                throw ExpectFailed(args[2].text + " is " + (found ? "" : "not ") + "interactable");
        } else if (what == "pref") {
            need(2);
            std::optional<std::string> found;
            // A missing key leaves the result unset, which ExpectValue needs to tell "absent" from
            // an empty string.
            if (h_.Preferences().Has(args[2].text)) found = h_.PrefText(args[2].text);
            ExpectValue("pref", args, found);
        } else if (what == "stored") {
            need(2);
            // Unlike "expect pref", which asks the running store, this reads the database file
            // again, so it shows what was really written.
            Prefs& prefs = h_.Preferences();
            if (prefs.File().empty()) throw ExpectFailed("the preferences have no database file");
            // Whatever the writer still holds is on disk (or has failed) once it is idle.
            prefs.WaitDurable(Prefs::kExitWait);
            auto stored = Prefs::ReadStored(prefs.File());
            // An unreadable file fails on its own; otherwise it would pass for a missing key and
            // satisfy "absent".
            if (!stored)
                throw ExpectFailed("cannot read the preference database " + Quote(prefs.File().string()));
            std::optional<std::string> found;
            for (const PrefEntry& entry : *stored)
                if (entry.key == args[2].text) found = EntryText(entry.value);
            ExpectValue("stored pref", args, found);
        } else if (what == "order") {
            need(2);
            long want = Whole(args[3], "sorting order");
            int found = Guard([&] { return h_.SortingOrder(args[2].text); });
            if (found != want)
                throw ExpectFailed("sorting order of " + args[2].text + ": expected " + std::to_string(want) +
                                   ", found " + std::to_string(found));
        } else if (what == "count") {
            need(2);
            long want = Whole(args[3], "count");
            int found = h_.Count(args[2].text);
            if (found != want)
                throw ExpectFailed("count of " + args[2].text + ": expected " + std::to_string(want) +
                                   ", found " + std::to_string(found));
        } else if (what == "suspended") {
            need(1);
            bool want = Bool(args[2]);
            bool found = h_.TheWorld().Suspended();
            if (found != want)
                throw ExpectFailed(std::string("the world is ") + (found ? "" : "not ") + "suspended");
        } else if (what == "url") {
            need(1);
            std::optional<std::string> found = h_.LastOpenedUrl();
            // A bare none demands that no link was opened. In the other case an unset result
            // differs from every string, the empty one included, so a link that was never opened
            // fails too.
            if (!args[2].quoted && args[2].text == "none") {
                if (found) throw ExpectFailed("a link was opened: " + Quote(*found));
            } else if (found != args[2].text) {
                throw ExpectFailed("expected the link " + Quote(args[2].text) + " opened, found " +
                                   (found ? Quote(*found) : std::string("none")));
            }
        } else if (what == "timescale") {
            need(1);
            double want = Number(args[2], "time scale");
            float found = h_.TheWorld().Time().timeScale;
            // The world holds a float and the script gives a double: 0.1 as a float is off by
            // about 1.5e-9, so an exact comparison would fail.
            if (std::fabs(found - want) > 1e-6) throw ExpectFailed("time scale is " + ToText(found));
        } else if (what == "topmost") {
            need(1);
            // The harness answers with the reason when the object is not topmost and with nothing
            // when it is.
            std::optional<std::string> why = Guard([&] { return h_.NotTopmost(args[2].text); });
            if (why) throw ExpectFailed(*why);
        } else if (what == "shown") {
            need(2);
            std::string found = Guard([&] { return h_.Shown(args[2].text); });
            if (found != args[3].text)
                throw ExpectFailed(args[2].text + " shows " + Quote(found) + ", expected " +
                                   Quote(args[3].text));
        } else if (auto dash = what.find('-');
                   dash != std::string::npos && Families().count(what.substr(0, dash))) {
            // "expect FAMILY-WHAT ARGS" goes to the family as "expect WHAT ARGS".
            const std::string family = what.substr(0, dash);
            auto& commands = families_[family];
            // The lookup cannot miss, since the branch was entered only for a registered family.
            if (!commands) commands = Families().at(family)(h_);
            // The name is split at its first dash: "expect ui-row-count 3" reaches a family "ui"
            // as the words expect, row-count, 3. A family whose own name holds a dash is therefore
            // not found this way.
            std::vector<std::string> words{"expect", what.substr(dash + 1)};
            for (size_t i = 2; i < args.size(); ++i) words.push_back(args[i].text);
            Guard([&] {
                commands->Run(h_, words);
                return 0;
            });
        } else {
            throw ScriptError("unknown expectation '" + what + "'");
        }
    }

    // Numbers become text through ToText and are then compared as strings, so a script must spell
    // a number the way ToText does.
    static std::string EntryText(const PrefValue& value) {
        if (const int* number = std::get_if<int>(&value)) return ToText(*number);
        if (const float* real = std::get_if<float>(&value)) return ToText(*real);
        return std::get<std::string>(value);
    }

    // `expect pref`-style check of KEY against VALUE or `absent`.
    static void ExpectValue(const std::string& label, const std::vector<Token>& args,
                            const std::optional<std::string>& found) {
        const std::string& key = args[2].text;
        // Only the bare word means that the key must be missing; a quoted "absent" is compared as
        // a stored string.
        if (!args[3].quoted && args[3].text == "absent") {
            if (found) throw ExpectFailed(label + " " + key + " is " + Quote(*found));
        } else {
            if (!found) throw ExpectFailed(label + " " + key + " is absent");
            if (*found != args[3].text)
                throw ExpectFailed(label + " " + key + ": expected " + Quote(args[3].text) + ", found " +
                                   Quote(*found));
        }
    }

    // The harness and the report are borrowed and must outlive the runner. RunScript declares the
    // harness first, so it is destroyed after the runner and its family objects.
    Harness& h_;
    std::string& report_;
    std::map<std::string, std::unique_ptr<ScriptCommands>> families_;
};

}  // namespace

void AddScriptFamily(const std::string& name, ScriptFamilyMaker make) {
    // Registering a name again replaces its maker, but a runner that has already made the family's
    // object goes on using that one.
    Families()[name] = std::move(make);
}

int RunScript(const std::string& scriptText, const std::string& scriptName, HarnessOptions options,
              std::string& report) {
    // Parse everything first: a script error is reported before anything runs.
    std::vector<std::pair<int, std::vector<Token>>> commands;
    std::istringstream in(scriptText);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the numbers in the report match the script's own
        // lines.
        ++number;
        try {
            auto tokens = Tokenize(line);
            // Leaving out empty token lists is what lets Runner read the first token unchecked.
            if (!tokens.empty()) commands.emplace_back(number, std::move(tokens));
        } catch (const ScriptError& e) {
            report += scriptName + ":" + std::to_string(number) + ": script error: " + e.what() + "\n";
            return 2;
        }
    }
    std::unique_ptr<Harness> harness;
    try {
        // A harness that cannot start gives 2, like a script error, because no expectation has
        // been tested yet.
        harness = std::make_unique<Harness>(std::move(options));
    } catch (const std::exception& e) {
        report += scriptName + ": cannot start: " + e.what() + "\n";
        return 2;
    }
    Runner runner(*harness, report);
    // Stops at the first problem, so the report holds at most one error line, after any dumps.
    for (auto& [lineNumber, tokens] : commands) {
        try {
            runner.Run(tokens);
        } catch (const ScriptError& e) {
            // Tokenizing finds only bad quoting and escapes. Unknown commands and wrong arguments
            // come up here, after the lines before them have already taken effect.
            report += scriptName + ":" + std::to_string(lineNumber) + ": script error: " + e.what() + "\n";
            return 2;
        } catch (const ExpectFailed& e) {
            report += scriptName + ":" + std::to_string(lineNumber) + ": failed: " + e.what() + "\n";
            return 1;
        } catch (const HarnessFailure& e) {
            // Takes the failures of harness calls made without Guard, such as those behind
            // "frames" or "press", and gives them the same message and code as a failed
            // expectation.
            report += scriptName + ":" + std::to_string(lineNumber) + ": failed: " + e.what() + "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace engine
