/*
 * Keeps players, their scores and small key/value settings in SQLite, in a file or, when none is
 * given or usable, in memory. Statements are prepared once and cached by Prepared, then bound and
 * reset through Statement. Beside the table, order_ holds the score keys of the one ranked board,
 * so that Submit and Own can rank a player without scanning rows. Sync must run before order_ is
 * used: it reloads the order when another connection has changed the file, while Place keeps it in
 * step with this connection's own writes.
 */
#include "services/leaderboard_store.hpp"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <utility>

#include "engine/log.hpp"
#include "engine/utf8.hpp"

namespace services {

namespace {

// A statement from the store's cache with its parameters bound in order; reset when it goes out of scope.
class Statement {
public:
    // Takes no ownership of stmt: the cache keeps it and Close finalizes it. Two live Statements
    // for the same SQL would share one cursor and its bindings, so each should end before the same
    // query is used again.
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~Statement() {
        // The reset ends the read that an unfinished query holds open. It leaves bound values in
        // place, so these are cleared separately before the next user binds its own.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be bound.
        // Parameters count from 1, hence the increment before use; result columns count from 0.
        sqlite3_bind_text(stmt_, ++index_, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int64_t number) {
        sqlite3_bind_int64(stmt_, ++index_, number);
        return *this;
    }
    // True while a row is there.
    bool Row() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE)
            throw RequestFailedError(std::string("the store failed: ") + sqlite3_errmsg(db_));
        return false;
    }
    // For statements whose rows do not matter. A failure still throws, from Row.
    void Run() { Row(); }
    std::string Text(int column) const {
        // The text is fetched before its byte count, the order SQLite asks for, as fetching may
        // convert the value. A NULL column reads as an empty string; use Null where the two must
        // differ.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
    }
    int64_t Number(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool Null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    int index_ = 0;
};

// Runs at every open, so each statement must be harmless on a file that already has its table or
// index. The scores_rank index matches the sort order used by Top and Sync, and scores_seq lets
// Place find the highest seq without reading the whole table.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS players (id TEXT PRIMARY KEY, name TEXT NOT NULL, discriminator INTEGER "
    "NOT NULL);"
    "CREATE TABLE IF NOT EXISTS scores (board TEXT NOT NULL, player TEXT NOT NULL, score INTEGER NOT NULL, "
    "seq INTEGER NOT NULL, PRIMARY KEY (board, player));"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (board, score DESC, seq);"
    "CREATE INDEX IF NOT EXISTS scores_seq ON scores (seq);"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

constexpr std::array<const char*, 12> kAdjectives{"Brisk", "Calm",  "Clever", "Eager", "Jolly", "Lucky",
                                                  "Merry", "Quick", "Sunny",  "Witty", "Swift", "Bold"};
constexpr std::array<const char*, 12> kNouns{"Badger", "Cashier", "Falcon", "Grocer", "Otter",  "Panda",
                                             "Robin",  "Shopper", "Tiger",  "Walrus", "Beaver", "Heron"};

// The '#' is not allowed, so in a name that passed ValidName the only '#' is the one
// WithDiscriminator adds.
bool Allowed(uint32_t cp) {
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) return true;
    if (cp == ' ' || cp == '-' || cp == '_' || cp == '.') return true;
    // Latin-1 letters and Latin Extended-A, without the multiplication and division signs.
    return cp >= 0xc0 && cp <= 0x17f && cp != 0xd7 && cp != 0xf7;
}

std::string UtcStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

}  // namespace

// Cuts spaces at both ends, then checks each code point. The limit of 20 counts code points, not
// bytes: "  Zoé " becomes "Zoé", 3 code points in 4 bytes. An accent sent as a separate combining
// mark is refused, as it lies beyond the range Allowed accepts.
std::optional<std::string> ValidName(const std::string& name) {
    size_t begin = name.find_first_not_of(' ');
    if (begin == std::string::npos) return std::nullopt;
    size_t end = name.find_last_not_of(' ');
    std::string trimmed = name.substr(begin, end - begin + 1);
    size_t count = 0;
    for (size_t i = 0; i < trimmed.size(); ++count) {
        uint32_t cp = 0;
        const size_t length = engine::DecodeUtf8(trimmed, i, cp);
        // A decoded length of 0 must end the loop, since i would otherwise never move on.
        if (length == 0 || !Allowed(cp)) return std::nullopt;
        i += length;
    }
    if (count < 1 || count > 20) return std::nullopt;
    return trimmed;
}

// OpenFile leaves db_ null when it gives up, which leads to the memory store here just as an empty
// path does. Only a memory store that fails as well makes the constructor throw.
LeaderboardStore::LeaderboardStore(const std::filesystem::path& file, uint64_t seed) : random_(seed) {
    if (!file.empty()) OpenFile(file);
    if (!db_) {
        sqlite3_open(":memory:", &db_);
        if (!Prepare()) throw std::runtime_error("the game services' store cannot start in memory");
    }
}

LeaderboardStore::~LeaderboardStore() {
    Close();
}

// Statements are finalized first, because sqlite3_close refuses a connection that still has some.
// Also used between two attempts to open a file, so it leaves the object ready for a new
// connection: no handle, no cached statements, and an order marked as unloaded.
void LeaderboardStore::Close() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
    dataVersion_ = -1;
}

sqlite3_stmt* LeaderboardStore::Prepared(const char* sql) const {
    // The reference is to the cache's own slot, so a successful prepare fills the cache directly.
    // After a failure the empty slot is removed again, and the next call tries afresh.
    sqlite3_stmt*& stmt = statements_[sql];
    if (!stmt && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        statements_.erase(sql);
        throw RequestFailedError(std::string("the store cannot prepare a query: ") + sqlite3_errmsg(db_));
    }
    return stmt;
}

// Opens the file, or leaves db_ null if it cannot be used. There are at most two attempts: the
// second runs only after a damaged file has been moved aside, and then works on a new file under
// the old name.
void LeaderboardStore::OpenFile(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK && Prepare()) {
            persistent_ = true;
            return;
        }
        // Both the text and the code belong to the connection, so they are read before Close.
        // SQLite usually hands out a handle even when opening fails; a null one means it had no
        // memory for it.
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        int code = db_ ? sqlite3_errcode(db_) : rc;
        Close();
        // Any other code, such as that of a busy or unwritable file, leaves the file where it is
        // and the board goes to memory.
        if (attempt == 0 && (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)) {
            auto aside = file;
            aside += ".damaged-" + UtcStamp();
            std::filesystem::rename(file, aside, ec);
            // The journal beside it belongs to the damaged file, never to the fresh one.
            for (const char* companion : {"-wal", "-shm"}) {
                auto from = file, to = aside;
                from += companion;
                to += companion;
                std::error_code ignored;
                if (std::filesystem::exists(from, ignored)) std::filesystem::rename(from, to, ignored);
            }
            engine::Log::Warning("the game services' store " + file.string() + " is damaged (" + why +
                                 "); moved aside to " + aside.string() + ", starting afresh");
            // Here ec holds the result of renaming the main file; the companions use their own
            // error code so as not to overwrite it. If that rename failed, a second attempt would
            // only meet the same file.
            if (!ec) continue;
        }
        engine::Log::Error("the game services' store " + file.string() + " cannot be used (" + why +
                           "); keeping the board in memory");
        return;
    }
}

// Sets up a newly opened connection: journal mode, tables, a check of the columns, then the first
// load of the order. Returns false rather than throwing, so that OpenFile can still read the error
// from the connection.
bool LeaderboardStore::Prepare() {
    // A write-ahead log: a commit is one append and survives the process being killed (a power cut may
    // lose the last commits, never the file), and a score inside a frame does not wait for the disk. A store
    // in memory keeps its own journal.
    if (sqlite3_exec(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        return false;
    // One transaction: a fresh file is made with one commit, not one per table. Files of earlier builds lack
    // only the order-number index, which this adds.
    const std::string schema = std::string("BEGIN;") + kSchema + "COMMIT;";
    // On failure the caller reads the error and closes the connection, which rolls back.
    if (sqlite3_exec(db_, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    // A file that opens but does not hold our tables' layout counts as damaged too.
    if (sqlite3_exec(db_, "SELECT id, name, discriminator FROM players LIMIT 1", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db_, "SELECT board, player, score, seq FROM scores LIMIT 1", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        return false;
    try {
        Sync();
    } catch (const RequestFailedError&) {
        return false;
    }
    return true;
}

void LeaderboardStore::Sync() const {
    int64_t version;
    {
        Statement s(db_, Prepared("PRAGMA data_version"));
        s.Row();
        version = s.Number(0);
    }
    if (version == dataVersion_) return;
    // Another connection to the file committed (or the order was never loaded): read it again.
    dataVersion_ = -1;
    // The version was taken before these rows. If another connection commits in between, the
    // stored version is already old and the next Sync reads again; taken afterwards, it could hide
    // that commit.
    std::vector<RankKey> keys;
    Statement s(db_, Prepared("SELECT score, seq FROM scores WHERE board = ? ORDER BY score DESC, seq ASC"));
    s.Bind(kTotalScoreBoard);
    while (s.Row()) keys.push_back({int32_t(s.Number(0)), s.Number(1)});
    order_.Assign(keys);
    // Set last, so an exception while loading leaves -1 in place and the next Sync starts over.
    dataVersion_ = version;
}

// Builds 24 hexadecimal digits from the seeded generator, so ids repeat from run to run with the
// same seed. The upper bound must be exclusive, as index 16 is the string's closing zero.
std::string LeaderboardStore::NewId() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 24; ++i) id += kHex[random_.Range(0, 16)];
    return id;
}

int LeaderboardStore::DrawDiscriminator() {
    // With the upper bound exclusive this gives 1 to 9999, which fits the four digits of the
    // name's tag.
    return random_.Range(1, 10000);
}

// There are 12 times 12 pairs, so names may repeat even with their tag. Nothing requires them to
// be unique; the id identifies a player.
std::string LeaderboardStore::GeneratedName() {
    return std::string(kAdjectives[size_t(random_.Range(0, int(kAdjectives.size())))]) +
           kNouns[size_t(random_.Range(0, int(kNouns.size())))];
}

namespace {
// Pads to four digits: "Ana" with 42 becomes "Ana#0042".
std::string WithDiscriminator(const std::string& name, int64_t discriminator) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "#%04d", int(discriminator));
    return name + tag;
}
}  // namespace

std::string LeaderboardStore::CreatePlayer() {
    // A store reopened with the same seed draws the same ids again: skip those already taken.
    std::string id = NewId();
    while (HasPlayer(id)) id = NewId();
    int discriminator = DrawDiscriminator();
    // The Bind calls must follow the order of the columns in the SQL. The temporary Statement
    // lives to the end of the whole expression, so the reset comes after Run.
    Statement(db_, Prepared("INSERT INTO players (id, name, discriminator) VALUES (?, ?, ?)"))
        .Bind(id)
        .Bind(WithDiscriminator(GeneratedName(), discriminator))
        .Bind(discriminator)
        .Run();
    return id;
}

// Stores the name as given, without ValidName and without adding a tag. The row keeps the
// discriminator drawn in CreatePlayer, which a later Rename will append.
std::string LeaderboardStore::CreatePlayerNamed(const std::string& serviceName) {
    std::string id = CreatePlayer();
    SetServiceName(id, serviceName);
    return id;
}

bool LeaderboardStore::HasPlayer(const std::string& id) const {
    Statement s(db_, Prepared("SELECT 1 FROM players WHERE id = ?"));
    return s.Bind(id).Row();
}

std::string LeaderboardStore::Name(const std::string& id) const {
    Statement s(db_, Prepared("SELECT name FROM players WHERE id = ?"));
    if (!s.Bind(id).Row()) throw RequestFailedError("no such player");
    return s.Text(0);
}

// The player keeps the same discriminator through each rename, so only the part before the '#'
// changes. Returns the full name as stored.
std::string LeaderboardStore::Rename(const std::string& id, const std::string& name) {
    std::optional<std::string> valid = ValidName(name);
    if (!valid) throw RequestFailedError(kNameRefusal);
    std::string serviceName;
    {
        Statement s(db_, Prepared("SELECT discriminator FROM players WHERE id = ?"));
        if (!s.Bind(id).Row()) throw RequestFailedError("no such player");
        serviceName = WithDiscriminator(*valid, s.Number(0));
    }
    SetServiceName(id, serviceName);
    return serviceName;
}

// An unknown id changes no row and raises no error; the callers here make sure the player exists.
void LeaderboardStore::SetServiceName(const std::string& id, const std::string& serviceName) {
    Statement(db_, Prepared("UPDATE players SET name = ? WHERE id = ?")).Bind(serviceName).Bind(id).Run();
}

void LeaderboardStore::CheckBoard(const std::string& board) const {
    if (board != kTotalScoreBoard) throw LeaderboardError(kBoardNotFound, "no board '" + board + "'");
}

// Keeps the player's best score and returns the resulting entry, which may show an older, higher
// score than the one submitted. The checks on the number come before any cast to 32 bits: 12.5,
// infinity and 2147483648 are all refused.
BoardEntry LeaderboardStore::Submit(const std::string& board, const std::string& id, double score) {
    CheckBoard(board);
    if (!std::isfinite(score) || score != std::floor(score) || score < INT32_MIN || score > INT32_MAX)
        throw RequestFailedError("the score must be a whole number within 32 bits");
    Sync();
    std::optional<Entry> entry = Find(board, id);
    if (!entry) throw RequestFailedError("no such player");
    // An equal score is not stored again. It would get a newer seq and drop the player below
    // others with that score: 500 at seq 3 stays at seq 3 when 500 comes again, while 501 gets a
    // new seq.
    if (!entry->key || int32_t(score) > entry->key->score)
        entry->key = Place(board, id, int32_t(score), entry->key);
    return {entry->name, int32_t(order_.Before(*entry->key)), double(entry->key->score)};
}

// Overwrites the score even with a lower one, unlike Submit, and checks neither the board nor the
// player. The old key is read first because Place needs it to take the player out of the order.
void LeaderboardStore::SetScore(const std::string& board, const std::string& id, int32_t score) {
    Sync();
    std::optional<RankKey> stored;
    {
        Statement s(db_, Prepared("SELECT score, seq FROM scores WHERE board = ? AND player = ?"));
        if (s.Bind(board).Bind(id).Row()) stored = RankKey{int32_t(s.Number(0)), s.Number(1)};
    }
    Place(board, id, score, stored);
}

// Writes the row and moves the player within order_. The caller must have run Sync, and stored
// must be the key now in the table, or empty if there is none; otherwise a stale key would stay in
// the order. The new seq is one above the highest on all boards: 8 after 7, and 1 in an empty
// table.
RankKey LeaderboardStore::Place(const std::string& board, const std::string& id, int32_t score,
                                std::optional<RankKey> stored) {
    // The sequence number records when the score was reached: an equal score reached later ranks below.
    RankKey key{score, 0};
    {
        Statement s(db_,
                    Prepared("INSERT INTO scores (board, player, score, seq) VALUES (?, ?, ?, "
                             "(SELECT COALESCE(MAX(seq), 0) + 1 FROM scores)) ON CONFLICT (board, player) "
                             "DO UPDATE SET score = excluded.score, seq = excluded.seq RETURNING seq"));
        if (!s.Bind(board).Bind(id).Bind(int64_t(score)).Row())
            throw RequestFailedError("the store did not keep the score");
        key.seq = s.Number(0);
        // Stepped to its end, the statement commits here, reports a failed commit, and lets the log's
        // automatic checkpoint run; a reset alone would do neither.
        s.Run();
    }
    // The order covers this one board; scores of others exist in the table alone.
    if (board != kTotalScoreBoard) return key;
    // Until both steps are done the order counts as unloaded, so a failure in between reloads it.
    int64_t version = std::exchange(dataVersion_, -1);
    if (stored) order_.Erase(*stored);
    order_.Insert(key);
    // Puts back the version from the last Sync, not a fresh one, so a commit made elsewhere since
    // then still causes a reload.
    dataVersion_ = version;
    return key;
}

// Reads the page straight from the table, so it needs no Sync. Ranks are counted from 0 as rows
// arrive.
std::vector<BoardEntry> LeaderboardStore::Top(const std::string& board, int limit) const {
    CheckBoard(board);
    std::vector<BoardEntry> page;
    // SQLite takes a negative LIMIT as no limit at all, so this must be caught here.
    if (limit <= 0) return page;
    Statement s(db_, Prepared("SELECT p.name, s.score FROM scores s JOIN players p ON p.id = s.player WHERE "
                              "s.board = ? ORDER BY s.score DESC, s.seq ASC LIMIT ?"));
    s.Bind(board).Bind(int64_t(limit));
    while (s.Row()) page.push_back({s.Text(0), int32_t(page.size()), double(s.Number(1))});
    return page;
}

// An unknown player and one without a score give the same error, whereas Submit reports an unknown
// player separately.
BoardEntry LeaderboardStore::Own(const std::string& board, const std::string& id) const {
    CheckBoard(board);
    Sync();
    std::optional<Entry> entry = Find(board, id);
    if (!entry || !entry->key) throw LeaderboardError(kEntryNotFound, "the player has no score");
    return {entry->name, int32_t(order_.Before(*entry->key)), double(entry->key->score)};
}

// The left join returns a row for a player without a score too. Hence no result means no such
// player, and a result without a key means no score yet.
std::optional<LeaderboardStore::Entry> LeaderboardStore::Find(const std::string& board,
                                                              const std::string& id) const {
    Statement s(db_,
                Prepared("SELECT p.name, s.score, s.seq FROM players p LEFT JOIN scores s ON s.board = ? "
                         "AND s.player = p.id WHERE p.id = ?"));
    if (!s.Bind(board).Bind(id).Row()) return std::nullopt;
    Entry entry{s.Text(0), std::nullopt};
    if (!s.Null(1)) entry.key = RankKey{int32_t(s.Number(1)), s.Number(2)};
    return entry;
}

// Does not check the board: an unknown one simply has no score.
std::optional<int32_t> LeaderboardStore::ScoreOf(const std::string& board, const std::string& id) const {
    Statement s(db_, Prepared("SELECT score FROM scores WHERE board = ? AND player = ?"));
    if (!s.Bind(board).Bind(id).Row()) return std::nullopt;
    return int32_t(s.Number(0));
}

// A key that was never set gives no value, which differs from one set to an empty text.
std::optional<std::string> LeaderboardStore::Meta(const std::string& key) const {
    Statement s(db_, Prepared("SELECT value FROM meta WHERE key = ?"));
    if (!s.Bind(key).Row()) return std::nullopt;
    return s.Text(0);
}

void LeaderboardStore::SetMeta(const std::string& key, const std::string& value) {
    Statement(db_,
              Prepared("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = "
                       "excluded.value"))
        .Bind(key)
        .Bind(value)
        .Run();
}

}  // namespace services
