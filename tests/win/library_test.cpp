/*
 * Tests LoadLibrary, GetProcAddress, FreeLibrary and GetModuleFileName against the test module at
 * QL_TEST_MODULE_PATH. Library frees what it loaded when it goes out of scope. MapLibraryFileName
 * turns a .dll name into a lower-case lib*.so name and keeps its folder.
 */
#include <qlwin/error.h>
#include <qlwin/library.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

using FileNameFn = DWORD (*)(LPSTR, DWORD);

std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  // Gives an empty string when the path cannot be resolved.
  return realpath(path, resolved) ? std::string(resolved) : std::string();
}

// Holds a library for one test.
class Library {
 public:
  // The handle is null when loading fails; the destructor then frees nothing.
  explicit Library(LPCSTR name) : m_module(LoadLibrary(name)) {}
  ~Library() {
    if (m_module) FreeLibrary(m_module);
  }
  // Not copyable, so each load is freed exactly once.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE get() const { return m_module; }

 private:
  HMODULE m_module;
};

TEST(LibraryTest, WindowsNamesMapToLinuxFiles) {
  // The .dll suffix is replaced in any case, the name lower-cased and prefixed with lib, and the
  // folder kept; names without that suffix, or the suffix alone, pass unchanged.
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"KESTRUM.DLL", "libkestrum.so"},
      {"DXVersion.dll", "libdxversion.so"},
      {"/opt/x/Dravent.Dll", "/opt/x/libdravent.so"},
      {"libkestrum.so", "libkestrum.so"},
      {".dll", ".dll"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(MapLibraryFileName(c.name), c.file) << c.name;
}

TEST(LibraryTest, LoadsByPathAndFindsExports) {
  Library library(QL_TEST_MODULE_PATH);
  ASSERT_NE(library.get(), nullptr);
  auto* value = reinterpret_cast<int*>(GetProcAddress(library.get(), "g_testModuleValue"));
  ASSERT_NE(value, nullptr);
  // The value 42 shows that the right module was found.
  EXPECT_EQ(*value, 42);

  // Reset first, so the error checked comes from the failed lookup.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetProcAddress(library.get(), "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

TEST(LibraryTest, FindsLibraryBesideThePlatformByWindowsName) {
  Library byName("QLTESTMODULE.DLL");
  ASSERT_NE(byName.get(), nullptr);
  Library byPath(QL_TEST_MODULE_PATH);
  // Both names reach the one loaded copy.
  EXPECT_EQ(byName.get(), byPath.get());
}

TEST(LibraryTest, MissingLibraryFailsWithModNotFound) {
  // Includes the empty name; any error other than success is accepted here.
  for (const char* name : {"NO_SUCH_LIBRARY.DLL", "/nonexistent/libx.so", ""}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibrary(name), nullptr) << name;
    EXPECT_NE(GetLastError(), ERROR_SUCCESS) << name;
  }
  SetLastError(ERROR_SUCCESS);
  // The A form gives ERROR_MOD_NOT_FOUND specifically.
  EXPECT_EQ(LoadLibraryA("NO_SUCH_LIBRARY.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Freeing a null handle fails.
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(LibraryTest, LibraryFindsItsOwnFile) {
  Library library(QL_TEST_MODULE_PATH);
  ASSERT_NE(library.get(), nullptr);
  auto fileName = reinterpret_cast<FileNameFn>(GetProcAddress(library.get(), "TestModuleFileName"));
  ASSERT_NE(fileName, nullptr);
  char buffer[MAX_PATH];
  const DWORD length = fileName(buffer, sizeof buffer);
  // Compared with realpath, since the module reports its resolved path; the returned length
  // excludes the NUL.
  EXPECT_EQ(std::string(buffer), RealPath(QL_TEST_MODULE_PATH));
  EXPECT_EQ(length, std::string(buffer).size());

  char byHandle[MAX_PATH];
  // Asking by handle gives the same path as the module's own call.
  ASSERT_GT(GetModuleFileName(library.get(), byHandle, sizeof byHandle), 0u);
  EXPECT_STREQ(byHandle, buffer);
}

TEST(LibraryTest, ProgramFileAndShortBuffer) {
  char program[MAX_PATH];
  // A null handle stands for the program itself.
  const DWORD length = GetModuleFileName(nullptr, program, sizeof program);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::string(program), RealPath("/proc/self/exe"));
  // Code of the test program itself resolves to the program.
  char own[MAX_PATH];
  // GetCurrentModule called from the test program's code gives the program's handle.
  ASSERT_GT(GetModuleFileName(GetCurrentModule(), own, sizeof own), 0u);
  EXPECT_STREQ(own, program);

  char shortBuffer[5];
  SetLastError(ERROR_SUCCESS);
  // With a 5-byte buffer the call returns 5, writes the first 4 characters and a NUL, and sets
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetModuleFileName(nullptr, shortBuffer, sizeof shortBuffer), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(shortBuffer), std::string(program, 4));
}

}  // namespace
