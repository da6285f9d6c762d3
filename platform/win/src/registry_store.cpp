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

// The registry's two files: the user's settings (HKEY_LOCAL_MACHINE), and the class
// registrations (HKEY_CLASSES_ROOT), machine data kept apart, so that a settings file that
// cannot be used never takes a plug-in's registration with it. Registrations are written
// at installation and only read by programs: with a rollback journal they can be read
// where nothing can be written (a read-only folder, a full disk), as a write-ahead log
// cannot be.
struct Store {
  const char* what;      // the file, in a report
  const char* contents;  // what it holds, in a report
  const char* journalMode;
  std::string (*path)();
};

const Store kSettings = {"settings file", "settings", "PRAGMA journal_mode=WAL", GetRegistryFilePath};
const Store kClasses = {"class registrations file", "class registrations", "PRAGMA journal_mode=DELETE",
                        GetClassesFilePath};

const Store& StoreOf(const std::string& path) {
  static const char kClassesRoot[] = "HKEY_CLASSES_ROOT";
  return path.compare(0, sizeof kClassesRoot - 1, kClassesRoot) == 0 ? kClasses : kSettings;
}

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

// Why the last statement that failed on the process's connections failed, in words. Taken
// as it fails: finishing another statement afterwards clears SQLite's own record of it.
// Used under the session's lock.
std::string& LastFailure() {
  static std::string failure;
  return failure;
}

// A failed statement's cause in words: what the system said to SQLite (a full disk, an
// input or output error), else SQLite's kind of error with its message where that says
// more (a constraint's or a trigger's words).
std::string StatementCause(sqlite3* db, int rc) {
  // SQLite keeps no system error for a full disk.
  const int primary = rc & 0xFF;
  const int system = primary == SQLITE_FULL                                  ? ENOSPC
                     : primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ? sqlite3_system_errno(db)
                                                                             : 0;
  if (system != 0) return std::strerror(system);
  const std::string kind = sqlite3_errstr(rc);
  const std::string message = sqlite3_errmsg(db);
  return message.empty() || message == kind ? kind : kind + ": " + message;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : m_db(db) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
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
  // SQLITE_ROW, SQLITE_DONE or an error code, whose cause is then the last failure.
  int Step() {
    const int rc = m_rc == SQLITE_OK ? sqlite3_step(m_stmt) : m_rc;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) LastFailure() = StatementCause(m_db, rc);
    return rc;
  }
  sqlite3_stmt* get() const { return m_stmt; }

 private:
  sqlite3* m_db;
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
  kDamaged,     // not a registry file: not a database, a damaged one, one of another kind, a folder
  kNotAFile,    // a FIFO, a device, a socket: never opened, never set aside
  kUnwritable,  // cannot be written (and maybe not read either)
  kBusy,        // kept busy by another process
  kFailed,      // could not be opened for another reason, such as a full disk
};

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

struct Opening {
  Health health = Health::kFailed;
  Connection db;       // open when sound, and when it cannot be written but can be read
  std::string reason;  // why it is damaged, cannot be written or cannot be opened
};

// Why a file cannot be written, in words: its own rights, its folder's, else the cause
// given.
std::string Problem(const std::string& file, const std::string& cause) {
  if (access(file.c_str(), W_OK) != 0 && errno != ENOENT) return std::strerror(errno);
  if (access(ParentFolder(file).c_str(), W_OK) != 0) return std::string("its folder: ") + std::strerror(errno);
  return cause;
}

// Why a file cannot be opened or written, in words: its own rights, its folder's, else
// what the system said to SQLite (a full disk), else SQLite's own words.
std::string Problem(const std::string& file, sqlite3* db, int rc) {
  // SQLite keeps no system error for a full disk.
  const int system = (rc & 0xFF) == SQLITE_FULL ? ENOSPC : db ? sqlite3_system_errno(db) : 0;
  return Problem(file, system != 0 ? std::strerror(system) : sqlite3_errstr(rc));
}

// What an error met while opening says of the file. Busy and locked are never damage.
Opening Found(int rc, const std::string& file, sqlite3* db) {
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
      opening.reason = Problem(file, db, rc);
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: opening.health = Health::kBusy; break;
    default:
      opening.health = Health::kFailed;
      opening.reason = Problem(file, db, rc);
      break;
  }
  return opening;
}

// What a path that is not a regular file is, in words.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "something else";
}

// SQLite's quick check of every page, then a look at the tables: the registry's own, or
// none yet in a new file (*ours tells which). SQLITE_OK, SQLITE_CORRUPT for a damaged
// file, SQLITE_NOTADB for a database of another kind, or the error that stopped the check.
int CheckFile(sqlite3* db, bool* ours) {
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
  *ours = sqlite3_column_int(tables.get(), 1) == 2;
  return none || *ours ? SQLITE_OK : SQLITE_NOTADB;
}

// Whether a regular file is empty or begins as a database does. SQLite would first play
// a leftover rollback journal into the file, and delete it, before finding that the file
// is no database.
bool BeginsAsDatabase(const std::string& file) {
  static const char kMagic[16] = "SQLite format 3";
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // SQLite names what keeps it from the file
  char header[sizeof kMagic] = {};
  const ssize_t n = read(fd, header, sizeof header);
  close(fd);
  return n <= 0 || std::memcmp(header, kMagic, sizeof kMagic) == 0;
}

// Opens the file and finds what it is: read first, so that a file that is no registry is
// found before anything is written to it; then made ready for writing.
Opening Open(const std::string& file, const Store& store) {
  Opening opening;
  struct stat info;
  if (stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    // A folder in its place is set aside; anything else may be another program's (a
    // device, a FIFO that would block a reader) and is never opened or moved.
    opening.health = S_ISDIR(info.st_mode) ? Health::kDamaged : Health::kNotAFile;
    opening.reason = std::string(KindOf(info.st_mode)) + ", not a file";
    return opening;
  }
  if (!BeginsAsDatabase(file)) {
    opening.health = Health::kDamaged;
    opening.reason = sqlite3_errstr(SQLITE_NOTADB);
    return opening;
  }
  sqlite3* db = nullptr;
  const int opened =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection connection(db);
  if (opened != SQLITE_OK) {
    // One that exists but may not be opened is a matter of rights.
    if ((opened & 0xFF) == SQLITE_CANTOPEN && access(file.c_str(), R_OK | W_OK) != 0 && errno != ENOENT) {
      return Found(SQLITE_PERM, file, db);
    }
    return Found(opened, file, db);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Closing would copy the write-ahead log into the file and delete it: a file found
  // damaged is kept with its log as they were.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // Secure deletion zeroes the bytes of a value written over or deleted, in the file as
  // in the write-ahead log.
  int rc = Exec(db, "PRAGMA synchronous=FULL");
  if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA secure_delete=ON");
  bool ours = false;
  if (rc == SQLITE_OK) rc = CheckFile(db, &ours);
  if (rc != SQLITE_OK) return Found(rc, file, db);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  // SQLite opens a file it may not write for reading only.
  if (sqlite3_db_readonly(db, "main") == 1) {
    opening = Found(SQLITE_READONLY, file, db);
    opening.db = std::move(connection);
    return opening;
  }
  rc = ExecWaiting(db, store.journalMode);
  // A file that is already ours is not written to open it: a full disk keeps its
  // settings readable.
  if (rc == SQLITE_OK && !ours) {
    WriteTransaction transaction(db);
    rc = transaction.BeginResult();
    if (rc == SQLITE_OK) rc = Exec(db, kSchema);
    if (rc == SQLITE_OK) rc = transaction.Finish();
  }
  if (rc != SQLITE_OK) return Found(rc, file, db);
  opening.health = Health::kSound;
  opening.db = std::move(connection);
  return opening;
}

// Keeps a damaged file beside itself, with its journal files, and opens a new one in its
// place. *report says what happened.
Opening Replace(const std::string& file, const Store& store, const std::string& reason, const FolderLock& lock,
                std::string* report) {
  std::string kept;
  const int error = lock.Held() ? SetAside(file, {"-wal", "-shm", "-journal"}, &kept) : lock.Error();
  if (error != 0) {
    *report = "cannot be read (" + reason + ") and cannot be set aside (" + std::strerror(error) +
              "); it is left as it is, no " + store.contents + " are read or saved";
    return {};
  }
  MakePrivateFile(file);
  Opening opening = Open(file, store);
  if (opening.health == Health::kSound) {
    *report = "cannot be read (" + reason + "); it is kept as " + kept + " and a new, empty " + store.what +
              " takes its place";
    return opening;
  }
  const std::string problem = opening.reason.empty() ? "another process keeps it busy" : opening.reason;
  *report = "cannot be read (" + reason + "); it is kept as " + kept + ", but a new " + store.what +
            " cannot be opened (" + problem + "); no " + store.contents + " are read or saved";
  return {};
}

// Opens the registry file. One that is no registry file is set aside and replaced; one
// that cannot be written is left as it is, and read when it can be. Files are checked
// under a shared lock of their folder and set aside under an exclusive one, after a
// second look: no process sets aside a file that another is still checking, or one that
// another has just put in the place of a damaged one. *report tells the user of either.
LONG OpenDatabase(const std::string& file, const Store& store, sqlite3** result, std::string* report) {
  MakeParentFolders(file);
  MakePrivateFile(file);
  const std::string folder = ParentFolder(file);
  Opening opening;
  {
    const FolderLock shared(folder, FolderLock::kShared);
    opening = Open(file, store);
  }
  if (opening.health == Health::kDamaged) {
    const FolderLock exclusive(folder, FolderLock::kExclusive);
    opening = Open(file, store);
    if (opening.health == Health::kDamaged) opening = Replace(file, store, opening.reason, exclusive, report);
  }
  const std::string nothing = std::string("no ") + store.contents + " are read or saved";
  if (report->empty()) {
    switch (opening.health) {
      case Health::kUnwritable:
        *report = "cannot be written (" + opening.reason + "); it is left as it is, " +
                  (opening.db ? std::string(store.contents) + " are read from it but changes are not saved" : nothing);
        break;
      case Health::kNotAFile:
        *report = "cannot be read (" + opening.reason + "); it is left as it is, " + nothing;
        break;
      case Health::kFailed: *report = "cannot be opened (" + opening.reason + "); " + nothing; break;
      default: break;
    }
  }
  if (!opening.db) return ERROR_CANTOPEN;
  *result = opening.db.release();
  return ERROR_SUCCESS;
}

void Tell(const Store& store, const std::string& file, const std::string& report) {
  std::fprintf(stderr, "%s: %s %s %s\n", program_invocation_short_name, store.what, file.c_str(), report.c_str());
}

// The writes of one open key gathered into one transaction (see EndGroup).
struct Group {
  ULONG_PTR key = 0;           // 0: none open
  LONG error = ERROR_SUCCESS;  // the first failure; the transaction is then rolled back
  std::string reason;          // that failure in words
  bool scrub = false;          // a write left old bytes of a value behind
  bool InProgress() const { return key != 0 && error == ERROR_SUCCESS; }
};

// The process's one connection to a store's file, opened on first use and again whenever
// the file named by the environment changes. A file that fails to open is tried again on
// the next use; what the user is told of it is told once.
class Session {
 public:
  explicit Session(const Store& store) : m_lock(Mutex()), m_state(Current(store)) {
    const std::string file = store.path();
    State& state = m_state;
    if (state.db && state.file == file) return;
    // A group still open on the file left behind is rolled back with its connection.
    sqlite3_close(state.db);
    state.db = nullptr;
    state.group = Group();
    std::string report;
    m_error = OpenDatabase(file, store, &state.db, &report);
    if (m_error == ERROR_SUCCESS) state.file = file;
    if (!report.empty() && state.reported != file + report) {
      Tell(store, file, report);
      state.reported = file + report;
    }
  }

  LONG Error() const { return m_error; }
  sqlite3* Db() const { return m_state.db; }
  const std::string& File() const { return m_state.file; }
  Group& OpenGroup() const { return m_state.group; }

 private:
  struct State {
    sqlite3* db = nullptr;
    std::string file;
    std::string reported;  // the file and the last report printed for it
    Group group;
  };
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static State& Current(const Store& store) {
    static State settings;
    static State classes;
    return &store == &kClasses ? classes : settings;
  }

  std::lock_guard<std::mutex> m_lock;
  State& m_state;
  LONG m_error = ERROR_SUCCESS;
};

LONG FindKeyIn(sqlite3* db, const std::string& path) {
  Statement find(db, "SELECT 1 FROM reg_keys WHERE path = ?");
  const int rc = find.Bind(path).Step();
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ERROR_CANTREAD;
}

// Runs body(db) on the process's connection to the file that holds the key.
template <class Body>
LONG Read(const std::string& path, Body body) {
  Session session(StoreOf(path));
  return session.Error() == ERROR_SUCCESS ? body(session.Db()) : session.Error();
}

// Copies the write-ahead log, whose older pages may still hold the old bytes of a value,
// into the file and empties it.
void Scrub(sqlite3* db) { Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)"); }

// Ends the group's transaction on a failure, unless the failure has ended it already.
void FailGroup(sqlite3* db, Group& group, LONG error, std::string reason) {
  if (sqlite3_get_autocommit(db) == 0) Exec(db, "ROLLBACK");
  group.error = error;
  group.reason = std::move(reason);
}

// Runs body(db) in a write transaction on the file that holds the key, committed only
// when body succeeds: its own transaction, or that of the group of key `group` (see
// SetValue), or that of the group open at the time. Once a body has set *pScrub (old
// bytes of a value are gone), the log is scrubbed after the commit.
template <class Body>
LONG Write(const std::string& path, Body body, const bool* pScrub = nullptr, ULONG_PTR group = 0) {
  Session session(StoreOf(path));
  if (session.Error() != ERROR_SUCCESS) return session.Error();
  sqlite3* db = session.Db();
  Group& current = session.OpenGroup();
  if (!current.InProgress() && (group == 0 || (current.key != 0 && current.key != group))) {
    WriteTransaction transaction(db);
    if (transaction.BeginResult() != SQLITE_OK) return WriteError(transaction.BeginResult());
    const LONG error = body(db);
    if (error != ERROR_SUCCESS) return error;
    const LONG committed = transaction.Commit();
    if (committed == ERROR_SUCCESS && pScrub != nullptr && *pScrub) Scrub(db);
    return committed;
  }
  if (current.key == group && !current.InProgress()) return current.error;
  if (current.key == 0) {
    current.key = group;
    const int rc = Exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
      FailGroup(db, current, WriteError(rc), Problem(session.File(), db, rc));
      return current.error;
    }
  }
  LastFailure().clear();
  const LONG error = body(db);
  if (error == ERROR_SUCCESS) {
    current.scrub = current.scrub || (pScrub != nullptr && *pScrub);
    return ERROR_SUCCESS;
  }
  // A failed statement is undone on its own; an input or output error may end the whole
  // transaction. Either way a group that lost one of its own writes keeps none.
  if (group == current.key || sqlite3_get_autocommit(db) != 0) {
    const std::string reason = error == ERROR_KEY_DELETED ? std::string("its key no longer exists")
                               : LastFailure().empty()    ? Problem(session.File(), db, sqlite3_extended_errcode(db))
                                                          : Problem(session.File(), LastFailure());
    FailGroup(db, current, error, reason);
  }
  return error;
}

// One statement of a write; its error code as a system error.
LONG Run(Statement& statement) {
  const int rc = statement.Step();
  return rc == SQLITE_DONE ? ERROR_SUCCESS : WriteError(rc);
}

}  // namespace

LONG FindKey(const std::string& path) {
  return Read(path, [&](sqlite3* db) { return FindKeyIn(db, path); });
}

LONG CreateKey(const std::string& path, bool* created) {
  bool madeLast = false;
  const LONG error = Write(path, [&](sqlite3* db) -> LONG {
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
      path,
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
  return Read(path, [&](sqlite3* db) -> LONG {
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

LONG SetValue(const std::string& path, const std::string& name, DWORD type, const BYTE* data, DWORD size,
              ULONG_PTR group) {
  bool scrub = false;
  return Write(
      path,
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
      &scrub, group);
}

LONG EndGroup(const std::string& path, ULONG_PTR group) {
  const Store& store = StoreOf(path);
  Session session(store);
  Group& current = session.OpenGroup();
  if (session.Error() != ERROR_SUCCESS || current.key != group) return ERROR_SUCCESS;
  sqlite3* db = session.Db();
  if (current.InProgress()) {
    const int rc = Exec(db, "COMMIT");
    if (rc == SQLITE_OK) {
      if (current.scrub) Scrub(db);
    } else {
      FailGroup(db, current, WriteError(rc), Problem(session.File(), db, rc));
    }
  }
  const Group ended = current;
  current = Group();
  if (ended.error != ERROR_SUCCESS)
    Tell(store, session.File(), "cannot be written (" + ended.reason + "); " + store.contents + " not saved");
  return ended.error;
}

LONG DeleteValue(const std::string& path, const std::string& name) {
  bool scrub = false;
  return Write(
      path,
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
