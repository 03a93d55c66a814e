#include "../ErrorCodes.h"
#include "../RegistryApi.h"
#include "../Waits.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

namespace {

const char* const Schema = "CREATE TABLE IF NOT EXISTS reg_keys("
                           "  id INTEGER PRIMARY KEY,"
                           "  path TEXT NOT NULL UNIQUE COLLATE NOCASE);"
                           "CREATE TABLE IF NOT EXISTS reg_values("
                           "  key_id INTEGER NOT NULL REFERENCES reg_keys(id),"
                           "  name TEXT NOT NULL COLLATE NOCASE,"
                           "  type INTEGER NOT NULL,"
                           "  data BLOB NOT NULL,"
                           "  PRIMARY KEY(key_id, name));";

struct TDatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using TDatabase = std::unique_ptr<sqlite3, TDatabaseCloser>;

// One prepared statement, finalized on every way out; parameters are always bound.
class TStatement {
public:
    TStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &FStatement, nullptr) != SQLITE_OK)
            FStatement = nullptr;
    }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    ~TStatement() { sqlite3_finalize(FStatement); }

    bool Valid() const { return FStatement != nullptr; }
    TStatement& Bind(int index, const std::string& text) {
        sqlite3_bind_text(FStatement, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    TStatement& BindBlob(int index, const std::string& bytes) {
        sqlite3_bind_blob(FStatement, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    TStatement& Bind(int index, int64_t value) {
        sqlite3_bind_int64(FStatement, index, value);
        return *this;
    }
    int Step() { return FStatement ? sqlite3_step(FStatement) : SQLITE_ERROR; }
    int64_t Int(int column) { return sqlite3_column_int64(FStatement, column); }
    std::string Text(int column) {
        const auto* text = sqlite3_column_text(FStatement, column);
        return text ? reinterpret_cast<const char*>(text) : std::string();
    }
    std::string Blob(int column) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(FStatement, column));
        const int size = sqlite3_column_bytes(FStatement, column);
        return bytes ? std::string(bytes, static_cast<size_t>(size)) : std::string();
    }

private:
    sqlite3_stmt* FStatement = nullptr;
};

// How long the store waits for another copy's lock: loading gives up soon (the lists then stay
// empty), storing waits longer, so that copies ending together all keep their values.
constexpr std::chrono::milliseconds LoadingLockLimit{2000};
constexpr std::chrono::milliseconds StoringLockLimit{30000};

// The wait for another copy's lock on one connection. A connection opened for loading has one
// bound for all its waits; one opened for storing has a bound for each.
struct TLockWait {
    std::chrono::milliseconds Limit;
    bool OneBound;
    TWaitBound Bound;
    TWaitBound NextHook;
};

// Waits in short steps of 1 to 3 ms. SQLite's own waiting backs off to 100 ms steps, and a copy
// that sleeps that long keeps losing the lock to those that poll sooner; short steps let every
// copy have its turn. The wait hook runs every WaitSlice; the wait ends at its bound, or when
// the hook gives up.
int WaitForLock(void* data, int attempts) {
    auto& wait = *static_cast<TLockWait*>(data);
    if (attempts == 0) {
        if (!wait.OneBound)
            wait.Bound = TWaitBound::After(wait.Limit);
        wait.NextHook = TWaitBound::After(WaitSlice);
    }
    if (wait.Bound.Expired())
        return 0;
    if (wait.NextHook.Expired()) {
        wait.NextHook = TWaitBound::After(WaitSlice);
        try {
            if (RunWaitHook() == TWaitVerdict::Abandon)
                return 0;
        } catch (...) {
            // Nothing may unwind through SQLite: a hook that raised ends the wait.
            return 0;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempts % 3));
    return 1;
}

bool Execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs body inside its own write transaction, committed only when body succeeds.
template <typename TBody> bool InWriteTransaction(sqlite3* db, TBody body) {
    if (!Execute(db, "BEGIN IMMEDIATE"))
        return false;
    if (body() && Execute(db, "COMMIT"))
        return true;
    Execute(db, "ROLLBACK");
    return false;
}

std::string NormalizedPath(const std::string& path) {
    size_t first = path.find_first_not_of('\\');
    size_t last = path.find_last_not_of('\\');
    if (first == std::string::npos)
        return {};
    return path.substr(first, last - first + 1);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Only a regular file can be a store. Opening anything else could wait for good (a FIFO waits
// for its writer) or reach a device, so it is refused by its type before it is opened.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasStoreTables(sqlite3* db) {
    TStatement query(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                         "('reg_keys', 'reg_values')");
    return query.Valid() && query.Step() == SQLITE_ROW && query.Int(0) == 2;
}

// Creates the folder and every missing folder above it, private to the user.
bool MakeFolders(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0)
        return true;
    const auto slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// An open store: its connection and the wait for other copies' locks on it. The wait is
// declared first, so that it outlives the connection whose busy handler points at it.
struct TStore {
    TLockWait LockWait;
    TDatabase Db;
};

// Opens the store: read-only for loading, so that a store this user may only read still gives
// its lists; read-write with create for storing. A file that exists but is not a store is never
// written to, and one that is not a regular file is not opened at all. Symbolic links are followed,
// in the folders and for the file: a configuration folder kept elsewhere and linked into place is
// common.
std::unique_ptr<TStore> OpenStore(bool create, int32_t& error) {
    const std::string path = RegistryStorePath();
    const bool existed = FileExists(path);
    // No store yet: as a key that does not exist.
    error = ERROR_FILE_NOT_FOUND;
    if (!existed && !create)
        return nullptr;
    error = ERROR_CANTOPEN;
    // A FIFO, a device or a folder at the store's path: a store that cannot be opened.
    if (existed && !IsRegularFile(path))
        return nullptr;
    if (!existed) {
        // The store's own folder, and those above it, as a fresh account may lack them.
        const auto slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0)
            MakeFolders(path.substr(0, slash));
    }
    auto store = std::make_unique<TStore>();
    store->LockWait.Limit = create ? StoringLockLimit : LoadingLockLimit;
    store->LockWait.OneBound = !create;
    store->LockWait.Bound = TWaitBound::After(store->LockWait.Limit);
    sqlite3* raw = nullptr;
    const int access = !create   ? SQLITE_OPEN_READONLY
                       : existed ? SQLITE_OPEN_READWRITE
                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, access | SQLITE_OPEN_NOMUTEX, nullptr);
    store->Db.reset(raw);
    if (rc != SQLITE_OK || (create && sqlite3_db_readonly(raw, "main") != 0))
        return nullptr;
    sqlite3_busy_handler(raw, WaitForLock, &store->LockWait);
    if (HasStoreTables(raw))
        return store;
    // Only a file we created ourselves gets the tables; any other file is not ours to write.
    if (existed || !InWriteTransaction(raw, [&] { return Execute(raw, Schema); }))
        return nullptr;
    return store;
}

// The key's id; ERROR_FILE_NOT_FOUND when there is no such key, ERROR_CANTREAD when the store
// did not answer (locked by another copy beyond the bound): then nothing is known about the key.
int32_t FindKey(sqlite3* db, const std::string& path, int64_t& id) {
    TStatement query(db, "SELECT id FROM reg_keys WHERE path = ?1");
    const int rc = query.Bind(1, path).Step();
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return ERROR_CANTREAD;
    id = query.Int(0);
    return 0;
}

// Creates the key and every key above it.
bool CreateKeyPath(sqlite3* db, const std::string& path) {
    size_t end = 0;
    do {
        end = path.find('\\', end + 1);
        const std::string prefix = path.substr(0, end);
        TStatement insert(db, "INSERT OR IGNORE INTO reg_keys(path) VALUES(?1)");
        if (insert.Bind(1, prefix).Step() != SQLITE_DONE)
            return false;
    } while (end != std::string::npos);
    return true;
}

// A read transaction, ended on every way out: what is read inside it is one version of the
// store, whatever other copies write meanwhile.
class TReadTransaction {
public:
    explicit TReadTransaction(sqlite3* db) : FDb(db), FBegun(Execute(db, "BEGIN")) {}
    TReadTransaction(const TReadTransaction&) = delete;
    TReadTransaction& operator=(const TReadTransaction&) = delete;
    ~TReadTransaction() {
        if (FBegun && !Execute(FDb, "COMMIT"))
            Execute(FDb, "ROLLBACK");
    }
    bool Begun() const { return FBegun; }

private:
    sqlite3* FDb;
    bool FBegun;
};

struct TBlobCloser {
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};
using TBlob = std::unique_ptr<sqlite3_blob, TBlobCloser>;

// A value's type and size, and its bytes when data is given. A value longer than
// MaxRegistryValueSize counts as missing and is never read: its size comes from the record's
// header through a blob handle, which reads none of the value. length() would do so for a blob
// only; a text value it reads whole, to count its characters.
int32_t ReadValue(sqlite3* db, int64_t keyId, const std::string& name, uint32_t& type,
                  uint32_t& size, std::string* data) {
    const TReadTransaction transaction(db);
    if (!transaction.Begun())
        return ERROR_CANTREAD;
    TStatement query(db, "SELECT rowid, type, typeof(data) FROM reg_values "
                         "WHERE key_id = ?1 AND name = ?2");
    const int rc = query.Bind(1, keyId).Bind(2, name).Step();
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return ERROR_CANTREAD;
    const int64_t row = query.Int(0);
    const auto valueType = static_cast<uint32_t>(query.Int(1));
    const std::string storage = query.Text(2);
    std::string bytes;
    size_t length = 0;
    if (storage == "text" || storage == "blob") {
        sqlite3_blob* raw = nullptr;
        const int opened = sqlite3_blob_open(db, "main", "reg_values", "data", row, 0, &raw);
        const TBlob blob(raw);
        if (opened != SQLITE_OK)
            return ERROR_CANTREAD;
        const int stored = sqlite3_blob_bytes(raw);
        if (stored < 0 || static_cast<uint32_t>(stored) > MaxRegistryValueSize)
            return ERROR_FILE_NOT_FOUND;
        length = static_cast<size_t>(stored);
        if (data) {
            bytes.resize(length);
            if (stored > 0 && sqlite3_blob_read(raw, bytes.data(), stored, 0) != SQLITE_OK)
                return ERROR_CANTREAD;
        }
    } else {
        // A number (or nothing) that another program stored: its text form, a few bytes.
        TStatement number(db, "SELECT CAST(data AS BLOB) FROM reg_values WHERE rowid = ?1");
        if (number.Bind(1, row).Step() != SQLITE_ROW)
            return ERROR_CANTREAD;
        bytes = number.Blob(0);
        length = bytes.size();
    }
    type = valueType;
    size = static_cast<uint32_t>(length);
    if (data)
        *data = std::move(bytes);
    return 0;
}

struct TOpenKey {
    std::unique_ptr<TStore> Store;
    int64_t Id;
};

// Keys are shared while a call uses them: the wait hook may run a handler that closes keys in
// the middle of a call, and no lock is held across a wait.
class TSqliteRegistryApi final : public IRegistryApi {
public:
    int32_t OpenKey(const std::string& path, bool create, TRegKey& key) override {
        const std::string normalized = NormalizedPath(path);
        int32_t error = 0;
        std::unique_ptr<TStore> store = OpenStore(create, error);
        if (!store)
            return error;
        sqlite3* db = store->Db.get();
        int64_t id = 0;
        error = FindKey(db, normalized, id);
        if (error == ERROR_FILE_NOT_FOUND && create) {
            if (!InWriteTransaction(db, [&] { return CreateKeyPath(db, normalized); }))
                return ERROR_CANTWRITE;
            error = FindKey(db, normalized, id);
        }
        if (error != 0)
            return error;
        auto open = std::make_shared<TOpenKey>(TOpenKey{std::move(store), id});
        std::lock_guard guard(FMutex);
        key = ++FLastHandle;
        FKeys.emplace(key, std::move(open));
        return 0;
    }

    int32_t QueryValueInfo(TRegKey key, const std::string& name, uint32_t& type,
                           uint32_t& size) override {
        const std::shared_ptr<TOpenKey> open = Find(key);
        if (!open)
            return ERROR_INVALID_HANDLE;
        return ReadValue(open->Store->Db.get(), open->Id, name, type, size, nullptr);
    }

    int32_t QueryValueData(TRegKey key, const std::string& name, uint32_t& type,
                           std::string& data) override {
        const std::shared_ptr<TOpenKey> open = Find(key);
        if (!open)
            return ERROR_INVALID_HANDLE;
        uint32_t size = 0;
        return ReadValue(open->Store->Db.get(), open->Id, name, type, size, &data);
    }

    int32_t SetValue(TRegKey key, const std::string& name, uint32_t type,
                     const std::string& data) override {
        const std::shared_ptr<TOpenKey> open = Find(key);
        if (!open)
            return ERROR_INVALID_HANDLE;
        sqlite3* db = open->Store->Db.get();
        const bool written = InWriteTransaction(db, [&] {
            TStatement upsert(db, "INSERT OR REPLACE INTO reg_values(key_id, name, type, data) "
                                  "VALUES(?1, ?2, ?3, ?4)");
            return upsert.Bind(1, open->Id)
                       .Bind(2, name)
                       .Bind(3, static_cast<int64_t>(type))
                       .BindBlob(4, data)
                       .Step() == SQLITE_DONE;
        });
        return written ? 0 : ERROR_CANTWRITE;
    }

    int32_t CloseKey(TRegKey key) override {
        std::shared_ptr<TOpenKey> open;
        {
            std::lock_guard guard(FMutex);
            const auto it = FKeys.find(key);
            if (it == FKeys.end())
                return ERROR_INVALID_HANDLE;
            open = std::move(it->second);
            FKeys.erase(it);
        }
        return 0;
    }

private:
    std::shared_ptr<TOpenKey> Find(TRegKey key) {
        std::lock_guard guard(FMutex);
        const auto it = FKeys.find(key);
        return it == FKeys.end() ? nullptr : it->second;
    }

    std::mutex FMutex;
    std::map<TRegKey, std::shared_ptr<TOpenKey>> FKeys;
    TRegKey FLastHandle = 0;
};

} // namespace

std::string RegistryStorePath() {
    if (const char* path = std::getenv("KESTROLYN_REGISTRY"); path && *path)
        return path;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::string(config) + "/kestrolyn/registry.sqlite3";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/kestrolyn/registry.sqlite3";
}

template <> std::unique_ptr<IRegistryApi> TBackend<IRegistryApi>::MakeReal() {
    return std::make_unique<TSqliteRegistryApi>();
}
