// Classes served by a library registered with qlregsvr.
#include "test_plugin.h"

#include <qlcom/com.h>
#include <qlcom/com_ptr.h>
#include <qlwin/guid.h>
#include <qlwin/registry.h>

#include <run_program.h>
#include <temp_registry.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A class id that the test plugin does not serve.
constexpr CLSID CLSID_NotServed = {0x7E57C0DE, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};

// Resolves a path to its absolute form. A path that realpath cannot resolve yields an empty
// string.
std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? std::string(resolved) : std::string();
}

// Builds the CLSID subkey name under HKEY_CLASSES_ROOT from the GUID's text form. The buffer fits
// GUID_STRING_LENGTH characters plus the terminating NUL.
std::string ClassKey(REFCLSID clsid) {
  char text[GUID_STRING_LENGTH + 1];
  StringFromGUID2(clsid, text, sizeof text);
  return std::string("CLSID\\") + text;
}

// Registers a library for a class by hand, as a broken installation might.
void RegisterServerPath(REFCLSID clsid, const std::string& path) {
  // On failure the ASSERTs end only this helper; the calling test keeps running, marked as failed.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, (ClassKey(clsid) + "\\InprocServer32").c_str(), 0, nullptr, 0, KEY_WRITE,
                           nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Writes the key's default value, counting the terminating NUL in the length.
  ASSERT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                          static_cast<DWORD>(path.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

HRESULT Create(REFCLSID clsid, IPluginObject** object) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPluginObject, reinterpret_cast<void**>(object));
}

class ComServerTest : public ::testing::Test {
 protected:
  TempRegistry m_registry;
};

TEST_F(ComServerTest, RegisteredServerCreatesItsClass) {
  // Exit code 0 means the tool loaded the plugin and registered it.
  ASSERT_EQ(RunProgram({QL_REGSVR_PATH, QL_TEST_PLUGIN_PATH}), 0);

  // The server recorded the absolute path of its own file.
  HKEY key = nullptr;
  ASSERT_EQ(
      RegOpenKeyEx(HKEY_CLASSES_ROOT, (ClassKey(CLSID_PluginObject) + "\\InprocServer32").c_str(), 0, KEY_READ, &key),
      ERROR_SUCCESS);
  char path[PATH_MAX] = {};
  // One byte is held back, so the zero-filled buffer stays terminated.
  DWORD size = sizeof path - 1;
  ASSERT_EQ(RegQueryValueEx(key, "", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(std::string(path), RealPath(QL_TEST_PLUGIN_PATH));

  CComPtr<IPluginObject> object;
  ASSERT_EQ(Create(CLSID_PluginObject, &object), S_OK);
  EXPECT_EQ(object->Answer(), 42);
  CComPtr<IPluginObject> second;
  ASSERT_EQ(Create(CLSID_PluginObject, &second), S_OK);
  // Each creation yields a distinct object.
  EXPECT_NE(second.p(), object.p());

  // The library answers only for its own classes.
  RegisterServerPath(CLSID_NotServed, QL_TEST_PLUGIN_PATH);
  CComPtr<IPluginObject> other;
  // The registry points this class at the plugin, but the plugin's class lookup refuses the CLSID
  // with CLASS_E_CLASSNOTAVAILABLE.
  EXPECT_EQ(Create(CLSID_NotServed, &other), CLASS_E_CLASSNOTAVAILABLE);

  // Unregistered, the class is gone although its library stays loaded.
  ASSERT_EQ(RunProgram({QL_REGSVR_PATH, "-u", QL_TEST_PLUGIN_PATH}), 0);
  // Unregistering removes the whole CLSID key, not only InprocServer32.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ClassKey(CLSID_PluginObject).c_str(), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  CComPtr<IPluginObject> afterwards;
  EXPECT_EQ(Create(CLSID_PluginObject, &afterwards), REGDB_E_CLASSNOTREG);
  // An object created before unregistering keeps working.
  EXPECT_EQ(object->Answer(), 42);
}

// A missing file and a non-library both fail to load. An empty path counts as no registration. A
// library without the export fails as an error in the DLL.
TEST_F(ComServerTest, BrokenRegistrationsFailWithResultCodes) {
  const struct {
    const char* what;
    const char* path;
    HRESULT want;
  } cases[] = {
      {"a library that does not exist", "/nonexistent/libnothing.so", CO_E_DLLNOTFOUND},
      {"a file that is no library", "/etc/hostname", CO_E_DLLNOTFOUND},
      {"an empty path", "", REGDB_E_CLASSNOTREG},
      {"a library without DllGetClassObject", QL_TEST_MODULE_PATH, CO_E_ERRORINDLL},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same default value, so the cases need no cleanup between them.
    RegisterServerPath(CLSID_PluginObject, c.path);
    CComPtr<IPluginObject> object;
    EXPECT_EQ(Create(CLSID_PluginObject, &object), c.want) << c.what;
    EXPECT_EQ(object.p(), nullptr) << c.what;
  }
  CComPtr<IPluginObject> object;
  // CLSID_NotServed has no key at all in this test.
  EXPECT_EQ(Create(CLSID_NotServed, &object), REGDB_E_CLASSNOTREG);
}

// The exit codes, as the cases show: 1 for usage errors, 2 when the file cannot be loaded, 3 when
// the entry point is missing, and 4 when unregistering finds nothing.
TEST_F(ComServerTest, RegistrationToolReportsFailures) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int want;
  } cases[] = {
      {"no library", {QL_REGSVR_PATH}, 1},
      {"an unknown option", {QL_REGSVR_PATH, "-x", QL_TEST_PLUGIN_PATH}, 1},
      {"a missing file", {QL_REGSVR_PATH, "/nonexistent/libnothing.so"}, 2},
      {"a file that is no library", {QL_REGSVR_PATH, "/etc/hostname"}, 2},
      {"a library without the entry point", {QL_REGSVR_PATH, QL_TEST_MODULE_PATH}, 3},
      {"unregistering what is not registered", {QL_REGSVR_PATH, "-u", QL_TEST_PLUGIN_PATH}, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(RunProgram(c.arguments), c.want) << c.what;
}

}  // namespace
