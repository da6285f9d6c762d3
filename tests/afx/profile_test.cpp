// INI reading with the private-profile rules, and paths written with backslashes.
#include <cstring>
#include <qlwin/path.h>
#include <qlwin/profile.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes a fresh folder from mkdtemp's pattern under /tmp and removes it with everything in it when
// destroyed.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/ql-profile-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string write(const std::string& name, const std::string& text) const {
    const std::string full = path + "/" + name;
    // Binary mode keeps the CR LF line ends exactly as written.
    std::ofstream(full, std::ios::binary) << text;
    return full;
  }
  std::string path;
};

// Opens with a UTF-8 byte order mark before a comment line, then holds padded keys and values,
// quotes of each kind, a key repeated in another letter case, an empty value, a line without '=',
// and a second section whose name differs from the first only in case.
const char* const kSkin =
    "\xEF\xBB\xBF; a comment line\r\n"
    "[Screen]\r\n"
    "  Main  =  main image.bmp  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='one'\r\n"
    "Inner=\"\"twice\"\"\r\n"
    "Open=\"unbalanced\r\n"
    "Long=abcdefgh\r\n"
    "main=second\r\n"
    "Empty=\r\n"
    "Bare line\r\n"
    "[BUTTONINFO]\r\n"
    "1=BTN_A,1,2,3,4\r\n"
    "2=BTN_B\r\n"
    "Note=x\r\n"
    "[screen]\r\n"
    "Late=ignored\r\n";

// size is the buffer length passed in; returned is the count given back, which leaves out the
// terminating zero.
struct ValueCase {
  const char* section;
  const char* key;
  const char* fallback;
  DWORD size;
  const char* expected;
  DWORD returned;
};

class ProfileValue : public ::testing::TestWithParam<ValueCase> {
 protected:
  // One file serves every row of the table; it is written once before the suite and deleted with
  // its folder after it.
  static void SetUpTestSuite() {
    folder = new TempFolder;
    file = folder->write("skin.ini", kSkin);
  }
  static void TearDownTestSuite() { delete folder; }
  static TempFolder* folder;
  static std::string file;
};
TempFolder* ProfileValue::folder = nullptr;
std::string ProfileValue::file;

TEST_P(ProfileValue, FollowsThePrivateProfileRules) {
  const ValueCase& c = GetParam();
  char buffer[64];
  // Filling with 'X' first makes a missing terminator show up as trailing X's in the comparison.
  std::memset(buffer, 'X', sizeof buffer);
  const DWORD n = GetPrivateProfileString(c.section, c.key, c.fallback, buffer, c.size, file.c_str());
  EXPECT_STREQ(buffer, c.expected);
  EXPECT_EQ(n, c.returned);
}

// Long with size 4 keeps three characters and the zero; Bare line counts as a key with an empty
// value, so its default is not used; a null default gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileValue,
    ::testing::Values(ValueCase{"Screen", "Main", "", 64, "main image.bmp", 14},  // blanks trimmed
                      ValueCase{"SCREEN", "mAiN", "", 64, "main image.bmp", 14},  // any letter case; first key wins
                      ValueCase{"Screen", "Quoted", "", 64, "  spaced  ", 10},    // one pair of quotes goes
                      ValueCase{"Screen", "Single", "", 64, "one", 3},
                      ValueCase{"Screen", "Inner", "", 64, "\"twice\"", 7},
                      ValueCase{"Screen", "Open", "", 64, "\"unbalanced", 11},
                      ValueCase{"Screen", "Long", "", 4, "abc", 3},             // cut to the buffer
                      ValueCase{"Screen", "Empty", "dflt", 64, "", 0},          // present but empty
                      ValueCase{"Screen", "Bare line", "dflt", 64, "", 0},      // a line without '='
                      ValueCase{"Screen", "Late", "dflt", 64, "dflt", 4},       // only the first section counts
                      ValueCase{"Screen", "Missing", "dflt  ", 64, "dflt", 4},  // default loses trailing blanks
                      ValueCase{"Nowhere", "Main", nullptr, 64, "", 0},
                      ValueCase{"BUTTONINFO", "1", "", 64, "BTN_A,1,2,3,4", 13}));

TEST(ProfileKeys, ListsTheSectionsKeysInFileOrder) {
  TempFolder folder;
  const std::string file = folder.write("skin.ini", kSkin);
  char buffer[64];
  DWORD n = GetPrivateProfileString("buttoninfo", nullptr, "", buffer, sizeof buffer, file.c_str());
  // The list is 1, 2 and Note, each ending in zero, plus a closing zero: 2 + 2 + 5 = 9 bytes
  // counted, 10 with the last zero, hence the n + 1 bytes compared.
  EXPECT_EQ(n, 9u);
  EXPECT_EQ(std::string(buffer, n + 1), std::string("1\0"
                                                    "2\0"
                                                    "Note\0\0",
                                                    10));

  // Cut lists end with two zeros.
  n = GetPrivateProfileString("buttoninfo", nullptr, "", buffer, 6, file.c_str());
  // With 6 bytes only 1 and 2 fit, taking 4 bytes; the count is the size less two, and the last
  // two bytes are zeros.
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buffer, 6), std::string("1\0"
                                                "2\0\0\0",
                                                6));
  EXPECT_EQ(buffer[4], '\0');
  EXPECT_EQ(buffer[5], '\0');

  // Keys that fill the buffer to its last byte leave no room for the next one, and
  // nothing past the buffer is touched.
  std::memset(buffer, 'x', sizeof buffer);
  n = GetPrivateProfileString("buttoninfo", nullptr, "", buffer, 5, file.c_str());
  // With 5 bytes, 1 and 2 take four and the fifth is the single closing zero; the count is again
  // the size less two, 3.
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(buffer, 5), std::string("1\0"
                                                "2\0\0",
                                                5));
  // Every byte from index 5 on still holds the 'x' fill.
  EXPECT_EQ(std::string(buffer + 5, sizeof buffer - 5), std::string(sizeof buffer - 5, 'x'));

  // An absent section gives an empty list: count 0 and a zero first byte.
  n = GetPrivateProfileString("Nowhere", nullptr, "", buffer, sizeof buffer, file.c_str());
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buffer[0], '\0');
}

TEST(ProfileFiles, AMissingFileGivesTheDefaultAndBackslashesResolve) {
  TempFolder folder;
  mkdir((folder.path + "/Skins").c_str(), 0700);
  folder.write("Skins/Main.ini", "[Screen]\nMain=m.bmp\n");
  char buffer[32];
  // With no file the default comes back, and its 4 characters are the count.
  EXPECT_EQ(
      GetPrivateProfileString("Screen", "Main", "none", buffer, sizeof buffer, (folder.path + "/absent.ini").c_str()),
      4u);
  EXPECT_STREQ(buffer, "none");
  // Backslashes and another letter case for both the folder and the file still reach
  // Skins/Main.ini.
  const std::string windowsStyle = folder.path + "\\skins\\MAIN.INI";
  EXPECT_EQ(GetPrivateProfileString("Screen", "Main", "none", buffer, sizeof buffer, windowsStyle.c_str()), 5u);
  EXPECT_STREQ(buffer, "m.bmp");
}

TEST(Paths, ResolveSeparatorsAndLetterCase) {
  TempFolder folder;
  mkdir((folder.path + "/Skins").c_str(), 0700);
  folder.write("Skins/Over.bmp", "x");
  folder.write("Skins/twin", "x");
  folder.write("Skins/TWIN", "x");
  // Backslashes become slashes, and each part is matched to an existing entry in any letter case
  // and returned with the name as stored.
  EXPECT_EQ(ResolvePath((folder.path + "\\Skins\\Over.bmp").c_str()), folder.path + "/Skins/Over.bmp");
  EXPECT_EQ(ResolvePath((folder.path + "\\SKINS\\over.BMP").c_str()), folder.path + "/Skins/Over.bmp");
  // The .. parts are kept as written, not folded away.
  EXPECT_EQ(ResolvePath((folder.path + "\\Skins\\..\\Skins\\Over.bmp").c_str()),
            folder.path + "/Skins/../Skins/Over.bmp");
  // Two names that differ only in case: nothing is guessed.
  EXPECT_EQ(ResolvePath((folder.path + "\\Skins\\Twin").c_str()), folder.path + "/Skins/Twin");
  // A name with no match keeps the letter case it was given.
  EXPECT_EQ(ResolvePath((folder.path + "\\Skins\\absent.bmp").c_str()), folder.path + "/Skins/absent.bmp");
}

TEST(Paths, FullPathNameReportsTheFileNamePart) {
  TempFolder folder;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The relative name resolves against the working directory, so the test moves into the folder
  // and moves back at the end; Skins/Main.ini does not have to exist.
  ASSERT_EQ(chdir(folder.path.c_str()), 0);
  char buffer[MAX_PATH];
  char* filePart = nullptr;
  const DWORD n = GetFullPathName("Skins\\Main.ini", sizeof buffer, buffer, &filePart);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(buffer), std::string(cwd) + "/Skins/Main.ini");
  EXPECT_EQ(n, std::strlen(buffer));
  // filePart points into buffer at the start of the last path part.
  ASSERT_NE(filePart, nullptr);
  EXPECT_STREQ(filePart, "Main.ini");
  // The size needed counts the terminating zero, so it is one more than the length returned when
  // the buffer is big enough.
  EXPECT_EQ(GetFullPathName("Skins\\Main.ini", 4, buffer, &filePart), n + 1) << "too small: the size needed";
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace
