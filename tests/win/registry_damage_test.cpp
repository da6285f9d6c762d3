// A registry file that cannot be read as one is named on standard error, kept beside
// itself and replaced by a new one; one that cannot be written is named and left alone.
// The first opening happens in a helper process, as it would in a program starting on
// the file; this process then reads what the helper stored, as the next start would.
#include <qlwin/crypt.h>
#include <qlwin/memory.h>
#include <qlwin/registry.h>

#include <private_mount.h>
#include <run_program.h>
#include <temp_registry.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The helper's key.
const char kKey[] = "Software\\Concurrent";

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The journal files SQLite may leave beside a database.
const char* const kJournals[] = {"-wal", "-shm", "-journal"};

// The kept copies of the registry file in a folder (not their journal files).
std::vector<fs::path> KeptCopies(const std::string& folder) {
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    bool journal = false;
    for (const char* suffix : kJournals) journal = journal || EndsWith(name, suffix);
    if (name.rfind("registry.db.damaged-", 0) == 0 && !journal) kept.push_back(entry.path());
  }
  return kept;
}

// "registry.db.damaged-" then a date and a time, YYYYMMDD-HHMMSS, maybe more after.
bool NamesADateAndTime(const fs::path& kept) {
  const std::string stamp = kept.filename().string().substr(std::string("registry.db.damaged-").size());
  if (stamp.size() < 15 || stamp[8] != '-') return false;
  for (int i = 0; i < 15; ++i) {
    if (i != 8 && !std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
  }
  return true;
}

// A file of its own for a child's standard error, removed with the object.
class ErrorFile {
 public:
  ErrorFile() {
    const char* tmp = std::getenv("TMPDIR");
    m_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ql-stderr-XXXXXX";
    const int fd = mkstemp(m_path.data());
    if (fd < 0) std::abort();
    close(fd);
  }
  ~ErrorFile() { std::remove(m_path.c_str()); }
  ErrorFile(const ErrorFile&) = delete;
  ErrorFile& operator=(const ErrorFile&) = delete;

  const std::string& Path() const { return m_path; }
  std::string Text() const { return ReadBytes(m_path); }

 private:
  std::string m_path;
};

// The exit status; a helper that has not ended within a generous bound (a FIFO opened
// for reading would block it) is killed and gives -2.
int WaitBounded(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -2;
    }
    usleep(10000);
  }
  return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunHelper(const std::vector<std::string>& arguments, const ErrorFile& errors) {
  std::vector<std::string> command{QL_REGISTRY_HELPER_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return WaitBounded(StartProgram(command, errors.Path()));
}

std::string RandomBytes(size_t size) {
  std::mt19937 random(35);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A whole registry file, written back into the file by a value written over, then cut
// short after its first half.
std::string TruncatedRegistry() {
  TempRegistry whole;
  ErrorFile errors;
  if (RunHelper({"set", "Big", std::string(20000, 'a')}, errors) != 0 ||
      RunHelper({"set", "Big", std::string(20000, 'b')}, errors) != 0) {
    return {};
  }
  const std::string bytes = ReadBytes(whole.File());
  return bytes.substr(0, bytes.size() / 2 / 4096 * 4096);
}

bool Holds(const char* name, const std::string& text) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char data[64] = {};
  DWORD size = sizeof data;
  const LONG error = RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return error == ERROR_SUCCESS && std::string(data, size) == text;
}

std::vector<BYTE> Protect(const std::string& text) {
  DATA_BLOB in{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
  DATA_BLOB out{0, nullptr};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return {};
  std::vector<BYTE> sealed(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return sealed;
}

std::string Unprotect(std::vector<BYTE> sealed) {
  DATA_BLOB in{static_cast<DWORD>(sealed.size()), sealed.data()};
  DATA_BLOB out{0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return "<not unprotected>";
  std::string text(reinterpret_cast<char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return text;
}

// The user the helper runs as in the tests of files it may not write: the superuser may
// write anything, so it hands the folder to another user and runs the helper as that one.
uid_t Owner() { return geteuid() == 0 ? 65534 : geteuid(); }

int RunHelperAsOwner(const std::vector<std::string>& arguments, const ErrorFile& errors) {
  std::vector<std::string> command{QL_REGISTRY_HELPER_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const uid_t owner = Owner();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(errors.Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
    if (geteuid() != owner && (setgroups(0, nullptr) != 0 || setgid(owner) != 0 || setuid(owner) != 0)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return WaitBounded(pid);
}

// A Unix socket at the path, as a program listening there would leave it.
void MakeSocket(const std::string& file) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(file.size(), sizeof address.sun_path);
  file.copy(address.sun_path, file.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

// The kind of what is at a path (regular file, folder, FIFO, socket ...), 0 when nothing.
mode_t KindAt(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

TEST(RegistryDamageTest, AFileThatIsNoRegistryIsKeptAndReplaced) {
  enum class Outcome { kSetAside, kLeftAlone, kNoDamage };
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> damage;
    Outcome outcome;
    const char* says;             // what the line says of it
    bool readOnlyFolder = false;  // the folder loses its write rights; the helper runs as its owner
  };
  const std::string truncated = TruncatedRegistry();
  ASSERT_GT(truncated.size(), 0u);
  const Case cases[] = {
      {"random bytes", [](const std::string& file) { WriteBytes(file, RandomBytes(4096)); }, Outcome::kSetAside,
       "cannot be read (file is not a database)"},
      {"random bytes beside a write-ahead log",
       [](const std::string& file) {
         WriteBytes(file, RandomBytes(4096));
         WriteBytes(file + "-wal", RandomBytes(1000));
       },
       Outcome::kSetAside, "cannot be read (file is not a database)"},
      // SQLite would play a rollback journal into the file, then delete it.
      {"random bytes beside a rollback journal",
       [](const std::string& file) {
         WriteBytes(file, RandomBytes(4096));
         WriteBytes(file + "-journal", RandomBytes(2000).replace(0, 1, "\xd9"));
       },
       Outcome::kSetAside, "cannot be read (file is not a database)"},
      {"a truncated registry", [&](const std::string& file) { WriteBytes(file, truncated); }, Outcome::kSetAside,
       "cannot be read (database disk image is malformed)"},
      {"a text file", [](const std::string& file) { WriteBytes(file, "[Settings]\nWorkDir=/home/user\n"); },
       Outcome::kSetAside, "cannot be read (file is not a database)"},
      {"a database of another program", [](const std::string& file) { fs::copy_file(QL_OTHER_DATABASE_PATH, file); },
       Outcome::kSetAside, "cannot be read (file is not a database)"},
      {"a folder",
       [](const std::string& file) {
         fs::create_directory(file);
         WriteBytes(fs::path(file) / "inside", "kept");
       },
       Outcome::kSetAside, "cannot be read (a folder, not a file)"},
      {"random bytes in a read-only folder", [](const std::string& file) { WriteBytes(file, RandomBytes(4096)); },
       Outcome::kLeftAlone, "cannot be read (file is not a database) and cannot be set aside (Permission denied)",
       true},
      // Another program's: never opened, which for a FIFO would wait for a writer.
      {"a FIFO", [](const std::string& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, Outcome::kLeftAlone,
       "cannot be read (a FIFO, not a file)"},
      {"a Unix socket", [](const std::string& file) { MakeSocket(file); }, Outcome::kLeftAlone,
       "cannot be read (a socket, not a file)"},
      // SQLite takes an empty file for a new database, and so does a first start.
      {"an empty file", [](const std::string& file) { WriteBytes(file, ""); }, Outcome::kNoDamage, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRegistry registry;
    const std::string file = registry.File();
    // The machine key of the passwords lies beside the registry file.
    const std::vector<BYTE> sealed = Protect("password");
    ASSERT_FALSE(sealed.empty());
    const std::string machineKey = ReadBytes(registry.Folder() + "/machine.key");
    c.damage(file);
    const mode_t kind = KindAt(file);
    // Never read from a FIFO: that would wait for a writer.
    const std::string damagedBytes = kind == S_IFDIR   ? ReadBytes(file + "/inside")
                                     : kind == S_IFREG ? ReadBytes(file)
                                                       : std::string();
    std::map<std::string, std::string> journals;
    for (const char* suffix : kJournals) journals[suffix] = ReadBytes(file + suffix);

    ErrorFile errors;
    const fs::perms rights = fs::status(registry.Folder()).permissions();
    int status = 0;
    if (c.readOnlyFolder) {
      ASSERT_EQ(chown(registry.Folder().c_str(), Owner(), static_cast<gid_t>(-1)), 0);
      fs::permissions(registry.Folder(), fs::perms::owner_write, fs::perm_options::remove);
      status = RunHelperAsOwner({"set", "Value", "after"}, errors);
      fs::permissions(registry.Folder(), rights);
    } else {
      status = RunHelper({"set", "Value", "after"}, errors);
    }

    const std::vector<std::string> lines = Lines(errors.Text());
    const std::vector<fs::path> kept = KeptCopies(registry.Folder());
    switch (c.outcome) {
      case Outcome::kSetAside:
        EXPECT_EQ(status, 0) << errors.Text();
        ASSERT_EQ(lines.size(), 1u) << errors.Text();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NE(lines[0].find(file + " "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(kept[0].string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("a new, empty settings file takes its place"), std::string::npos) << lines[0];
        EXPECT_TRUE(NamesADateAndTime(kept[0])) << kept[0];
        EXPECT_EQ(fs::is_directory(kept[0]) ? ReadBytes(kept[0] / "inside") : ReadBytes(kept[0]), damagedBytes);
        // Its journal files go with it: they belong to no other file.
        for (const auto& [suffix, bytes] : journals) {
          if (!bytes.empty()) {
            EXPECT_EQ(ReadBytes(kept[0].string() + suffix), bytes) << suffix;
          }
        }
        EXPECT_TRUE(fs::is_regular_file(file));
        break;
      case Outcome::kLeftAlone:
        EXPECT_NE(status, 0) << "nothing may be stored";
        ASSERT_EQ(lines.size(), 1u) << errors.Text();
        EXPECT_NE(lines[0].find(file + " "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("it is left as it is, no settings are read or saved"), std::string::npos) << lines[0];
        EXPECT_TRUE(kept.empty());
        EXPECT_EQ(KindAt(file), kind) << "not the same kind of file any more";
        if (kind == S_IFREG) {
          EXPECT_EQ(ReadBytes(file), damagedBytes);
        }
        break;
      case Outcome::kNoDamage:
        EXPECT_EQ(status, 0) << errors.Text();
        EXPECT_EQ(errors.Text(), "");
        EXPECT_TRUE(kept.empty());
        break;
    }
    // The next start reads what the first stored.
    if (c.outcome != Outcome::kLeftAlone) {
      EXPECT_TRUE(Holds("Value", "after"));
    }
    EXPECT_EQ(ReadBytes(registry.Folder() + "/machine.key"), machineKey);
    EXPECT_EQ(Unprotect(sealed), "password");
  }
}

TEST(RegistryDamageTest, AnEarlierKeptCopyIsNeverWrittenOver) {
  TempRegistry registry;
  const std::string first = RandomBytes(4096);
  const std::string second = "[Settings]\n";
  ErrorFile errors;
  WriteBytes(registry.File(), first);
  ASSERT_EQ(RunHelper({"set", "Value", "one"}, errors), 0) << errors.Text();
  // The new file's changes are still in its write-ahead log, which SQLite would read in
  // place of a damaged page: the log goes too.
  WriteBytes(registry.File(), second);
  fs::remove(registry.File() + "-wal");
  fs::remove(registry.File() + "-shm");
  ASSERT_EQ(RunHelper({"set", "Value", "two"}, errors), 0) << errors.Text();

  std::vector<std::string> copies;
  for (const fs::path& kept : KeptCopies(registry.Folder())) copies.push_back(ReadBytes(kept));
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::string>{second, first}));
  EXPECT_TRUE(Holds("Value", "two"));
}

TEST(RegistryDamageTest, ProcessesOpeningADamagedFileTogetherReplaceItOnce) {
  constexpr int kProcesses = 12;
  TempRegistry registry;
  const std::string damaged = RandomBytes(4096);
  WriteBytes(registry.File(), damaged);
  const std::string go = registry.Folder() + "/go";
  std::vector<std::unique_ptr<ErrorFile>> errors;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    errors.push_back(std::make_unique<ErrorFile>());
    const std::string index = std::to_string(i);
    children.push_back(
        StartProgram({QL_REGISTRY_HELPER_PATH, "set", "Value" + index, "process " + index, go}, errors.back()->Path()));
  }
  WriteBytes(go, "!");
  int messages = 0;
  for (int i = 0; i < kProcesses; ++i) {
    EXPECT_EQ(WaitProgram(children[i]), 0) << errors[i]->Text();
    messages += static_cast<int>(Lines(errors[i]->Text()).size());
  }
  EXPECT_EQ(messages, 1);
  const std::vector<fs::path> kept = KeptCopies(registry.Folder());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadBytes(kept[0]), damaged);
  // No process set aside a file that another had already put in its place.
  for (int i = 0; i < kProcesses; ++i) {
    const std::string index = std::to_string(i);
    EXPECT_TRUE(Holds(("Value" + index).c_str(), "process " + index)) << i;
  }
}

// SQLite's locking of a database file: a lock on its shared bytes keeps every reader out.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;

TEST(RegistryDamageTest, AFileKeptBusyByAnotherProcessIsNeverSetAside) {
  TempRegistry registry;
  ErrorFile errors;
  ASSERT_EQ(RunHelper({"set", "Value", "kept"}, errors), 0) << errors.Text();
  const int fd = open(registry.File().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kSharedFirst;
  lock.l_len = kSharedSize;
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);

  // The helper waits for the lock as long as a writer would, then gives up.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(RunHelper({"get", "Value", "kept"}, errors), 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("the helper gave up on the busy file after %.1f s\n", seconds);
  close(fd);

  EXPECT_EQ(errors.Text(), "");
  EXPECT_TRUE(KeptCopies(registry.Folder()).empty());
  EXPECT_TRUE(Holds("Value", "kept"));
}

TEST(RegistryDamageTest, AFileThatCannotBeWrittenIsNamedAndLeftAsItIs) {
  using fs::perms;
  const perms write = perms::owner_write | perms::group_write | perms::others_write;
  struct Case {
    const char* name;
    const char* target;  // what loses rights: "registry.db" or "." (its folder)
    perms taken;
    bool readable;
  };
  const Case cases[] = {
      {"a read-only file", "registry.db", write, true},
      {"a file without rights", "registry.db", perms::all, false},
      // With no journal files to use, SQLite can read a file in a folder it may not
      // write in only by writing there.
      {"a read-only folder", ".", write, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRegistry registry;
    ASSERT_EQ(chown(registry.Folder().c_str(), Owner(), static_cast<gid_t>(-1)), 0);
    ErrorFile errors;
    // The second value written over the first brings every change into the file itself.
    ASSERT_EQ(RunHelperAsOwner({"set", "Value", "first"}, errors), 0) << errors.Text();
    ASSERT_EQ(RunHelperAsOwner({"set", "Value", "before"}, errors), 0) << errors.Text();
    ASSERT_EQ(fs::file_size(registry.File() + "-wal"), 0u);
    fs::remove(registry.File() + "-wal");
    fs::remove(registry.File() + "-shm");
    const std::string before = ReadBytes(registry.File());
    const std::string target = registry.Folder() + "/" + c.target;
    const perms rights = fs::status(target).permissions();
    fs::permissions(target, c.taken, fs::perm_options::remove);

    EXPECT_NE(RunHelperAsOwner({"set", "Value", "after"}, errors), 0);
    const std::vector<std::string> lines = Lines(errors.Text());
    EXPECT_EQ(lines.size(), 1u) << errors.Text();
    const std::string line = lines.empty() ? "" : lines[0];
    EXPECT_NE(line.find(registry.File() + " "), std::string::npos) << line;
    EXPECT_NE(line.find("cannot be written"), std::string::npos) << line;
    EXPECT_EQ(RunHelperAsOwner({"get", "Value", "before"}, errors), c.readable ? 0 : 3) << errors.Text();

    fs::permissions(target, rights);
    EXPECT_EQ(ReadBytes(registry.File()), before);
    EXPECT_TRUE(KeptCopies(registry.Folder()).empty());
  }
}

// A registry holding "before" in the file itself, without journal files: the second value
// written over the first brings every change into the file.
void StoreInTheFileItself(const TempRegistry& registry, const ErrorFile& errors) {
  ASSERT_EQ(RunHelper({"set", "Value", "first"}, errors), 0) << errors.Text();
  ASSERT_EQ(RunHelper({"set", "Value", "before"}, errors), 0) << errors.Text();
  ASSERT_EQ(fs::file_size(registry.File() + "-wal"), 0u);
  fs::remove(registry.File() + "-wal");
  fs::remove(registry.File() + "-shm");
}

TEST(RegistryDamageTest, AFileThatCannotBeOpenedIsNamed) {
  struct Case {
    const char* name;
    PrivateMount::Kind mount;
    bool damaged;                   // random bytes, else a registry holding "before"
    std::vector<const char*> says;  // what the line says of it
    bool readable;                  // the value can be read afterwards
  };
  const Case cases[] = {
      // Room for the file, not for its -shm.
      {"a registry on a full disk",
       PrivateMount::kSmallFileSystem,
       false,
       {"cannot be opened (No space left on device); no settings are read or saved"},
       false},
      // Set aside, but no room for the new file's -shm.
      {"a damaged file on a full disk",
       PrivateMount::kSmallFileSystem,
       true,
       {"cannot be read (file is not a database); it is kept as ",
        ", but a new settings file cannot be opened (No space left on device); no settings are read or saved"},
       false},
      // Without its journal files SQLite cannot read it there.
      {"a registry in a folder mounted read-only",
       PrivateMount::kReadOnly,
       false,
       {"cannot be opened (Read-only file system); no settings are read or saved"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRegistry registry;
    ErrorFile errors;
    std::unique_ptr<PrivateMount> mount;
    if (c.mount == PrivateMount::kReadOnly) {
      StoreInTheFileItself(registry, errors);
      mount = std::make_unique<PrivateMount>(registry.Folder(), c.mount);
    } else {
      mount = std::make_unique<PrivateMount>(registry.Folder(), c.mount);
      if (mount->Mounted()) {
        if (c.damaged) {
          WriteBytes(registry.File(), RandomBytes(4096));
        } else {
          StoreInTheFileItself(registry, errors);
        }
        ASSERT_GT(FillFileSystem(registry.Folder()), 0u);
      }
    }
    if (!mount->Mounted()) GTEST_SKIP() << "no file system of the test's own here: " << mount->Why();
    const std::string before = ReadBytes(registry.File());

    EXPECT_NE(RunHelper({"set", "Value", "after"}, errors), 0);
    const std::vector<std::string> lines = Lines(errors.Text());
    ASSERT_EQ(lines.size(), 1u) << errors.Text();
    std::printf("%s\n", lines[0].c_str());
    EXPECT_NE(lines[0].find(registry.File() + " "), std::string::npos) << lines[0];
    for (const char* words : c.says) EXPECT_NE(lines[0].find(words), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("takes its place"), std::string::npos) << lines[0];
    EXPECT_EQ(RunHelper({"get", "Value", "before"}, errors), c.readable ? 0 : 3) << errors.Text();
    const std::vector<fs::path> kept = KeptCopies(registry.Folder());
    if (c.damaged) {
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(ReadBytes(kept[0]), before);
    } else {
      EXPECT_TRUE(kept.empty());
      EXPECT_EQ(ReadBytes(registry.File()), before);
    }
  }
}

TEST(RegistryDamageTest, ANewFileInAFolderThatCannotBeWrittenIsNamed) {
  TempRegistry registry;
  ASSERT_EQ(chown(registry.Folder().c_str(), Owner(), static_cast<gid_t>(-1)), 0);
  fs::permissions(registry.Folder(), fs::perms::owner_write, fs::perm_options::remove);
  ErrorFile errors;
  EXPECT_EQ(RunHelperAsOwner({"set", "Value", "after"}, errors), 3);
  fs::permissions(registry.Folder(), fs::perms::owner_write, fs::perm_options::add);
  const std::vector<std::string> lines = Lines(errors.Text());
  ASSERT_EQ(lines.size(), 1u) << errors.Text();
  EXPECT_NE(lines[0].find(registry.File() + " cannot be opened (its folder: Permission denied); no settings are read "
                                            "or saved"),
            std::string::npos)
      << lines[0];
  EXPECT_FALSE(fs::exists(registry.File()));
}

// Class registrations are kept apart from the settings: a registration made before
// outlives every settings file that cannot be used, and is read where nothing can be
// written. The registrations' file is named only where it cannot be written.
TEST(RegistryDamageTest, AClassRegistrationOutlivesASettingsFileThatCannotBeUsed) {
  enum class Spoil { kDamaged, kFifo, kReadOnlyFolder, kFullDisk };
  struct Case {
    const char* name;
    Spoil spoil;
    const char* says;  // of the settings file
  };
  const Case cases[] = {
      {"a damaged settings file", Spoil::kDamaged, "cannot be read (file is not a database); it is kept as "},
      {"a FIFO in its place", Spoil::kFifo, "cannot be read (a FIFO, not a file)"},
      {"its folder mounted read-only", Spoil::kReadOnlyFolder, "cannot be opened (Read-only file system)"},
      {"its disk full", Spoil::kFullDisk, "cannot be opened (No space left on device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRegistry registry;
    ErrorFile errors;
    std::unique_ptr<PrivateMount> mount;
    if (c.spoil == Spoil::kFullDisk) {
      mount = std::make_unique<PrivateMount>(registry.Folder(), PrivateMount::kSmallFileSystem);
      if (!mount->Mounted()) GTEST_SKIP() << "no file system of the test's own here: " << mount->Why();
    }
    ASSERT_EQ(RunHelper({"set-class", "Server", "/opt/plugin.so"}, errors), 0) << errors.Text();
    StoreInTheFileItself(registry, errors);
    const std::string classes = registry.Folder() + "/classes.db";
    ASSERT_TRUE(fs::is_regular_file(classes));
    const std::string registered = ReadBytes(classes);
    switch (c.spoil) {
      case Spoil::kDamaged: WriteBytes(registry.File(), RandomBytes(4096)); break;
      case Spoil::kFifo:
        fs::remove(registry.File());
        ASSERT_EQ(mkfifo(registry.File().c_str(), 0600), 0);
        break;
      case Spoil::kReadOnlyFolder:
        mount = std::make_unique<PrivateMount>(registry.Folder(), PrivateMount::kReadOnly);
        if (!mount->Mounted()) GTEST_SKIP() << "no file system of the test's own here: " << mount->Why();
        break;
      case Spoil::kFullDisk: ASSERT_GT(FillFileSystem(registry.Folder()), 0u); break;
    }

    // The settings cannot be used ...
    EXPECT_EQ(RunHelper({"get", "Value", "before"}, errors), 3);
    const std::string said = errors.Text();
    std::printf("%s", said.c_str());
    EXPECT_EQ(Lines(said).size(), 1u) << said;
    EXPECT_NE(said.find("settings file " + registry.File() + " " + c.says), std::string::npos) << said;
    // ... the registration is there, and its file named only where it cannot be written.
    EXPECT_EQ(RunHelper({"get-class", "Server", "/opt/plugin.so"}, errors), 0) << errors.Text();
    const std::string text = errors.Text();
    std::printf("%s", text.c_str());
    if (c.spoil == Spoil::kReadOnlyFolder) {
      EXPECT_EQ(text, "registry_helper: class registrations file " + classes +
                          " cannot be written (Read-only file system); it is left as it is, class registrations are "
                          "read from it but changes are not saved\n");
    } else {
      EXPECT_EQ(text, "");
    }
    EXPECT_EQ(ReadBytes(classes), registered);
  }
}

// A class registrations file that cannot be read is named as such, kept beside itself and
// replaced, as a settings file is; the settings are not touched.
TEST(RegistryDamageTest, ADamagedClassRegistrationsFileIsNamedKeptAndReplaced) {
  TempRegistry registry;
  ErrorFile errors;
  ASSERT_EQ(RunHelper({"set", "Value", "kept"}, errors), 0) << errors.Text();
  const std::string classes = registry.Folder() + "/classes.db";
  const std::string damaged = RandomBytes(4096);
  WriteBytes(classes, damaged);

  EXPECT_EQ(RunHelper({"set-class", "Server", "/opt/plugin.so"}, errors), 0) << errors.Text();
  const std::vector<std::string> lines = Lines(errors.Text());
  ASSERT_EQ(lines.size(), 1u) << errors.Text();
  EXPECT_NE(lines[0].find("class registrations file " + classes +
                          " cannot be read (file is not a database); it is "
                          "kept as "),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find(" and a new, empty class registrations file takes its place"), std::string::npos) << lines[0];
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(registry.Folder()))
    if (entry.path().filename().string().rfind("classes.db.damaged-", 0) == 0) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadBytes(kept[0]), damaged);
  EXPECT_EQ(RunHelper({"get-class", "Server", "/opt/plugin.so"}, errors), 0) << errors.Text();
  EXPECT_TRUE(Holds("Value", "kept"));
  EXPECT_TRUE(KeptCopies(registry.Folder()).empty());
}

// A settings path that cannot hold machine data (a device, a FIFO, a file still to be
// made in a folder the user cannot write) never decides where the class registrations
// and the machine key live: they go to the per-user settings folder, for a user who may
// write nothing beside that path too, and nothing is ever made beside it.
TEST(RegistryDamageTest, MachineDataNeverFollowsASettingsPathThatCannotHoldIt) {
  const struct {
    const char* what;
    std::function<std::string(const TempRegistry&)> settingsPath;
    bool notAFile;  // so for this process too, which may write everywhere as root
  } cases[] = {
      {"/dev/null", [](const TempRegistry&) { return std::string("/dev/null"); }, true},
      {"a link to /dev/null",
       [](const TempRegistry& registry) {
         fs::create_directory(registry.Folder() + "/beside");
         fs::create_symlink("/dev/null", registry.Folder() + "/beside/registry.db");
         return registry.Folder() + "/beside/registry.db";
       },
       true},
      {"a FIFO",
       [](const TempRegistry& registry) {
         fs::create_directory(registry.Folder() + "/beside");
         mkfifo((registry.Folder() + "/beside/registry.db").c_str(), 0600);
         return registry.Folder() + "/beside/registry.db";
       },
       true},
      {"a new file in a folder that cannot be written",
       [](const TempRegistry& registry) {
         fs::create_directory(registry.Folder() + "/beside");
         fs::permissions(registry.Folder() + "/beside", fs::perms(0555));
         return registry.Folder() + "/beside/registry.db";
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempRegistry registry;
    ASSERT_EQ(chown(registry.Folder().c_str(), Owner(), static_cast<gid_t>(-1)), 0);
    const std::string settings = c.settingsPath(registry);
    const fs::path beside = fs::path(settings).parent_path();
    if (beside != "/dev") {
      ASSERT_EQ(chown(beside.c_str(), Owner(), static_cast<gid_t>(-1)), 0);
    }
    const bool devFilesBefore = fs::exists("/dev/classes.db") || fs::exists("/dev/machine.key");
    setenv("QUORBEL_REGISTRY", settings.c_str(), 1);

    ErrorFile errors;
    EXPECT_EQ(RunHelperAsOwner({"set-class", "Server", "/opt/plugin.so"}, errors), 0) << errors.Text();
    EXPECT_EQ(RunHelperAsOwner({"get-class", "Server", "/opt/plugin.so"}, errors), 0) << errors.Text();
    EXPECT_EQ(errors.Text(), "");
    const std::string machineFolder = registry.ConfigHome() + "/quorbel-live";
    EXPECT_TRUE(fs::is_regular_file(machineFolder + "/classes.db"));
    if (beside != "/dev") {
      if (c.notAFile) {
        const std::vector<BYTE> sealed = Protect("password");
        EXPECT_EQ(Unprotect(sealed), "password");
        EXPECT_TRUE(fs::is_regular_file(machineFolder + "/machine.key"));
      }
      std::vector<std::string> made;
      for (const auto& entry : fs::directory_iterator(beside))
        if (entry.path().string() != settings) made.push_back(entry.path().filename().string());
      EXPECT_TRUE(made.empty()) << made.front();
      fs::permissions(beside, fs::perms::owner_all);
    } else if (!devFilesBefore) {
      EXPECT_FALSE(fs::exists("/dev/classes.db"));
      EXPECT_FALSE(fs::exists("/dev/machine.key"));
    }
  }
}

// Class registrations made beside a settings file while it was sound stay in use there.
TEST(RegistryDamageTest, MachineDataBesideTheSettingsFileStaysThere) {
  TempRegistry registry;
  ErrorFile errors;
  ASSERT_EQ(RunHelper({"set-class", "Server", "/opt/plugin.so"}, errors), 0) << errors.Text();
  ASSERT_TRUE(fs::is_regular_file(registry.Folder() + "/classes.db"));
  fs::remove(registry.File());
  ASSERT_EQ(mkfifo(registry.File().c_str(), 0600), 0);
  EXPECT_EQ(RunHelper({"get-class", "Server", "/opt/plugin.so"}, errors), 0) << errors.Text();
  EXPECT_FALSE(fs::exists(registry.ConfigHome()));
}

}  // namespace
