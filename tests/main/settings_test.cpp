/*
 * Tests CMonitorSettings load and save against a fresh temporary registry per test, reading and
 * writing raw values with the registry API and comparing them with what LoadSettings and
 * SaveSettings produce. Passwords are checked as REG_BINARY blobs opened with CryptUnprotectData,
 * and the registry folder's files are searched byte by byte for any clear text. The crash and
 * write-failure tests save generation 1 in this process, start the helper stopped after its load,
 * then continue it and kill it, fill its file system or refuse one of its writes. GenerationOf
 * then tells a whole save from a mix. The tables from settings_generations.h drive most loops, and
 * kStrings adds WorkDir in front of them.
 */
#include "settings_generations.h"

#include <monitor_settings.h>

#include <common/registry_key.h>
#include <qlwin/crypt.h>
#include <qlwin/memory.h>
#include <qlwin/registry.h>

#include <private_mount.h>
#include <run_program.h>
#include <temp_registry.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every raw read and write below goes to this key under HKEY_LOCAL_MACHINE, so comparisons of
// Stored data with SaveSettings output rest on it being the settings' own key.
const char kKey[] = "Software\\Tessaro\\Quorbel Live";

using Bytes = std::vector<BYTE>;

// present stays false when the key or the value is missing, or when the second read fails; type
// and data then carry no meaning.
struct StoredValue {
  bool present = false;
  DWORD type = REG_NONE;
  Bytes data;
};

// Two queries: the first, with no buffer, gets the type and the size, and the second reads into a
// buffer of that size. For a REG_DWORD the size comes back as 4.
StoredValue Stored(const char* name) {
  StoredValue value;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
  DWORD size = 0;
  if (RegQueryValueEx(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
    value.data.resize(size);
    value.present = RegQueryValueEx(key, name, nullptr, nullptr, value.data.data(), &size) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return value;
}

// An ASSERT here returns only from this helper, not from the calling test; gtest still records the
// failure.
void Store(const char* name, DWORD type, const Bytes& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

// No terminating NUL is added; tests append '\0' themselves when they want one stored.
Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
// The four bytes of the DWORD in memory order, the form RegSetValueEx takes for REG_DWORD.
Bytes NumberBytes(DWORD number) {
  const auto* bytes = reinterpret_cast<const BYTE*>(&number);
  return Bytes(bytes, bytes + sizeof number);
}

// The text of a protected value; "<unreadable>" when it does not decrypt.
std::string Unprotected(const Bytes& blob) {
  // DATA_BLOB holds a non-const pointer, hence the const_cast.
  DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
  DATA_BLOB out{0, nullptr};
  // No entropy, prompt or flags are passed. A blob under another key and a damaged blob both fail
  // here and map to the same marker text.
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return "<unreadable>";
  std::string text(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // The decrypted buffer is allocated by the call and must be released with LocalFree.
  LocalFree(out.pbData);
  return text;
}

// Reads the whole file as binary; a file that cannot be opened yields no bytes.
Bytes FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Every setting, in the order of the table of settings: WorkDir, which is only read, then
// those the close saves.
const std::vector<SavedString> kStrings = [] {
  // WorkDir comes first, so kStrings[0] is the one value the settings only read.
  std::vector<SavedString> all{{"WorkDir", &CMonitorSettings::m_strWorkDir}};
  all.insert(all.end(), std::begin(kSavedStrings), std::end(kSavedStrings));
  return all;
}();
const auto& kNumbers = kSavedNumbers;
// 1 + 12 + 10 = 23. Adding a setting to the tables without updating this count stops the build.
static_assert(1 + std::size(kSavedStrings) + std::size(kSavedNumbers) == 23, "every setting is listed");

// True for Mail_Password and Remote_Password, whose stored bytes are protected rather than the
// text itself.
bool IsPassword(const char* name) { return std::strstr(name, "Password") != nullptr; }

class SettingsTest : public ::testing::Test {
 protected:
  // Makes the key exist but empty; LoadSettings treats an empty key differently from an absent
  // one.
  void CreateKey() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // The key with the settings saved once with both passwords set.
  void SaveWithPasswords() {
    CreateKey();
    CMonitorSettings settings;
    settings.LoadSettings();
    settings.m_strMailPassword = "Mail-Pa55word-Secret";
    settings.m_strRemotePassword = "Remote-Pa55word-Secret";
    settings.SaveSettings();
  }
  void ExpectStartValues(const CMonitorSettings& settings) {
    for (const auto& s : kStrings) EXPECT_EQ(settings.*s.field, "") << s.name;
    // In kNumbers order: VideoSource, the four flags and Alarm_LimitSize start at 0, Attach and
    // both intervals at 1, Sensitive_Level at 3. Alarm_LimitSize starts at 0, yet an empty key
    // gets 10 written back.
    const int start[] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 3};
    for (size_t i = 0; i < std::size(kNumbers); ++i)
      EXPECT_EQ(settings.*kNumbers[i].field, start[i]) << kNumbers[i].name;
  }

  // Constructed before each test body and destroyed after it, so every test starts from an empty
  // registry.
  TempRegistry m_registry;
};

TEST_F(SettingsTest, AbsentKeyLeavesTheStartValues) {
  CMonitorSettings settings;
  ExpectStartValues(settings);
  settings.m_strMailServer = "changed";
  settings.m_nAlarmLimitSize = 99;
  // With no key, load leaves the caller's values as they are instead of resetting them.
  settings.LoadSettings();
  EXPECT_EQ(settings.m_strMailServer, "changed");
  EXPECT_EQ(settings.m_nAlarmLimitSize, 99);
  settings.SaveSettings();
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
      << "the settings never make their key";
}

// An existing but empty key gets the defaults written back at load; WorkDir, CurrentDevice and
// VideoSource keep the caller's values and are not written then.
TEST_F(SettingsTest, EmptyKeyGetsTheDefaultsWrittenBack) {
  CreateKey();
  CMonitorSettings settings;
  settings.m_strWorkDir = "kept";
  settings.m_nVideoSource = 2;
  settings.LoadSettings();
  EXPECT_EQ(settings.m_strWorkDir, "kept");
  EXPECT_EQ(settings.m_nVideoSource, 2);
  EXPECT_EQ(settings.m_nAlarmLimitSize, 10) << "a missing value in an existing key takes the default";

  // Texts are written as REG_SZ with no bytes at all; passwords as REG_BINARY holding an empty
  // text, protected.
  const struct {
    const char* name;
    DWORD type;
    DWORD number;
  } defaults[] = {
      {"Alarm_Sound", REG_DWORD, 0},    {"Alarm_Clip", REG_DWORD, 0},         {"Alarm_Mail", REG_DWORD, 0},
      {"Alarm_HasLimit", REG_DWORD, 0}, {"Alarm_LimitSize", REG_DWORD, 10},   {"Alarm_Attach", REG_DWORD, 1},
      {"Alarm_Interval", REG_DWORD, 1}, {"Sensitive_Interval", REG_DWORD, 1}, {"Sensitive_Level", REG_DWORD, 3},
      {"Mail_MailServer", REG_SZ, 0},   {"Mail_UserName", REG_SZ, 0},         {"Mail_MailTo", REG_SZ, 0},
      {"Mail_MailFrom", REG_SZ, 0},     {"Mail_MailSubject", REG_SZ, 0},      {"Mail_MailContent", REG_SZ, 0},
      {"Alarm_SoundPath", REG_SZ, 0},   {"Alarm_ClipPath", REG_SZ, 0},        {"Remote_Username", REG_SZ, 0},
      {"Mail_Password", REG_BINARY, 0}, {"Remote_Password", REG_BINARY, 0},
  };
  for (const auto& d : defaults) {
    const StoredValue value = Stored(d.name);
    ASSERT_TRUE(value.present) << d.name;
    EXPECT_EQ(value.type, d.type) << d.name;
    switch (d.type) {
      case REG_DWORD: EXPECT_EQ(value.data, NumberBytes(d.number)) << d.name; break;
      case REG_SZ: EXPECT_TRUE(value.data.empty()) << d.name; break;
      default: EXPECT_EQ(Unprotected(value.data), "") << d.name;
    }
  }
  for (const char* name : {"WorkDir", "CurrentDevice", "VideoSource"}) EXPECT_FALSE(Stored(name).present) << name;

  // The save adds CurrentDevice and the caller's VideoSource of 2, but still not WorkDir.
  settings.SaveSettings();
  EXPECT_TRUE(Stored("CurrentDevice").present);
  EXPECT_EQ(Stored("VideoSource").data, NumberBytes(2));
  EXPECT_FALSE(Stored("WorkDir").present) << "WorkDir is never written";
}

TEST_F(SettingsTest, EveryValueRoundTrips) {
  CreateKey();
  Store("WorkDir", REG_SZ, TextBytes("/srv/quorbel"));
  CMonitorSettings saved;
  for (const auto& s : kStrings) saved.*s.field = CString("value of ") + s.name;
  saved.m_strWorkDir = "/srv/quorbel";
  int number = 4;
  // number runs from 4 to 13, clipped to each highest: VideoSource 4, flags 1, LimitSize 9, Attach
  // min(10,5)=5, Interval min(11,5)=5, Sensitive_Interval 12, Sensitive_Level min(13,5)=5.
  for (const auto& n : kNumbers) saved.*n.field = std::min(number++, n.highest);
  saved.m_bAlarmSound = saved.m_bAlarmClip = saved.m_bAlarmMail = saved.m_bAlarmHasLimit = TRUE;
  saved.SaveSettings();

  CMonitorSettings loaded;
  loaded.LoadSettings();
  for (const auto& s : kStrings) EXPECT_EQ(loaded.*s.field, saved.*s.field) << s.name;
  for (const auto& n : kNumbers) EXPECT_EQ(loaded.*n.field, saved.*n.field) << n.name;

  for (const auto& s : kStrings) {
    // Passwords are stored protected and WorkDir was stored directly above, so only the other
    // texts are compared raw; they are stored with no terminating NUL.
    if (!IsPassword(s.name) && std::strcmp(s.name, "WorkDir") != 0) {
      EXPECT_EQ(Stored(s.name).data, TextBytes(std::string("value of ") + s.name)) << s.name;
    }
  }
  EXPECT_EQ(Stored("Alarm_Sound").data, NumberBytes(1)) << "flags are stored as 0 or 1";
}

TEST_F(SettingsTest, PasswordsNeverReachTheFileInClear) {
  SaveWithPasswords();

  for (const char* name : {"Mail_Password", "Remote_Password"}) EXPECT_EQ(Stored(name).type, REG_BINARY) << name;
  EXPECT_EQ(Unprotected(Stored("Mail_Password").data), "Mail-Pa55word-Secret");
  int filesRead = 0;
  // Every file the registry keeps, the key file included, is searched for the clear passwords.
  for (const auto& entry : std::filesystem::directory_iterator(m_registry.Folder())) {
    const Bytes bytes = FileBytes(entry.path());
    ++filesRead;
    // The shared fragment "Pa55word" also catches a partial copy of either password.
    for (const char* secret : {"Mail-Pa55word-Secret", "Remote-Pa55word-Secret", "Pa55word"}) {
      const Bytes needle = TextBytes(secret);
      EXPECT_EQ(std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()), bytes.end())
          << secret << " in " << entry.path();
    }
  }
  EXPECT_GE(filesRead, 2) << "the registry file and its key";

  CMonitorSettings loaded;
  loaded.LoadSettings();
  EXPECT_EQ(loaded.m_strMailPassword, "Mail-Pa55word-Secret");
  EXPECT_EQ(loaded.m_strRemotePassword, "Remote-Pa55word-Secret");
}

TEST_F(SettingsTest, ClearPasswordIsProtectedAtTheNextSave) {
  CreateKey();
  Store("Remote_Password", REG_SZ, TextBytes("from-before"));
  // The stored trailing NUL is dropped at load, leaving "with-nul".
  Store("Mail_Password", REG_SZ, TextBytes(std::string("with-nul") + '\0'));
  CMonitorSettings settings;
  settings.LoadSettings();
  EXPECT_EQ(settings.m_strRemotePassword, "from-before");
  EXPECT_EQ(settings.m_strMailPassword, "with-nul");
  EXPECT_EQ(Stored("Remote_Password").type, REG_SZ) << "loading alone changes nothing";

  settings.SaveSettings();
  const StoredValue stored = Stored("Remote_Password");
  EXPECT_EQ(stored.type, REG_BINARY);
  EXPECT_EQ(Unprotected(stored.data), "from-before");
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, kKey, TRUE));
  char text[REG_VALUE_BUFFER] = "";
  // Read back as a string, the value must no longer give the old clear text.
  EXPECT_FALSE(key.QueryString("Remote_Password", text) && std::string(text) == "from-before");
  key.Close();
  // Nor do the clear bytes stay behind in the registry's files (free space, the log).
  for (const auto& entry : std::filesystem::directory_iterator(m_registry.Folder())) {
    const Bytes bytes = FileBytes(entry.path());
    for (const char* secret : {"from-before", "with-nul"}) {
      const Bytes needle = TextBytes(secret);
      EXPECT_EQ(std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()), bytes.end())
          << secret << " in " << entry.path();
    }
  }

  CMonitorSettings again;
  again.LoadSettings();
  EXPECT_EQ(again.m_strRemotePassword, "from-before");
}

TEST_F(SettingsTest, UndecryptablePasswordSurvivesLoadAndSave) {
  CreateKey();
  // A blob sealed under another machine's key, and one that was damaged.
  DATA_BLOB in{6, reinterpret_cast<BYTE*>(const_cast<char*>("secret"))};
  DATA_BLOB out{0, nullptr};
  // Sealed under the current key. Removing the key file afterwards leaves a blob that the key used
  // next cannot open.
  ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
  const Bytes foreign(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  ASSERT_TRUE(std::filesystem::remove(m_registry.Folder() + "/machine.key"));
  Bytes damaged = foreign;
  // Flipping every bit of the last byte makes the second blob fail to decrypt as well.
  damaged.back() ^= 0xFF;
  Store("Mail_Password", REG_BINARY, foreign);
  Store("Remote_Password", REG_BINARY, damaged);

  CMonitorSettings settings;
  settings.m_strMailPassword = "start";
  settings.LoadSettings();
  // Mail_Password keeps the value set before load; Remote_Password keeps its empty start value.
  EXPECT_EQ(settings.m_strMailPassword, "start") << "the field is left as it was";
  EXPECT_EQ(settings.m_strRemotePassword, "");
  EXPECT_EQ(Stored("Mail_Password").data, foreign) << "not replaced by an empty password at load";
  EXPECT_EQ(Stored("Remote_Password").data, damaged);

  settings.SaveSettings();
  EXPECT_EQ(Stored("Mail_Password").data, foreign) << "not replaced at save";
  EXPECT_EQ(Stored("Remote_Password").data, damaged);

  // A password the user sets anew does replace it.
  settings.m_strRemotePassword = "new one";
  settings.SaveSettings();
  EXPECT_EQ(Unprotected(Stored("Remote_Password").data), "new one");
  EXPECT_EQ(Stored("Mail_Password").data, foreign);
}

TEST_F(SettingsTest, PasswordsSurviveARefusedKeyAndALaterSave) {
  SaveWithPasswords();
  const StoredValue mail = Stored("Mail_Password");
  const StoredValue remote = Stored("Remote_Password");

  // The key file opened to the group is refused: the passwords cannot be read, and are
  // neither replaced nor sealed under a new key.
  const std::string keyFile = m_registry.Folder() + "/machine.key";
  // Mode 0640 opens the key file to its group. The test expects the load to refuse such a key, and
  // 0600 at the end makes it private again.
  ASSERT_EQ(chmod(keyFile.c_str(), 0640), 0);
  CMonitorSettings refused;
  refused.LoadSettings();
  EXPECT_EQ(refused.m_strMailPassword, "");
  EXPECT_EQ(refused.m_strRemotePassword, "");
  // A change to another setting makes the save write, showing that the unreadable passwords are
  // kept even through a real save.
  refused.m_strMailServer = "smtp.example.net";
  refused.SaveSettings();
  EXPECT_EQ(Stored("Mail_Password").data, mail.data);
  EXPECT_EQ(Stored("Remote_Password").data, remote.data);

  // Once the key is private again, both come back.
  ASSERT_EQ(chmod(keyFile.c_str(), 0600), 0);
  CMonitorSettings again;
  again.LoadSettings();
  EXPECT_EQ(again.m_strMailPassword, "Mail-Pa55word-Secret");
  EXPECT_EQ(again.m_strRemotePassword, "Remote-Pa55word-Secret");
  // The value saved while the key was refused is still there.
  EXPECT_EQ(again.m_strMailServer, "smtp.example.net");
}

TEST_F(SettingsTest, ValuesThatCannotBeTaken) {
  CreateKey();
  // A text where a number belongs cannot be read, so it counts as missing: the default 1 is taken
  // and written back as a DWORD.
  Store("Alarm_Attach", REG_SZ, TextBytes("5"));
  // Four REG_BINARY bytes are read as the number they hold, so this stored value is taken as 3.
  Store("Alarm_Interval", REG_BINARY, Bytes{3, 0, 0, 0});
  Store("Sensitive_Level", REG_DWORD, NumberBytes(4));
  // A password stored as a DWORD is replaced at load by a protected empty password.
  Store("Remote_Password", REG_DWORD, NumberBytes(7));

  CMonitorSettings settings;
  settings.LoadSettings();
  EXPECT_EQ(settings.m_nAlarmAttach, 1) << "a value that cannot be read counts as missing";
  EXPECT_EQ(Stored("Alarm_Attach").data, NumberBytes(1));
  EXPECT_EQ(settings.m_nAlarmInterval, 3) << "four bytes read as a number whatever their type";
  EXPECT_EQ(settings.m_nSensitiveLevel, 4);
  EXPECT_EQ(Stored("Remote_Password").type, REG_BINARY) << "a password of another type counts as missing";
  EXPECT_EQ(Unprotected(Stored("Remote_Password").data), "");
}

// Every text the panels take is read back whole, however long, with or without a
// terminating NUL stored, and saved again as it was.
TEST_F(SettingsTest, LongTextsAreReadWholeAndSavedAgainUnchanged) {
  CreateKey();
  // 400 filler characters and non-ASCII letters, so long and multi-byte texts are compared byte
  // for byte.
  const auto longText = [](const char* name) { return std::string(name) + " " + std::string(400, 'x') + " Größe"; };
  CMonitorSettings saved;
  for (const auto& s : kSavedStrings) saved.*s.field = longText(s.name).c_str();
  saved.SaveSettings();
  const std::string workDir = "/srv/" + std::string(400, 'w');
  // Both values are stored with a terminating NUL to check that the reader drops it.
  Store("WorkDir", REG_SZ, TextBytes(workDir + '\0'));
  Store("Mail_MailContent", REG_SZ, TextBytes(longText("Mail_MailContent") + '\0'));

  CMonitorSettings loaded;
  loaded.LoadSettings();
  EXPECT_EQ(loaded.m_strWorkDir, CString(workDir.c_str()));
  for (const auto& s : kSavedStrings) EXPECT_EQ(loaded.*s.field, saved.*s.field) << s.name;

  loaded.SaveSettings();
  for (const auto& s : kSavedStrings) {
    // Mail_MailContent is checked on its own below: after the save, the NUL stored with it is
    // gone.
    if (!IsPassword(s.name) && std::strcmp(s.name, "Mail_MailContent") != 0) {
      EXPECT_EQ(Stored(s.name).data, TextBytes(longText(s.name))) << s.name;
    }
  }
  EXPECT_EQ(Stored("Mail_MailContent").data, TextBytes(longText("Mail_MailContent")));
  EXPECT_EQ(Unprotected(Stored("Mail_Password").data), longText("Mail_Password"));
}

// A number edited by hand or brought from elsewhere is taken as the nearest that the
// panels offer, and saved so.
TEST_F(SettingsTest, NumbersOutsideThePanelsChoicesAreTakenAsTheNearestChoice) {
  CreateKey();
  const struct {
    const char* name;
    int CMonitorSettings::*field;
    DWORD stored;
    int taken;
  } cases[] = {
      {"Alarm_Attach", &CMonitorSettings::m_nAlarmAttach, 1000, 5},
      {"Alarm_Attach", &CMonitorSettings::m_nAlarmAttach, 0xFFFFFFFF, 1},
      {"Alarm_Attach", &CMonitorSettings::m_nAlarmAttach, 0, 1},
      {"Alarm_Attach", &CMonitorSettings::m_nAlarmAttach, 3, 3},
      {"Alarm_Interval", &CMonitorSettings::m_nAlarmInterval, 9, 5},
      {"Alarm_Interval", &CMonitorSettings::m_nAlarmInterval, 0, 1},
      {"Sensitive_Level", &CMonitorSettings::m_nSensitiveLevel, 0x80000000, 1},
      {"Sensitive_Level", &CMonitorSettings::m_nSensitiveLevel, 13, 5},
      {"Sensitive_Level", &CMonitorSettings::m_nSensitiveLevel, 5, 5},
      {"Sensitive_Interval", &CMonitorSettings::m_nSensitiveInterval, 0x7FFFFFFF, 30},
      {"Sensitive_Interval", &CMonitorSettings::m_nSensitiveInterval, 31, 30},
      {"Sensitive_Interval", &CMonitorSettings::m_nSensitiveInterval, 2, 2},
      {"Sensitive_Interval", &CMonitorSettings::m_nSensitiveInterval, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
    // The cases share one key, and each overwrites the value the previous case left.
    Store(c.name, REG_DWORD, NumberBytes(c.stored));
    CMonitorSettings settings;
    settings.LoadSettings();
    EXPECT_EQ(settings.*c.field, c.taken);
    settings.SaveSettings();
    // The save writes the clamped value, not the one stored by hand.
    EXPECT_EQ(Stored(c.name).data, NumberBytes(static_cast<DWORD>(c.taken)));
  }
}

// Settings that name no working folder (the value missing or empty, the key absent, the
// settings file not a file) leave the folder the program started in, never nothing; the
// default is not written.
TEST_F(SettingsTest, WithoutAWorkingFolderFromTheSettingsTheStartFolderIsTaken) {
  const std::string start = std::filesystem::current_path().string();
  ASSERT_NE(start, "/");
  const struct {
    const char* what;
    // make receives the case's registry so that the FIFO case can put a FIFO where the settings
    // file goes.
    std::function<void(const TempRegistry&)> make;
  } cases[] = {
      {"the key absent", [](const TempRegistry&) {}},
      {"the value missing", [this](const TempRegistry&) { CreateKey(); }},
      {"the value empty",
       [this](const TempRegistry&) {
         CreateKey();
         Store("WorkDir", REG_SZ, Bytes());
       }},
      {"the settings file a FIFO",
       [](const TempRegistry& registry) { ASSERT_EQ(mkfifo(registry.File().c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh registry for each case, so that a key made by one case does not carry into the next.
    TempRegistry registry;
    c.make(registry);
    CMonitorSettings settings;
    settings.LoadSettings();
    EXPECT_EQ(settings.m_strWorkDir, CString(start.c_str()));
    // A value present but empty is allowed: the "value empty" case stores it so itself.
    EXPECT_FALSE(Stored("WorkDir").present && !Stored("WorkDir").data.empty()) << "never written";
  }
  CreateKey();
  Store("WorkDir", REG_SZ, TextBytes("/srv/quorbel"));
  CMonitorSettings named;
  named.LoadSettings();
  EXPECT_EQ(named.m_strWorkDir, "/srv/quorbel");
}

// The settings of generation 1 saved in this process, then the helper process started
// on them: loaded and stopped before its saves. Its standard error goes to errorFile.
pid_t StartSaver(int saves, const std::string& errorFile) {
  CMonitorSettings first;
  SetGeneration(first, 1);
  first.SaveSettings();
  // Confirms that SetGeneration and GenerationOf agree before the tests rely on them.
  if (GenerationOf(first) != 1) return -1;
  // The helper is given generation 2, so its saves alternate between 2 and 3 while the file starts
  // at 1.
  const pid_t pid = StartProgram({QL_SETTINGS_HELPER_PATH, "save", "2", std::to_string(saves)}, errorFile);
  int status = 0;
  // WUNTRACED returns once the helper stops itself after its load, so the test acts only once
  // loading is done. Any failure here gives -1.
  if (pid < 0 || waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return -1;
  return pid;
}

// The generation the settings file holds, read as the next start reads it.
int StoredGeneration() {
  CMonitorSettings loaded;
  loaded.LoadSettings();
  return GenerationOf(loaded);
}

std::string TextOf(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(SettingsTest, ASaveKilledAtAnyMomentLeavesAllOldOrAllNewValues) {
  // The helper saves generations 2 and 3 in turn, over and over; it is killed this long
  // after it starts, in the middle of some save.
  const int killAfterMs[] = {0, 1, 2, 3, 4, 5, 7, 9, 12, 15, 20, 25, 30, 40, 50, 70};
  std::ostringstream seen;
  for (const int ms : killAfterMs) {
    SCOPED_TRACE(ms);
    TempRegistry registry;
    CreateKey();
    const std::string errors = registry.Folder() + "/stderr";
    // Many saves, so that every kill lands during saving; the WaitProgram check below fails if the
    // helper finished first.
    const pid_t saver = StartSaver(100000, errors);
    ASSERT_GT(saver, 0);
    kill(saver, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(saver, SIGKILL);
    EXPECT_EQ(WaitProgram(saver), -1) << "the saver ended before it was killed";
    const int generation = StoredGeneration();
    // Any value from 1 to 3 is one save kept whole. -1, a mix of generations, fails.
    EXPECT_TRUE(generation >= 1 && generation <= 3) << "old and new values mixed";
    // A killed save must not leave any text on standard error.
    EXPECT_EQ(TextOf(errors), "");
    seen << ms << " ms: " << generation << "  ";
  }
  std::printf("generation kept after a kill at: %s\n", seen.str().c_str());
}

TEST_F(SettingsTest, ASaveThatCannotBeWrittenIsNamedOnceAndTheOldValuesStay) {
  // The settings on a small file system that fills while the program runs.
  const PrivateMount small(m_registry.Folder(), PrivateMount::kSmallFileSystem);
  if (!small.Mounted()) GTEST_SKIP() << "no small file system for the settings here: " << small.Why();
  CreateKey();
  // Beside the small file system, not on it.
  const std::string errors = m_registry.Folder() + "-stderr";
  const pid_t saver = StartSaver(1, errors);
  ASSERT_GT(saver, 0);
  // Filled only after the helper has loaded, so only its save meets the full file system.
  EXPECT_GT(FillFileSystem(m_registry.Folder()), 0u);
  kill(saver, SIGCONT);
  // The helper exits with 0 even when its save failed; the failure is judged only from its
  // standard error.
  EXPECT_EQ(WaitProgram(saver), 0);

  const std::string text = TextOf(errors);
  std::remove(errors.c_str());
  std::printf("%s", text.c_str());
  std::istringstream lines(text);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line)) << "nothing said";
  // The message names the settings file's path, followed by a space.
  EXPECT_NE(line.find(m_registry.File() + " "), std::string::npos) << line;
  EXPECT_NE(line.find("No space left on device"), std::string::npos) << line;
  EXPECT_NE(line.find("settings not saved"), std::string::npos) << line;
  EXPECT_FALSE(std::getline(lines, line)) << "said more than once: " << text;

  // With room again, the next start finds the old values whole.
  std::filesystem::remove(m_registry.Folder() + "/fill");
  EXPECT_EQ(StoredGeneration(), 1);
}

// A save in which one value, written in the middle, is refused by the database before the
// commit (a trigger of the settings file stands in for any write that fails so): the save
// keeps none of its values, the values before it stay, and one line names the file and
// the database's own reason.
TEST_F(SettingsTest, AValueRefusedInTheMiddleOfTheSaveKeepsNoneAndIsNamed) {
  CreateKey();
  const std::string errors = m_registry.Folder() + "/stderr";
  const pid_t saver = StartSaver(1, errors);
  ASSERT_GT(saver, 0);
  sqlite3* db = nullptr;
  // The settings file is opened directly with SQLite while the helper is stopped, and the trigger
  // is added to it.
  ASSERT_EQ(sqlite3_open(m_registry.File().c_str(), &db), SQLITE_OK);
  const int rc = sqlite3_exec(db,
                              "CREATE TRIGGER refuse_alarm_sound BEFORE INSERT ON reg_values"
                              " WHEN NEW.name = 'Alarm_Sound' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END",
                              nullptr, nullptr, nullptr);
  // Closed before rc is checked, so the handle is released even when the trigger could not be
  // made.
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK);
  kill(saver, SIGCONT);
  EXPECT_EQ(WaitProgram(saver), 0);

  const std::string text = TextOf(errors);
  std::printf("%s", text.c_str());
  // One line: the helper's name, the file, SQLite's own error text in parentheses, then the
  // verdict.
  EXPECT_EQ(text, "settings_helper: settings file " + m_registry.File() +
                      " cannot be written (constraint failed: refused by the test); settings not saved\n");
  // Alarm_Sound is written partway through the save; refusing it must roll the whole save back to
  // generation 1.
  EXPECT_EQ(StoredGeneration(), 1);
}

}  // namespace
