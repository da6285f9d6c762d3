// Registration of a server's factory templates: class keys and filter mapper records.
#include "registry_reading.h"

#include <qlcom/server_registration.h>
#include <qlmedia/filter_mapper.h>
#include <qlmedia/media_guids.h>

#include <temp_registry.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {

// The three class ids differ only in their last byte; the mapper test expects the first one's
// registry string as {5E2F0003-1111-4222-8333-000000000001}.
constexpr CLSID CLSID_SomeFilter = {0x5E2F0003, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID CLSID_SomePage = {0x5E2F0003, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x02}};
constexpr CLSID CLSID_BrokenFilter = {0x5E2F0003, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x03}};

// Creation function for every template here: it sets E_OUTOFMEMORY and returns null, since these
// tests only read what registration writes and make no objects.
CComUnknown* CreateNothing(LPUNKNOWN, HRESULT* phr) {
  *phr = E_OUTOFMEMORY;
  return nullptr;
}

// The In pin takes both entries (count 2 from the start) and the Out pin only the second (count 1
// from sudTypes + 1), so the mapper test finds Types\0 and Types\1 under In and only Types\0 under
// Out.
const AMOVIESETUP_MEDIATYPE sudTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL},
                                          {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
// The In pin has every flag FALSE and the Out pin every flag TRUE, so the mapper test expects 0
// for each flag value of In and 1 for each of Out; CLSID_NULL and CLSID_SomePage come back as the
// ConnectsToFilter strings.
const AMOVIESETUP_PIN sudPins[] = {
    {"In", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, "Out", 2, sudTypes},
    {"Out", TRUE, TRUE, TRUE, TRUE, &CLSID_SomePage, "In", 1, sudTypes + 1},
};
// The name and merit here are what the mapper test reads back as FriendlyName and the Merit DWORD.
const AMOVIESETUP_FILTER sudFilter = {&CLSID_SomeFilter, "Some Filter", 0x200000, 2, sudPins};

// Only the first template carries a filter record, so only it gets an Instance key under the
// legacy filter category; the page gets a class key and nothing more.
const CFactoryTemplate g_Templates[] = {
    {"Some Filter", &CLSID_SomeFilter, CreateNothing, &sudFilter},
    {"Some page", &CLSID_SomePage, CreateNothing, nullptr},
};

// A pin whose name the registry cannot take: its record fails after the first pin.
const AMOVIESETUP_PIN sudBrokenPins[] = {
    {"In", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, "Out", 1, sudTypes},
    {"Bad\\\\Name", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, "In", 1, sudTypes},
};
const AMOVIESETUP_FILTER sudBrokenFilter = {&CLSID_BrokenFilter, "Broken", 0x200000, 2, sudBrokenPins};
// The page is listed before the broken filter; the failure test expects the page's class key to be
// absent as well once the filter makes registration fail.
const CFactoryTemplate g_BrokenTemplates[] = {
    {"Some page", &CLSID_SomePage, CreateNothing, nullptr},
    {"Broken", &CLSID_BrokenFilter, CreateNothing, &sudBrokenFilter},
};

// Resolves /proc/self/exe to the running program's absolute path, or an empty string when realpath
// fails; the class-key test expects InprocServer32's default value to equal it.
std::string ProgramPath() {
  char path[PATH_MAX];
  return realpath("/proc/self/exe", path) ? std::string(path) : std::string();
}

// Parent of one subkey per recorded filter, named by the filter's GUID string; other filters share
// it, so the unregistration test expects it to remain.
const std::string kInstances = ClassKeyPath(CLSID_LegacyAmFilterCategory) + "\\Instance";

// Members are built in declaration order, so m_registry exists before m_server and is destroyed
// after it; each test gets its own pair.
class RegistrationTest : public ::testing::Test {
 protected:
  TempRegistry m_registry;
  CServerModule m_server{g_Templates, 2};
};

// Every template, filter or page, gets a class key whose default value is its name, with
// InprocServer32 naming this program and ThreadingModel set to Both.
TEST_F(RegistrationTest, WritesClassKeysWithTheServerPath) {
  ASSERT_EQ(RegisterServerTemplates(m_server, TRUE), S_OK);
  const struct {
    CLSID clsid;
    const char* name;
  } classes[] = {{CLSID_SomeFilter, "Some Filter"}, {CLSID_SomePage, "Some page"}};
  for (const auto& c : classes) {
    const std::string key = ClassKeyPath(c.clsid);
    EXPECT_EQ(ReadString(key, nullptr), c.name);
    EXPECT_EQ(ReadString(key + "\\InprocServer32", nullptr), ProgramPath()) << c.name;
    EXPECT_EQ(ReadString(key + "\\InprocServer32", "ThreadingModel"), "Both") << c.name;
  }
}

TEST_F(RegistrationTest, RecordsFiltersWithTheMapper) {
  ASSERT_EQ(RegisterServerTemplates(m_server, TRUE), S_OK);
  const std::string filter = kInstances + "\\" + GuidString(CLSID_SomeFilter);
  EXPECT_EQ(ReadString(filter, "FriendlyName"), "Some Filter");
  EXPECT_EQ(ReadString(filter, "CLSID"), "{5E2F0003-1111-4222-8333-000000000001}");
  EXPECT_EQ(ReadDword(filter, "Merit"), 0x200000u);
  // A template with no filter record must leave no mapper record.
  EXPECT_FALSE(KeyExists(kInstances + "\\" + GuidString(CLSID_SomePage))) << "a page is no filter";

  const struct {
    const char* pin;
    DWORD direction, rendered, zero, many;
    const char* connectsToFilter;
    const char* connectsToPin;
  } pins[] = {
      {"In", 0, 0, 0, 0, "{00000000-0000-0000-0000-000000000000}", "Out"},
      {"Out", 1, 1, 1, 1, "{5E2F0003-1111-4222-8333-000000000002}", "In"},
  };
  // Each pin has a subkey under Pins named by the pin's name, holding its four flags as DWORDs and
  // its connection as strings.
  for (const auto& p : pins) {
    const std::string pin = filter + "\\Pins\\" + p.pin;
    EXPECT_EQ(ReadDword(pin, "Direction"), p.direction) << p.pin;
    EXPECT_EQ(ReadDword(pin, "IsRendered"), p.rendered) << p.pin;
    EXPECT_EQ(ReadDword(pin, "AllowedZero"), p.zero) << p.pin;
    EXPECT_EQ(ReadDword(pin, "AllowedMany"), p.many) << p.pin;
    EXPECT_EQ(ReadString(pin, "ConnectsToFilter"), p.connectsToFilter) << p.pin;
    EXPECT_EQ(ReadString(pin, "ConnectsToPin"), p.connectsToPin) << p.pin;
  }
  // Type subkeys are numbered from 0 in list order; In lists two types, so "2" must be absent, and
  // Out lists one, so "1" must be absent.
  const std::string inTypes = filter + "\\Pins\\In\\Types\\";
  EXPECT_EQ(ReadString(inTypes + "0", "MajorType"), GuidString(MEDIATYPE_Video));
  EXPECT_EQ(ReadString(inTypes + "0", "SubType"), GuidString(MEDIASUBTYPE_NULL));
  EXPECT_EQ(ReadString(inTypes + "1", "SubType"), GuidString(MEDIASUBTYPE_RGB24));
  EXPECT_FALSE(KeyExists(inTypes + "2"));
  EXPECT_EQ(ReadString(filter + "\\Pins\\Out\\Types\\0", "SubType"), GuidString(MEDIASUBTYPE_RGB24));
  EXPECT_FALSE(KeyExists(filter + "\\Pins\\Out\\Types\\1"));
}

// Registers twice, then unregisters once, and expects the class keys and the mapper record gone.
TEST_F(RegistrationTest, UnregisteringRemovesWhatRegistrationWrote) {
  ASSERT_EQ(RegisterServerTemplates(m_server, TRUE), S_OK);
  // Registering again over an existing registration changes nothing.
  ASSERT_EQ(RegisterServerTemplates(m_server, TRUE), S_OK);
  ASSERT_EQ(RegisterServerTemplates(m_server, FALSE), S_OK);
  for (const std::string& key : {ClassKeyPath(CLSID_SomeFilter), ClassKeyPath(CLSID_SomePage),
                                 kInstances + "\\" + GuidString(CLSID_SomeFilter)}) {
    EXPECT_FALSE(KeyExists(key)) << key;
  }
  // The shared category key stays for other filters.
  EXPECT_TRUE(KeyExists(kInstances));
  // Unregistering what is not registered is no failure.
  EXPECT_EQ(RegisterServerTemplates(m_server, FALSE), S_OK);
}

// A pin name the registry rejects makes registration return SELFREG_E_CLASS, and no key of either
// template may remain, not even a partial filter record.
TEST_F(RegistrationTest, FailedRegistrationLeavesNothingBehind) {
  CServerModule broken(g_BrokenTemplates, 2);
  EXPECT_EQ(RegisterServerTemplates(broken, TRUE), SELFREG_E_CLASS);
  for (const std::string& key : {ClassKeyPath(CLSID_SomePage), ClassKeyPath(CLSID_BrokenFilter),
                                 kInstances + "\\" + GuidString(CLSID_BrokenFilter)}) {
    EXPECT_FALSE(KeyExists(key)) << key;
  }
}

// A ProgID subkey written outside registration makes unregistration return SELFREG_E_CLASS; that
// subkey and its value stay, while everything registration wrote is still removed.
TEST_F(RegistrationTest, KeysOfOthersBlockUnregistrationAndStay) {
  ASSERT_EQ(RegisterServerTemplates(m_server, TRUE), S_OK);
  const std::string foreign = ClassKeyPath(CLSID_SomePage) + "\\ProgID";
  ASSERT_TRUE(CRegistrationKey(HKEY_CLASSES_ROOT, foreign).SetString(nullptr, "Some.Page"));
  EXPECT_EQ(RegisterServerTemplates(m_server, FALSE), SELFREG_E_CLASS);
  EXPECT_EQ(ReadString(foreign, nullptr), "Some.Page");
  // Everything else is gone all the same.
  EXPECT_FALSE(KeyExists(ClassKeyPath(CLSID_SomePage) + "\\InprocServer32"));
  EXPECT_FALSE(KeyExists(ClassKeyPath(CLSID_SomeFilter)));
  EXPECT_FALSE(KeyExists(kInstances + "\\" + GuidString(CLSID_SomeFilter)));
}

}  // namespace
