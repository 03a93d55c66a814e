#pragma once

#include "platform/RegistryApi.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

// A registry store of the test's own: KESTROLYN_REGISTRY points at a file in a temporary
// folder for the fixture's lifetime.
class TTempRegistry {
public:
    TTempRegistry() { ::setenv("KESTROLYN_REGISTRY", Path().c_str(), 1); }
    TTempRegistry(const TTempRegistry&) = delete;
    TTempRegistry& operator=(const TTempRegistry&) = delete;
    ~TTempRegistry() { ::unsetenv("KESTROLYN_REGISTRY"); }

    std::string Path() const { return FDir.Path("registry.sqlite3"); }
    const TTempDir& Dir() const { return FDir; }

    // How SQLite keeps a value's bytes: the program writes blobs, another program may write text.
    enum class TStoredAs { Blob, Text };

    // Puts a value straight into the store, as another program might have left it. The store
    // and the key are made by the store's own code, so that the tables are the program's.
    void Put(const std::string& key, const std::string& name, int type, const std::string& data,
             TStoredAs storedAs = TStoredAs::Blob) {
        TRegKey handle = 0;
        if (TRegistryBackend::Real().OpenKey(key, true, handle) != 0)
            throw std::runtime_error("cannot create the key " + key);
        TRegistryBackend::Real().CloseKey(handle);
        TValueStatement insert(Path(), SQLITE_OPEN_READWRITE,
                               "INSERT OR REPLACE INTO reg_values(key_id, name, type, data) "
                               "VALUES((SELECT id FROM reg_keys WHERE path = ?1), ?2, ?3, ?4)",
                               key, name);
        sqlite3_bind_int(insert.St, 3, type);
        if (storedAs == TStoredAs::Text)
            sqlite3_bind_text(insert.St, 4, data.data(), static_cast<int>(data.size()),
                              SQLITE_TRANSIENT);
        else
            sqlite3_bind_blob(insert.St, 4, data.data(), static_cast<int>(data.size()),
                              SQLITE_TRANSIENT);
        if (sqlite3_step(insert.St) != SQLITE_DONE)
            throw std::runtime_error("cannot store the value " + name);
    }

    // The data bytes of a stored value, read from the store's file itself; "(none)" when the
    // store has no such value.
    std::string Stored(const std::string& key, const std::string& name) const {
        TValueStatement select(Path(), SQLITE_OPEN_READONLY,
                               "SELECT data FROM reg_values JOIN reg_keys ON reg_keys.id = key_id "
                               "WHERE path = ?1 AND name = ?2",
                               key, name);
        if (sqlite3_step(select.St) != SQLITE_ROW)
            return "(none)";
        return std::string(static_cast<const char*>(sqlite3_column_blob(select.St, 0)),
                           static_cast<size_t>(sqlite3_column_bytes(select.St, 0)));
    }

    // The type of a stored value, read from the store's file itself; -1 when there is none.
    int StoredType(const std::string& key, const std::string& name) const {
        TValueStatement select(Path(), SQLITE_OPEN_READONLY,
                               "SELECT type FROM reg_values JOIN reg_keys ON reg_keys.id = key_id "
                               "WHERE path = ?1 AND name = ?2",
                               key, name);
        return sqlite3_step(select.St) == SQLITE_ROW ? sqlite3_column_int(select.St, 0) : -1;
    }

    // Whether the store's file holds the key.
    bool HasKey(const std::string& key) const {
        TValueStatement select(Path(), SQLITE_OPEN_READONLY,
                               "SELECT id FROM reg_keys WHERE path = ?1 AND ?2 = ?2", key, "");
        return sqlite3_step(select.St) == SQLITE_ROW;
    }

private:
    // A statement on the store's file about one value: ?1 its key, ?2 its name.
    struct TValueStatement {
        TValueStatement(const std::string& path, int flags, const char* sql, const std::string& key,
                        const std::string& name) {
            sqlite3_open_v2(path.c_str(), &Db, flags, nullptr);
            sqlite3_prepare_v2(Db, sql, -1, &St, nullptr);
            sqlite3_bind_text(St, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(St, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        }
        TValueStatement(const TValueStatement&) = delete;
        TValueStatement& operator=(const TValueStatement&) = delete;
        ~TValueStatement() {
            sqlite3_finalize(St);
            sqlite3_close(Db);
        }
        sqlite3* Db = nullptr;
        sqlite3_stmt* St = nullptr;
    };

    TTempDir FDir;
};

// Another program's connection holding the store's lock (BEGIN EXCLUSIVE) until it is freed.
class TStoreLock {
public:
    explicit TStoreLock(const std::string& path) {
        sqlite3_open(path.c_str(), &FDb);
        FHeld = sqlite3_exec(FDb, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;
    ~TStoreLock() { Release(); }
    bool Held() const { return FHeld; }
    void Release() {
        if (FDb)
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(FDb);
        FDb = nullptr;
    }

private:
    sqlite3* FDb = nullptr;
    bool FHeld = false;
};

inline bool StoreIntact(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    const bool ok = sqlite3_step(st) == SQLITE_ROW &&
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}
