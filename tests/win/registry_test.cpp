/*
 * Checks the registry API against a temporary registry: the result codes of refused calls,
 * byte-exact read-back of each value type, nested key creation and deletion, handles to deleted or
 * closed keys, the database path chosen from the environment, scrubbing of old value bytes from
 * the files, and file permissions. Key owns one handle and closes it at scope end. RegistryTest's
 * SetUp builds a key with four values and a child, then opens separate read and write handles so
 * access checks can be made. EnvironmentVariable changes one variable for a scope and restores it
 * afterwards.
 */
#include <qlwin/registry.h>

#include <temp_registry.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kTestKey[] = "Software\\Tessaro Test";
// Its 1000 bytes exceed the 260-byte buffer used in the result-code test, which makes that read
// return ERROR_MORE_DATA.
const std::string kLongText(1000, 'x');

// Holds an open key for one test.
class Key {
 public:
  Key() = default;
  // Closes only a handle that was set; copying is deleted so two Keys never close the same handle.
  ~Key() {
    if (m_hKey) RegCloseKey(m_hKey);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  LONG Open(HKEY root, const char* subKey, REGSAM access) { return RegOpenKeyEx(root, subKey, 0, access, &m_hKey); }
  LONG Create(HKEY root, const char* subKey, REGSAM access, DWORD* disposition = nullptr) {
    return RegCreateKeyEx(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &m_hKey, disposition);
  }
  HKEY get() const { return m_hKey; }

 private:
  HKEY m_hKey = nullptr;
};

// Stores exactly text.size() bytes and adds no terminator; std::string("hello", 6) stores six
// bytes, the last one a NUL.
LONG SetText(HKEY key, const char* name, const std::string& text) {
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                       static_cast<DWORD>(text.size()));
}

LONG SetNumber(HKEY key, const char* name, DWORD value) {
  return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// First query with null data learns the type and size; the buffer is then prefilled with 0xEE, so
// bytes the second query leaves unwritten would show, and trimmed to the size it reports. On a
// first failure the data is left untouched.
LONG Read(HKEY key, const char* name, Value* value) {
  DWORD size = 0;
  LONG error = RegQueryValueEx(key, name, nullptr, &value->type, nullptr, &size);
  if (error != ERROR_SUCCESS) return error;
  value->data.assign(size, 0xEE);
  error = RegQueryValueEx(key, name, nullptr, &value->type, value->data.data(), &size);
  value->data.resize(size);
  return error;
}

// Returns the open result code, not a bool: ERROR_SUCCESS means the key exists. The temporary Key
// closes the handle on return.
LONG KeyExists(HKEY root, const char* subKey) {
  Key key;
  return key.Open(root, subKey, KEY_READ);
}

// A key with one value of each type, and a read key and a write key on it.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Key setup;
    ASSERT_EQ(setup.Create(HKEY_LOCAL_MACHINE, kTestKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    // Six bytes, including the terminating NUL.
    ASSERT_EQ(SetText(setup.get(), "Text", std::string("hello", 6)), ERROR_SUCCESS);
    ASSERT_EQ(SetNumber(setup.get(), "Number", 7), ERROR_SUCCESS);
    const BYTE blob[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(RegSetValueEx(setup.get(), "Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    ASSERT_EQ(SetText(setup.get(), "Long", kLongText), ERROR_SUCCESS);
    Key child;
    // This subkey is why deleting kTestKey is refused in the result-code test.
    ASSERT_EQ(child.Create(setup.get(), "Child", KEY_WRITE), ERROR_SUCCESS);
    // Separate read-only and write-only handles, so each test can try an operation through the
    // handle lacking the right.
    ASSERT_EQ(m_read.Open(HKEY_LOCAL_MACHINE, kTestKey, KEY_READ), ERROR_SUCCESS);
    ASSERT_EQ(m_write.Open(HKEY_LOCAL_MACHINE, kTestKey, KEY_WRITE), ERROR_SUCCESS);
  }

  TempRegistry m_registry;
  Key m_read;
  Key m_write;
};

TEST_F(RegistryTest, OperationsGiveTheirResultCodes) {
  const HKEY read = m_read.get();
  const HKEY write = m_write.get();
  // A handle value the API never returned, for the handle-validity cases.
  const auto hBogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x12345));
  DWORD number = 0;
  DWORD size = 0;
  char small[260];
  // Cases run in array order; "opening created nothing" relies on the two opens before it having
  // run.
  const struct {
    const char* what;
    std::function<LONG()> operation;
    LONG want;
  } cases[] = {
      {"open a missing key for reading", [] { return KeyExists(HKEY_LOCAL_MACHINE, "Software\\Missing"); },
       ERROR_FILE_NOT_FOUND},
      {"open a missing key for writing",
       [] {
         Key key;
         return key.Open(HKEY_LOCAL_MACHINE, "Software\\Missing", KEY_WRITE);
       },
       ERROR_FILE_NOT_FOUND},
      {"opening created nothing", [] { return KeyExists(HKEY_LOCAL_MACHINE, "Software\\Missing"); },
       ERROR_FILE_NOT_FOUND},
      {"the same path in other letter case", [] { return KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\tessaro TEST"); },
       ERROR_SUCCESS},
      {"another root does not share keys", [] { return KeyExists(HKEY_CLASSES_ROOT, kTestKey); }, ERROR_FILE_NOT_FOUND},
      {"a subkey through an open key", [read] { return KeyExists(read, "child\\"); }, ERROR_SUCCESS},
      {"a path with an empty name", [] { return KeyExists(HKEY_LOCAL_MACHINE, "Software\\\\Tessaro Test"); },
       ERROR_BAD_PATHNAME},
      {"a path beginning with a backslash", [] { return KeyExists(HKEY_LOCAL_MACHINE, "\\Software"); },
       ERROR_BAD_PATHNAME},
      {"write through a read key", [read] { return SetNumber(read, "Number", 1); }, ERROR_ACCESS_DENIED},
      {"delete a value through a read key", [read] { return RegDeleteValue(read, "Number"); }, ERROR_ACCESS_DENIED},
      {"create a subkey through a read key",
       [read] {
         Key key;
         return key.Create(read, "New", KEY_WRITE);
       },
       ERROR_ACCESS_DENIED},
      {"delete a subkey through a read key", [read] { return RegDeleteKey(read, "Child"); }, ERROR_ACCESS_DENIED},
      {"read through a write key",
       [write, &size] { return RegQueryValueEx(write, "Number", nullptr, nullptr, nullptr, &size); },
       ERROR_ACCESS_DENIED},
      {"a missing value", [read, &size] { return RegQueryValueEx(read, "Missing", nullptr, nullptr, nullptr, &size); },
       ERROR_FILE_NOT_FOUND},
      {"the default value when unset",
       [read, &size] { return RegQueryValueEx(read, nullptr, nullptr, nullptr, nullptr, &size); },
       ERROR_FILE_NOT_FOUND},
      {"a value name in other letter case",
       [read, &number] {
         // This local size shadows the outer one; number is captured by reference and checked
         // after the loop.
         DWORD size = sizeof number;
         return RegQueryValueEx(read, "NUMBER", nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size);
       },
       ERROR_SUCCESS},
      {"a long string into a small buffer",
       [read, &small] {
         DWORD size = sizeof small;
         return RegQueryValueEx(read, "Long", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size);
       },
       ERROR_MORE_DATA},
      {"a buffer without its size",
       [read, &small] {
         // A data buffer with no size pointer must be refused.
         return RegQueryValueEx(read, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr);
       },
       ERROR_INVALID_PARAMETER},
      {"a number of two bytes",
       [write] {
         const WORD two = 2;
         return RegSetValueEx(write, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two);
       },
       ERROR_INVALID_PARAMETER},
      {"a type the registry does not keep",
       [write] { return RegSetValueEx(write, "Multi", 0, 7, reinterpret_cast<const BYTE*>("a\0\0"), 3); },
       ERROR_INVALID_PARAMETER},
      {"data without bytes", [write] { return RegSetValueEx(write, "Blob", 0, REG_BINARY, nullptr, 4); },
       ERROR_INVALID_PARAMETER},
      {"delete a missing value", [write] { return RegDeleteValue(write, "Missing"); }, ERROR_FILE_NOT_FOUND},
      {"delete a key that has subkeys", [] { return RegDeleteKey(HKEY_LOCAL_MACHINE, kTestKey); }, ERROR_ACCESS_DENIED},
      {"delete a root", [] { return RegDeleteKey(HKEY_LOCAL_MACHINE, ""); }, ERROR_ACCESS_DENIED},
      {"delete a missing key", [] { return RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Missing"); },
       ERROR_FILE_NOT_FOUND},
      {"a handle never opened", [hBogus] { return SetNumber(hBogus, "Number", 1); }, ERROR_INVALID_HANDLE},
      {"closing a handle never opened", [hBogus] { return RegCloseKey(hBogus); }, ERROR_INVALID_HANDLE},
      {"closing a root", [] { return RegCloseKey(HKEY_LOCAL_MACHINE); }, ERROR_SUCCESS},
  };
  // Each case's result code is compared, tagged with its description.
  for (const auto& c : cases) EXPECT_EQ(c.operation(), c.want) << c.what;

  // Filled by the letter-case case: SetUp stored 7 under "Number", so reading "NUMBER" found it.
  EXPECT_EQ(number, 7u);
  // A refused read leaves the buffer alone and reports the size needed.
  DWORD needed = sizeof small;
  // A sentinel showing whether the refused read wrote into the buffer.
  small[0] = '#';
  EXPECT_EQ(RegQueryValueEx(read, "Long", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &needed), ERROR_MORE_DATA);
  // 1000 bytes needed, with no terminator counted, because SetText stored none.
  EXPECT_EQ(needed, kLongText.size());
  EXPECT_EQ(small[0], '#');
  // Nothing refused above changed a value.
  Value value;
  ASSERT_EQ(Read(read, "Number", &value), ERROR_SUCCESS);
  // The DWORD 7 comes back low byte first.
  EXPECT_EQ(value.data, std::vector<BYTE>({7, 0, 0, 0}));
  ASSERT_EQ(Read(read, "Blob", &value), ERROR_SUCCESS);
  EXPECT_EQ(value.data, std::vector<BYTE>({0, 1, 2, 0xFF}));
}

TEST_F(RegistryTest, ValuesReadBackWithTypeAndBytes) {
  const HKEY write = m_write.get();
  // Embedded NULs must survive in both REG_SZ and REG_BINARY data.
  const std::string withZeros("a\0b\0", 4);
  const struct {
    const char* name;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {"Text", REG_SZ, std::string("hello", 6)},
      {"NoNul", REG_SZ, "no terminator"},
      {"Empty", REG_SZ, ""},
      {"Long", REG_SZ, kLongText},
      {"Number", REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4)},
      {"Blob", REG_BINARY, withZeros},
      {"EmptyBlob", REG_BINARY, ""},
      {"", REG_SZ, "the default value"},
      {"Änderung", REG_SZ, "ÄÖÜ"},
  };
  // All values are written before any is read back, so the reads also show that later writes did
  // not disturb earlier values.
  for (const auto& c : cases) {
    ASSERT_EQ(RegSetValueEx(write, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                            static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS)
        << c.name;
  }
  for (const auto& c : cases) {
    Value value;
    ASSERT_EQ(Read(m_read.get(), c.name, &value), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(value.type, c.type) << c.name;
    EXPECT_EQ(std::string(value.data.begin(), value.data.end()), c.bytes) << c.name;
  }
  // Writing under another spelling replaces the value, it does not add one.
  ASSERT_EQ(SetNumber(write, "NUMBER", 3), ERROR_SUCCESS);
  Value number;
  ASSERT_EQ(Read(m_read.get(), "number", &number), ERROR_SUCCESS);
  EXPECT_EQ(number.data, std::vector<BYTE>({3, 0, 0, 0}));
  // A value may change its type.
  ASSERT_EQ(SetText(write, "Number", "seven"), ERROR_SUCCESS);
  ASSERT_EQ(Read(m_read.get(), "Number", &number), ERROR_SUCCESS);
  EXPECT_EQ(number.type, REG_SZ);
  // Exact-size reads succeed; type and size may be asked without the data.
  DWORD type = REG_NONE;
  DWORD size = 0;
  // Null data asks only for type and size; size 4 is then passed as the exact buffer size below.
  ASSERT_EQ(RegQueryValueEx(m_read.get(), "Blob", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 4u);
  BYTE exact[4];
  EXPECT_EQ(RegQueryValueEx(m_read.get(), "Blob", nullptr, nullptr, exact, &size), ERROR_SUCCESS);
}

TEST_F(RegistryTest, CreatingAndDeletingKeys) {
  DWORD disposition = 0;
  {
    Key deep;
    // One call creates all three levels, including "{X}", which did not exist.
    ASSERT_EQ(deep.Create(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", KEY_WRITE, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // A null name sets the key's default value.
    ASSERT_EQ(SetText(deep.get(), nullptr, "/lib/x.so"), ERROR_SUCCESS);
  }
  EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, "clsid\\{x}"), ERROR_SUCCESS) << "keys above are made too";
  {
    Key again;
    // A different letter case opens the key made above, so disposition reports an existing key.
    ASSERT_EQ(again.Create(HKEY_CLASSES_ROOT, "CLSID\\{x}\\inprocserver32", KEY_READ, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    Value value;
    // The empty name reads the same default value that the null name wrote.
    ASSERT_EQ(Read(again.get(), "", &value), ERROR_SUCCESS);
  }
  // Refused while InprocServer32 remains; deleting the child first lets the parent go.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_SUCCESS);
  EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_FILE_NOT_FOUND);

  // A key made again after deletion starts without the old values.
  {
    Key deep;
    ASSERT_EQ(deep.Create(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", KEY_READ), ERROR_SUCCESS);
    Value value;
    // The recreated key has no default value left from before.
    EXPECT_EQ(Read(deep.get(), "", &value), ERROR_FILE_NOT_FOUND);
  }
}

TEST_F(RegistryTest, KeyDeletedWhileOpen) {
  Key doomed;
  ASSERT_EQ(doomed.Create(HKEY_LOCAL_MACHINE, "Software\\Doomed", KEY_ALL_ACCESS), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Doomed"), ERROR_SUCCESS);
  // The handle outlives the key, and writes through it report ERROR_KEY_DELETED rather than
  // recreating the key.
  EXPECT_EQ(SetNumber(doomed.get(), "Number", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Doomed"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, HandlesCloseOnce) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kTestKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  HKEY same = nullptr;
  // A null subkey opens the same key again under a new, distinct handle.
  ASSERT_EQ(RegOpenKeyEx(key, nullptr, 0, KEY_READ, &same), ERROR_SUCCESS);
  EXPECT_NE(same, key);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A second close of the same handle is refused, and the closed handle no longer works for
  // queries.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "Number", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  // Closing key does not affect the separate handle same.
  EXPECT_EQ(RegQueryValueEx(same, "Number", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(same), ERROR_SUCCESS);
}

// Restores an environment variable when it goes.
class EnvironmentVariable {
 public:
  // The old value is saved before the change; a null value unsets the variable. Only the name
  // pointer is kept, so it must outlive the object, as the literals used here do.
  EnvironmentVariable(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    m_had = std::getenv(name) != nullptr;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Restores the saved value, or unsets the variable if it was absent before.
  ~EnvironmentVariable() {
    if (m_had) {
      setenv(m_name, m_old.c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

// From the cases: a non-empty QUORBEL_REGISTRY is used as given, an empty one counts as unset, and
// XDG_CONFIG_HOME is used only when absolute, else HOME/.config. e.g. registry unset, config
// "relative", home "/home/u" gives "/home/u/.config/quorbel-live/registry.db".
TEST(RegistryFileTest, NamedByTheEnvironment) {
  const struct {
    const char* registry;
    const char* config;
    const char* home;
    const char* want;
  } cases[] = {
      {"/tmp/r.db", "/cfg", "/home/u", "/tmp/r.db"},
      {nullptr, "/cfg", "/home/u", "/cfg/quorbel-live/registry.db"},
      {"", "/cfg", "/home/u", "/cfg/quorbel-live/registry.db"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/quorbel-live/registry.db"},
      {nullptr, "relative", "/home/u", "/home/u/.config/quorbel-live/registry.db"},
  };
  for (const auto& c : cases) {
    // The three guards restore the environment at the end of each iteration, in reverse order, so
    // cases do not leak into each other.
    EnvironmentVariable registry("QUORBEL_REGISTRY", c.registry);
    EnvironmentVariable config("XDG_CONFIG_HOME", c.config);
    EnvironmentVariable home("HOME", c.home);
    EXPECT_EQ(GetRegistryFilePath(), c.want);
  }
}

TEST(RegistryFileTest, MakesItsFolderAndFile) {
  TempRegistry scratch;
  const std::string file = scratch.Folder() + "/nested/deeper/registry.db";
  EnvironmentVariable registry("QUORBEL_REGISTRY", file.c_str());
  // A fresh registry has no "Software" key, yet the attempt still makes the file and both missing
  // folders.
  EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, "Software"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(file));
  const auto permissions = std::filesystem::status(scratch.Folder() + "/nested").permissions();
  // The made folder is owner-only (0700), with no group or other bits.
  EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

// Whether the bytes are anywhere in the registry's files (the database, its write-ahead
// log and shared memory).
bool FilesHold(const std::string& folder, const std::string& text) {
  // Reads each file in the folder whole as binary and searches it for the text.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(RegistryTest, OldBytesOfAValueLeaveTheFiles) {
  struct Case {
    const char* name;
    std::function<LONG(HKEY key)> change;
  };
  const BYTE sealed[] = {0x5E, 0xA1, 0xED};
  const Case cases[] = {
      {"replaced by a value of another type",
       [&](HKEY key) { return RegSetValueEx(key, "Secret", 0, REG_BINARY, sealed, sizeof sealed); }},
      {"replaced by another text", [](HKEY key) { return SetText(key, "Secret", "something else"); }},
      {"deleted", [](HKEY key) { return RegDeleteValue(key, "Secret"); }},
      {"deleted with its key", [](HKEY) { return RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Tessaro Secret"); }},
  };
  // Each case rebuilds the key with the secret and a second value, so the key still holds data
  // after the change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name makes each secret unique, so bytes left by an earlier case cannot satisfy this
    // one.
    const std::string secret = std::string("Clear-Secret-") + c.name;
    Key key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Tessaro Secret", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key.get(), "Secret", secret), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key.get(), "Other", "kept"), ERROR_SUCCESS);
    // The secret must first be found in the files, or the later absence check would prove nothing.
    ASSERT_TRUE(FilesHold(m_registry.Folder(), secret));
    ASSERT_EQ(c.change(key.get()), ERROR_SUCCESS);
    EXPECT_FALSE(FilesHold(m_registry.Folder(), secret));
  }
}

TEST(RegistryFileTest, FilesArePrivateWhateverTheUmask) {
  TempRegistry scratch;
  const std::string folder = scratch.Folder() + "/config";
  const std::string file = folder + "/registry.db";
  EnvironmentVariable registry("QUORBEL_REGISTRY", file.c_str());
  // Umask 002 would leave group bits on new files; the registry must clear them itself.
  const mode_t previous = umask(002);
  {
    Key key;
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, kTestKey, KEY_WRITE), ERROR_SUCCESS);
    EXPECT_EQ(SetText(key.get(), "Text", "hello"), ERROR_SUCCESS);
  }
  // The previous umask is restored before checking, so later tests are unaffected.
  umask(previous);
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(folder).permissions() & perms::all, perms::owner_all);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    // Each file may keep any owner bits but none for group or others.
    EXPECT_EQ(entry.status().permissions() & (perms::group_all | perms::others_all), perms::none) << entry.path();
  }
  EXPECT_GE(files, 2) << "the file and its write-ahead log";
}

}  // namespace
