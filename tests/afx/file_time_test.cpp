// Finding files by pattern and reading times in local time.
#include <qlafx/cfilefind.h>
#include <qlafx/ctime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets up a fresh temporary folder with SnapShot holding three 5-byte picture files, a text file
// and a folder named old.jpg, so a *.jpg pattern also meets a folder that must be skipped.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ql-find-XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates the folder.
    path = mkdtemp(pattern);
    mkdir((path + "/SnapShot").c_str(), 0700);
    for (const char* name : {"20090305142509.jpg", "20090305142511.JPG", "20090305142509.bmp", "notes.txt"})
      std::ofstream(path + "/SnapShot/" + name) << "12345";
    mkdir((path + "/SnapShot/old.jpg").c_str(), 0700);
  }
  void TearDown() override { std::system(("rm -rf '" + path + "'").c_str()); }

  // FindFile only starts the search; each FindNextFile moves to the next entry and returns whether
  // another one follows. The entry reached on the final false call is therefore still examined.
  std::set<std::string> find(const std::string& pattern, std::set<std::string>* paths = nullptr) {
    std::set<std::string> names;
    CFileFind finder;
    BOOL more = finder.FindFile(pattern.c_str());
    while (more) {
      more = finder.FindNextFile();
      if (finder.IsDots() || finder.IsDirectory()) continue;
      names.insert(finder.GetFileName().str());
      // Every file was written with "12345", so each listed file must report 5 bytes.
      EXPECT_EQ(finder.GetLength(), 5u);
      if (paths) paths->insert(finder.GetFilePath().str());
    }
    return names;
  }
  std::string path;
};

// The pattern mixes backslashes with a lower-case "snapshot". "*.*" lists the 4 files without the
// folder. "?" stands for exactly one character, so ...09 matches and ...11 does not.
TEST_F(Folder, MatchesNamesWithoutRegardToCaseAndSkipsFolders) {
  std::set<std::string> paths;
  EXPECT_EQ(find(path + "\\SnapShot\\*.jpg", &paths),
            (std::set<std::string>{"20090305142509.jpg", "20090305142511.JPG"}));
  EXPECT_EQ(paths.count(path + "\\SnapShot\\20090305142509.jpg"), 1u) << "the folder as the pattern writes it";
  EXPECT_EQ(find(path + "/snapshot/*.*").size(), 4u);
  EXPECT_EQ(find(path + "/SnapShot/2009030514250?.*"),
            (std::set<std::string>{"20090305142509.jpg", "20090305142509.bmp"}));
  EXPECT_TRUE(find(path + "/SnapShot/*.avi").empty());
  CFileFind finder;
  // After a failed FindFile, FindNextFile must also return false.
  EXPECT_FALSE(finder.FindFile((path + "/Absent/*.jpg").c_str()));
  EXPECT_FALSE(finder.FindNextFile());
}

// The listing's own file types serve files and folders; a link counts as what it leads
// to, and one that leads nowhere is not listed.
TEST_F(Folder, LinksCountAsWhatTheyLeadTo) {
  const std::string dir = path + "/SnapShot/";
  ASSERT_EQ(symlink((dir + "20090305142509.jpg").c_str(), (dir + "file-link.jpg").c_str()), 0);
  ASSERT_EQ(symlink((dir + "old.jpg").c_str(), (dir + "folder-link.jpg").c_str()), 0);
  // The dangling link must appear neither as a folder nor as a file.
  ASSERT_EQ(symlink((dir + "absent.jpg").c_str(), (dir + "dangling.jpg").c_str()), 0);
  std::set<std::string> folders;
  CFileFind finder;
  for (BOOL more = finder.FindFile((dir + "*.jpg").c_str()); more;) {
    more = finder.FindNextFile();
    if (finder.IsDirectory()) folders.insert(finder.GetFileName().str());
  }
  EXPECT_EQ(folders, (std::set<std::string>{"old.jpg", "folder-link.jpg"}));
  EXPECT_EQ(find(dir + "*.jpg"), (std::set<std::string>{"20090305142509.jpg", "20090305142511.JPG", "file-link.jpg"}));
}

// Setting TZ to UTC and calling tzset makes local time equal UTC, so the calendar fields are
// fixed. GetDayOfWeek numbers Sunday as 1, which makes Thursday 5.
TEST(Time, ReadsTheLocalCalendarOfAPointInTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  const CTime time(1236263109);  // 2009-03-05 14:25:09 UTC
  EXPECT_EQ(time.GetYear(), 2009);
  EXPECT_EQ(time.GetMonth(), 3);
  EXPECT_EQ(time.GetDay(), 5);
  EXPECT_EQ(time.GetHour(), 14);
  EXPECT_EQ(time.GetMinute(), 25);
  EXPECT_EQ(time.GetSecond(), 9);
  EXPECT_EQ(time.GetDayOfWeek(), 5) << "a Thursday";
  EXPECT_EQ(time.Format("%Y%m%d%H%M%S"), "20090305142509");
  // Allows one second of drift between the two clock reads.
  EXPECT_LE(std::abs(CTime::GetCurrentTime().GetTime() - std::time(nullptr)), 1);
}

}  // namespace
