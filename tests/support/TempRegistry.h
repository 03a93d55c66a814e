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

    // Puts a value straight into the store, as another program might have left it. The store
    // and the key are made by the store's own code, so that the tables are the program's.
    void Put(const std::string& key, const std::string& name, int type, const std::string& data) {
        TRegKey handle = 0;
        if (TRegistryBackend::Real().OpenKey(key, true, handle) != 0)
            throw std::runtime_error("cannot create the key " + key);
        TRegistryBackend::Real().CloseKey(handle);
        sqlite3* db = nullptr;
        sqlite3_open(Path().c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO reg_values(key_id, name, type, data) "
                           "VALUES((SELECT id FROM reg_keys WHERE path = ?1), ?2, ?3, ?4)",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, type);
        sqlite3_bind_blob(st, 4, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
        const bool stored = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (!stored)
            throw std::runtime_error("cannot store the value " + name);
    }

private:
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
