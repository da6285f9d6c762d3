#include "registry_store.h"

#include "folder_lock.h"
#include "private_folder.h"
#include "qlwin/error.h"
#include "qlwin/registry.h"
#include "set_aside.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace registry_store {
namespace {

// How long a writer waits for another process's transaction before giving up.
constexpr int kBusyTimeoutMs = 10000;

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  path TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,"
    "  parent TEXT COLLATE NOCASE);"
    "CREATE INDEX IF NOT EXISTS reg_keys_parent ON reg_keys(parent);"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  key TEXT NOT NULL COLLATE NOCASE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY(key, name));"
    "INSERT OR IGNORE INTO reg_keys VALUES('HKEY_LOCAL_MACHINE', NULL), ('HKEY_CLASSES_ROOT', NULL);"
    "PRAGMA user_version = 1;";

LONG WriteError(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    default: return ERROR_CANTWRITE;
  }
}

std::string ParentPath(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
  ~Statement() { sqlite3_finalize(m_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(const std::string& text) {
    if (m_rc == SQLITE_OK) m_rc = sqlite3_bind_text(m_stmt, ++m_index, text.c_str(), -1, SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(sqlite3_int64 number) {
    if (m_rc == SQLITE_OK) m_rc = sqlite3_bind_int64(m_stmt, ++m_index, number);
    return *this;
  }
  Statement& BindBlob(const BYTE* data, DWORD size) {
    // A zero-length blob from a null pointer would bind SQL NULL.
    static const BYTE kNothing = 0;
    if (m_rc == SQLITE_OK)
      m_rc = sqlite3_bind_blob(m_stmt, ++m_index, size ? data : &kNothing, static_cast<int>(size), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return m_rc == SQLITE_OK ? sqlite3_step(m_stmt) : m_rc; }
  sqlite3_stmt* get() const { return m_stmt; }

 private:
  sqlite3_stmt* m_stmt = nullptr;
  int m_rc;
  int m_index = 0;
};

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// A write transaction, rolled back unless committed. Taking the write lock at the start
// means a waiting writer always sees the other's committed state.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : m_db(db), m_rc(Exec(db, "BEGIN IMMEDIATE")) {}
  ~WriteTransaction() {
    if (m_rc == SQLITE_OK && !m_committed) Exec(m_db, "ROLLBACK");
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  int BeginResult() const { return m_rc; }
  // SQLITE_OK or the error of the commit.
  int Finish() {
    const int rc = Exec(m_db, "COMMIT");
    m_committed = rc == SQLITE_OK;
    return rc;
  }
  LONG Commit() {
    const int rc = Finish();
    return rc == SQLITE_OK ? ERROR_SUCCESS : WriteError(rc);
  }

 private:
  sqlite3* m_db;
  int m_rc;
  bool m_committed = false;
};

// Runs a pragma that another process's first opening may hold up for a moment, since
// a change of journal mode does not wait on its own.
int ExecWaiting(sqlite3* db, const char* sql) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  int rc = Exec(db, sql);
  while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    rc = Exec(db, sql);
  }
  return rc;
}

// SQLite makes a new file with the process's umask, and its journal files take the
// file's mode: the file is made first, private to the user.
void MakePrivateFile(const std::string& file) {
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) close(fd);
}

// What the registry file was found to be when opened.
enum class Health {
  kSound,
  kDamaged,     // not a registry file: not a database, a damaged one, one of another kind, not a file
  kUnwritable,  // cannot be written (and maybe not read either)
  kFailed,      // could not be opened for another reason, such as another process keeping it busy
};

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

struct Opening {
  Health health = Health::kFailed;
  Connection db;       // open when sound, and when it cannot be written but can be read
  std::string reason;  // why it is damaged or cannot be written
};

// Why a file cannot be written, in words.
std::string WriteProblem(const std::string& file, int rc) {
  if (access(file.c_str(), W_OK) != 0) return std::strerror(errno);
  if (access(ParentFolder(file).c_str(), W_OK) != 0) return std::string("its folder: ") + std::strerror(errno);
  return sqlite3_errstr(rc);
}

// What an error met while opening says of the file. Busy and locked are never damage.
Opening Found(int rc, const std::string& file) {
  Opening opening;
  switch (rc & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      opening.health = Health::kDamaged;
      opening.reason = sqlite3_errstr(rc & 0xFF);
      break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      opening.health = Health::kUnwritable;
      opening.reason = WriteProblem(file, rc);
      break;
    default: break;
  }
  return opening;
}

// SQLite's quick check of every page, then a look at the tables: the registry's own, or
// none yet in a new file. SQLITE_OK, SQLITE_CORRUPT for a damaged file, SQLITE_NOTADB for
// a database of another kind, or the error that stopped the check.
int CheckFile(sqlite3* db) {
  {
    Statement check(db, "PRAGMA quick_check");
    int rc;
    while ((rc = check.Step()) == SQLITE_ROW) {
      const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
      if (!verdict || std::strcmp(verdict, "ok") != 0) return SQLITE_CORRUPT;
    }
    if (rc != SQLITE_DONE) return rc;
  }
  Statement tables(db,
                   "SELECT count(*), coalesce(sum(name IN ('reg_keys', 'reg_values')), 0) FROM sqlite_master"
                   " WHERE type = 'table'");
  const int rc = tables.Step();
  if (rc != SQLITE_ROW) return rc;
  const bool none = sqlite3_column_int(tables.get(), 0) == 0;
  const bool ours = sqlite3_column_int(tables.get(), 1) == 2;
  return none || ours ? SQLITE_OK : SQLITE_NOTADB;
}

// Opens the file and finds what it is: read first, so that a file that is no registry is
// found before anything is written to it; then made ready for writing.
Opening Open(const std::string& file) {
  Opening opening;
  struct stat info;
  if (stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    opening.health = Health::kDamaged;
    opening.reason = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a file";
    return opening;
  }
  sqlite3* db = nullptr;
  const int opened =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection connection(db);
  if (opened != SQLITE_OK) {
    // One that exists but may not be opened is a matter of rights.
    if ((opened & 0xFF) == SQLITE_CANTOPEN && access(file.c_str(), R_OK | W_OK) != 0 && errno != ENOENT) {
      return Found(SQLITE_PERM, file);
    }
    return Found(opened, file);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Closing would copy the write-ahead log into the file and delete it: a file found
  // damaged is kept with its log as they were.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // Secure deletion zeroes the bytes of a value written over or deleted, in the file as
  // in the write-ahead log.
  int rc = Exec(db, "PRAGMA synchronous=FULL");
  if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA secure_delete=ON");
  if (rc == SQLITE_OK) rc = CheckFile(db);
  if (rc != SQLITE_OK) return Found(rc, file);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  // SQLite opens a file it may not write for reading only.
  if (sqlite3_db_readonly(db, "main") == 1) {
    opening = Found(SQLITE_READONLY, file);
    opening.db = std::move(connection);
    return opening;
  }
  rc = ExecWaiting(db, "PRAGMA journal_mode=WAL");
  if (rc == SQLITE_OK) {
    WriteTransaction transaction(db);
    rc = transaction.BeginResult();
    if (rc == SQLITE_OK) rc = Exec(db, kSchema);
    if (rc == SQLITE_OK) rc = transaction.Finish();
  }
  if (rc != SQLITE_OK) return Found(rc, file);
  opening.health = Health::kSound;
  opening.db = std::move(connection);
  return opening;
}

// Keeps a damaged file beside itself, with its journal files, and opens a new one in its
// place. *report says what happened.
Opening Replace(const std::string& file, const std::string& reason, const FolderLock& lock, std::string* report) {
  std::string kept;
  const int error = lock.Held() ? SetAside(file, {"-wal", "-shm"}, &kept) : lock.Error();
  if (error != 0) {
    *report = "cannot be read (" + reason + ") and cannot be set aside (" + std::strerror(error) +
              "); it is left as it is, no settings are read or saved";
    return {};
  }
  *report =
      "cannot be read (" + reason + "); it is kept as " + kept + " and a new, empty settings file takes its place";
  MakePrivateFile(file);
  return Open(file);
}

// Opens the registry file. One that is no registry file is set aside and replaced; one
// that cannot be written is left as it is, and read when it can be. Files are checked
// under a shared lock of their folder and set aside under an exclusive one, after a
// second look: no process sets aside a file that another is still checking, or one that
// another has just put in the place of a damaged one. *report tells the user of either.
LONG OpenDatabase(const std::string& file, sqlite3** result, std::string* report) {
  MakeParentFolders(file);
  MakePrivateFile(file);
  const std::string folder = ParentFolder(file);
  Opening opening;
  {
    const FolderLock shared(folder, FolderLock::kShared);
    opening = Open(file);
  }
  if (opening.health == Health::kDamaged) {
    const FolderLock exclusive(folder, FolderLock::kExclusive);
    opening = Open(file);
    if (opening.health == Health::kDamaged) opening = Replace(file, opening.reason, exclusive, report);
  }
  if (opening.health == Health::kUnwritable && report->empty()) {
    *report = "cannot be written (" + opening.reason + "); it is left as it is, " +
              (opening.db ? "settings are read from it but changes are not saved" : "no settings are read or saved");
  }
  if (!opening.db) return ERROR_CANTOPEN;
  *result = opening.db.release();
  return ERROR_SUCCESS;
}

// The process's one connection, opened on first use and again whenever the file named
// by the environment changes. A file that fails to open is tried again on the next use;
// what the user is told of it is told once.
class Session {
 public:
  Session() : m_lock(Mutex()) {
    const std::string file = GetRegistryFilePath();
    State& state = Current();
    if (state.db && state.file == file) return;
    sqlite3_close(state.db);
    state.db = nullptr;
    std::string report;
    m_error = OpenDatabase(file, &state.db, &report);
    if (m_error == ERROR_SUCCESS) state.file = file;
    if (!report.empty() && state.reported != file + report) {
      std::fprintf(stderr, "%s: settings file %s %s\n", program_invocation_short_name, file.c_str(), report.c_str());
      state.reported = file + report;
    }
  }

  LONG Error() const { return m_error; }
  sqlite3* Db() const { return Current().db; }

 private:
  struct State {
    sqlite3* db = nullptr;
    std::string file;
    std::string reported;  // the file and the last report printed for it
  };
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static State& Current() {
    static State state;
    return state;
  }

  std::lock_guard<std::mutex> m_lock;
  LONG m_error = ERROR_SUCCESS;
};

LONG FindKeyIn(sqlite3* db, const std::string& path) {
  Statement find(db, "SELECT 1 FROM reg_keys WHERE path = ?");
  const int rc = find.Bind(path).Step();
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ERROR_CANTREAD;
}

// Runs body(db) on the process's connection.
template <class Body>
LONG Read(Body body) {
  Session session;
  return session.Error() == ERROR_SUCCESS ? body(session.Db()) : session.Error();
}

// Runs body(db) in one write transaction, committed only when body succeeds. Once a
// body has set *pScrub (old bytes of a value are gone), the write-ahead log, whose older
// pages may still hold them, is copied into the file and emptied.
template <class Body>
LONG Write(Body body, const bool* pScrub = nullptr) {
  Session session;
  if (session.Error() != ERROR_SUCCESS) return session.Error();
  WriteTransaction transaction(session.Db());
  if (transaction.BeginResult() != SQLITE_OK) return WriteError(transaction.BeginResult());
  const LONG error = body(session.Db());
  if (error != ERROR_SUCCESS) return error;
  const LONG committed = transaction.Commit();
  if (committed == ERROR_SUCCESS && pScrub != nullptr && *pScrub) {
    Exec(session.Db(), "PRAGMA wal_checkpoint(TRUNCATE)");
  }
  return committed;
}

// One statement of a write; its error code as a system error.
LONG Run(Statement& statement) {
  const int rc = statement.Step();
  return rc == SQLITE_DONE ? ERROR_SUCCESS : WriteError(rc);
}

}  // namespace

LONG FindKey(const std::string& path) {
  return Read([&](sqlite3* db) { return FindKeyIn(db, path); });
}

LONG CreateKey(const std::string& path, bool* created) {
  bool madeLast = false;
  const LONG error = Write([&](sqlite3* db) -> LONG {
    // Every key from the one below the root down to the key itself.
    std::vector<std::string> chain;
    for (std::string key = path; !ParentPath(key).empty(); key = ParentPath(key)) chain.push_back(key);
    for (auto key = chain.rbegin(); key != chain.rend(); ++key) {
      Statement insert(db, "INSERT OR IGNORE INTO reg_keys(path, parent) VALUES(?, ?)");
      const LONG inserted = Run(insert.Bind(*key).Bind(ParentPath(*key)));
      if (inserted != ERROR_SUCCESS) return inserted;
      madeLast = sqlite3_changes(db) > 0;
    }
    return ERROR_SUCCESS;
  });
  if (error == ERROR_SUCCESS) *created = madeLast;
  return error;
}

LONG DeleteKey(const std::string& path) {
  bool scrub = false;
  return Write(
      [&](sqlite3* db) -> LONG {
        const LONG found = FindKeyIn(db, path);
        if (found != ERROR_SUCCESS) return found;
        if (ParentPath(path).empty()) return ERROR_ACCESS_DENIED;
        Statement child(db, "SELECT 1 FROM reg_keys WHERE parent = ? LIMIT 1");
        const int rc = child.Bind(path).Step();
        if (rc != SQLITE_DONE) return rc == SQLITE_ROW ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
        Statement values(db, "DELETE FROM reg_values WHERE key = ?");
        const LONG error = Run(values.Bind(path));
        if (error != ERROR_SUCCESS) return error;
        scrub = sqlite3_changes(db) > 0;
        Statement key(db, "DELETE FROM reg_keys WHERE path = ?");
        return Run(key.Bind(path));
      },
      &scrub);
}

LONG QueryValue(const std::string& path, const std::string& name, DWORD* type, std::vector<BYTE>* data) {
  return Read([&](sqlite3* db) -> LONG {
    Statement query(db, "SELECT type, data FROM reg_values WHERE key = ? AND name = ?");
    const int rc = query.Bind(path).Bind(name).Step();
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ERROR_CANTREAD;
    *type = static_cast<DWORD>(sqlite3_column_int64(query.get(), 0));
    const auto* bytes = static_cast<const BYTE*>(sqlite3_column_blob(query.get(), 1));
    const int size = sqlite3_column_bytes(query.get(), 1);
    data->assign(bytes, bytes + (bytes ? size : 0));
    return ERROR_SUCCESS;
  });
}

LONG SetValue(const std::string& path, const std::string& name, DWORD type, const BYTE* data, DWORD size) {
  bool scrub = false;
  return Write(
      [&](sqlite3* db) -> LONG {
        const LONG found = FindKeyIn(db, path);
        if (found != ERROR_SUCCESS) return found == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : found;
        // Writing the same value again leaves no old bytes behind.
        Statement same(db, "SELECT type = ? AND data = ? FROM reg_values WHERE key = ? AND name = ?");
        const int rc = same.Bind(static_cast<sqlite3_int64>(type)).BindBlob(data, size).Bind(path).Bind(name).Step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return ERROR_CANTREAD;
        scrub = rc == SQLITE_ROW && sqlite3_column_int(same.get(), 0) == 0;
        Statement write(db, "INSERT OR REPLACE INTO reg_values(key, name, type, data) VALUES(?, ?, ?, ?)");
        return Run(write.Bind(path).Bind(name).Bind(static_cast<sqlite3_int64>(type)).BindBlob(data, size));
      },
      &scrub);
}

LONG DeleteValue(const std::string& path, const std::string& name) {
  bool scrub = false;
  return Write(
      [&](sqlite3* db) -> LONG {
        Statement erase(db, "DELETE FROM reg_values WHERE key = ? AND name = ?");
        const LONG error = Run(erase.Bind(path).Bind(name));
        if (error != ERROR_SUCCESS) return error;
        scrub = sqlite3_changes(db) > 0;
        return scrub ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
      },
      &scrub);
}

}  // namespace registry_store
