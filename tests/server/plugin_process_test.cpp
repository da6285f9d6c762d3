// The built plug-in as a program meets it: registered with qlregsvr into the test's own
// registry, then created by class identifier in this process, which knows nothing of
// the plug-in but what the registry says, and driven with frames.
#include "registry_reading.h"
#include "test_filters.h"

#include <common/motion_control.h>
#include <qlcom/com.h>
#include <qlcom/com_ptr.h>
#include <qlcom/server_registration.h>
#include <qlmedia/filter_setup.h>
#include <qlmedia/property_page.h>
#include <qlmedia/property_pages.h>
#include <qlwin/library.h>

#include <run_program.h>
#include <temp_registry.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {

// A class identifier the plug-in does not serve.
constexpr CLSID CLSID_NotInPlugin = {0x5E2F0004, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x01}};
constexpr int kWidth = 176;
constexpr int kHeight = 144;
// The outline colour for zone 0, looked for again in the frames the sink receives.
constexpr COLORREF kOutline = RGB(200, 30, 60);

// Absolute form of the plug-in's path, to compare with what registration wrote; empty when
// realpath fails.
std::string PluginPath() {
  char path[PATH_MAX];
  return realpath(QL_PLUGIN_PATH, path) ? std::string(path) : std::string();
}

// A bottom-up RGB24 frame: black, with a white square whose top-left corner is (x, y).
std::vector<BYTE> Frame(int x = -1, int y = -1) {
  std::vector<BYTE> bytes(kWidth * kHeight * 3, 0);
  // With x at its default of -1 the loop never runs and the frame stays black. Rows count from the
  // top, so row r is stored at row kHeight - 1 - r; a square at y = 40 fills stored rows 103 down
  // to 92.
  for (int row = y; x >= 0 && row < y + 12; ++row) {
    for (int column = x; column < x + 12; ++column) {
      BYTE* pixel = &bytes[((kHeight - 1 - row) * kWidth + column) * 3];
      // B, G and R all set to 255 make the pixel white.
      pixel[0] = pixel[1] = pixel[2] = 255;
    }
  }
  return bytes;
}

// Uses the same bottom-up addressing as Frame. Stored bytes run B, G, R, so they are passed to RGB
// in reverse order to compare with COLORREF values.
COLORREF PixelAt(const std::vector<BYTE>& frame, int x, int y) {
  const BYTE* pixel = &frame[((kHeight - 1 - y) * kWidth + x) * 3];
  return RGB(pixel[2], pixel[1], pixel[0]);
}

class PluginServerTest : public ::testing::Test {
 protected:
  // m_registry is constructed before SetUp runs, so qlregsvr writes the plug-in's registration
  // into it and each test starts with the plug-in registered.
  void SetUp() override { ASSERT_EQ(RunProgram({QL_REGSVR_PATH, QL_PLUGIN_PATH}), 0); }

  // The plug-in's own entry points, from the library CoCreateInstance loads.
  template <class Entry>
  Entry EntryPoint(const char* name) {
    // Loaded on first use and kept in m_module for later lookups.
    if (!m_module) m_module = LoadLibrary(PluginPath().c_str());
    return reinterpret_cast<Entry>(GetProcAddress(m_module, name));
  }
  // Asks the plug-in itself whether an object, factory or lock still holds it.
  HRESULT CanUnloadNow() { return EntryPoint<LPFNCANUNLOADNOW>("DllCanUnloadNow")(); }

  TempRegistry m_registry;
  HMODULE m_module = nullptr;
};

TEST_F(PluginServerTest, RegistrationRecordsBothClassesAndTheFilter) {
  const struct {
    CLSID clsid;
    const char* name;
  } classes[] = {{CLSID_MotionFilter, "Tessaro Motion Detector"},
                 {CLSID_MotionFilterProperties, "Motion Detector property page"}};
  for (const auto& c : classes) {
    // Each class key names the class, points InprocServer32 at the plug-in's absolute path, and
    // declares the Both threading model.
    const std::string key = ClassKeyPath(c.clsid);
    EXPECT_EQ(ReadString(key, nullptr), c.name);
    EXPECT_EQ(ReadString(key + "\\InprocServer32", nullptr), PluginPath()) << c.name;
    EXPECT_EQ(ReadString(key + "\\InprocServer32", "ThreadingModel"), "Both") << c.name;
  }

  const std::string filter =
      ClassKeyPath(CLSID_LegacyAmFilterCategory) + "\\Instance\\" + GuidString(CLSID_MotionFilter);
  EXPECT_EQ(ReadString(filter, "FriendlyName"), "Tessaro Motion Detector");
  // Merit and pin values are read back as registered DWORDs.
  EXPECT_EQ(ReadDword(filter, "Merit"), 0x200000u);
  const struct {
    const char* pin;
    DWORD direction;
    const char* connectsToPin;
  } pins[] = {{"Input", 0, "Output"}, {"Output", 1, "Input"}};
  // The input pin has direction 0 and the output pin 1. Each pin is neither rendered, optional nor
  // many, takes video of any subtype through a single type entry, and names the other pin as its
  // connection.
  for (const auto& p : pins) {
    const std::string pin = filter + "\\Pins\\" + p.pin;
    EXPECT_EQ(ReadDword(pin, "Direction"), p.direction) << p.pin;
    EXPECT_EQ(ReadDword(pin, "IsRendered"), 0u) << p.pin;
    EXPECT_EQ(ReadDword(pin, "AllowedZero"), 0u) << p.pin;
    EXPECT_EQ(ReadDword(pin, "AllowedMany"), 0u) << p.pin;
    EXPECT_EQ(ReadString(pin, "ConnectsToFilter"), GuidString(CLSID_NULL)) << p.pin;
    EXPECT_EQ(ReadString(pin, "ConnectsToPin"), p.connectsToPin) << p.pin;
    EXPECT_EQ(ReadString(pin + "\\Types\\0", "MajorType"), GuidString(MEDIATYPE_Video)) << p.pin;
    EXPECT_EQ(ReadString(pin + "\\Types\\0", "SubType"), GuidString(MEDIASUBTYPE_NULL)) << p.pin;
    EXPECT_FALSE(KeyExists(pin + "\\Types\\1")) << p.pin;
  }

  // Unregistering must remove every key checked above, after which creation fails as unregistered.
  ASSERT_EQ(RunProgram({QL_REGSVR_PATH, "-u", QL_PLUGIN_PATH}), 0);
  for (const std::string& key :
       {ClassKeyPath(CLSID_MotionFilter), ClassKeyPath(CLSID_MotionFilterProperties), filter}) {
    EXPECT_FALSE(KeyExists(key)) << key;
  }
  CComPtr<IBaseFilter> none;
  EXPECT_EQ(CoCreateInstance(CLSID_MotionFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&none)),
            REGDB_E_CLASSNOTREG);
}

TEST_F(PluginServerTest, FilterMadeByClassIdentifierDetectsMotion) {
  CComPtr<IBaseFilter> filter;
  ASSERT_EQ(CoCreateInstance(CLSID_MotionFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&filter)),
            S_OK);
  // A live filter keeps the plug-in from unloading.
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "a filter lives";
  CLSID clsid{};
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_MotionFilter));

  // The control interface answers from every interface of the filter.
  CComPtr<IMotionControl> control;
  ASSERT_EQ(filter.QueryInterface(IID_IMotionControl, &control), S_OK);
  CComPtr<IUnknown> identity;
  CComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(filter.QueryInterface(IID_IUnknown, &identity), S_OK);
  ASSERT_EQ(filter.QueryInterface(IID_ISpecifyPropertyPages, &pages), S_OK);
  // Asking from each of four interfaces must give the same IMotionControl pointer.
  for (IUnknown* from : {static_cast<IUnknown*>(filter.p()), identity.p(), static_cast<IUnknown*>(pages.p()),
                         static_cast<IUnknown*>(control.p())}) {
    CComPtr<IMotionControl> again;
    ASSERT_EQ(from->QueryInterface(IID_IMotionControl, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again.p(), control.p());
  }

  {
    // Source -> filter -> sink, running.
    FilterRef<CTestSource> source(CTestSource::Create({MakeRgb24Type(kWidth, kHeight)}, kWidth * kHeight * 3));
    FilterRef<CTestSink> sink(CTestSink::Create(MEDIATYPE_Video));
    CComPtr<IPin> input = PinOf(filter, PINDIR_INPUT);
    CComPtr<IPin> output = PinOf(filter, PINDIR_OUTPUT);
    ASSERT_TRUE(input && output);
    // Connected source to filter to sink, then run downstream first: sink, filter, source.
    ASSERT_EQ(source->Output()->Connect(input, nullptr), S_OK);
    ASSERT_EQ(output->Connect(sink->Input(), nullptr), S_OK);
    ASSERT_EQ(sink->Run(0), S_OK);
    ASSERT_EQ(filter->Run(0), S_OK);
    ASSERT_EQ(source->Run(0), S_OK);

    MOTION_ZONE zones[MOTION_ZONE_COUNT] = {};
    // Every zone gets a value whose first field is 0. Zone 0 alone gets 1, spans the 176 x 144
    // frame and carries the outline colour.
    for (MOTION_ZONE& zone : zones) zone = MOTION_ZONE{0, 0, 0, 0, 0, 0, MOTION_MODE_AREA, 50};
    zones[0] = MOTION_ZONE{1, 0, 0, kWidth, kHeight, static_cast<LONG>(kOutline), MOTION_MODE_AREA, 50};
    ASSERT_EQ(control->SetParam(MOTION_PARAM_ZONES, zones), S_OK);
    // The interval of 1 travels as the pointer argument's value.
    ASSERT_EQ(control->SetParam(MOTION_PARAM_INTERVAL, reinterpret_cast<void*>(intptr_t{1})), S_OK);

    int alarm = -1;
    // Each push reads the alarm straight after, so alarm reflects the frame just sent.
    const auto push = [&](const std::vector<BYTE>& frame) {
      EXPECT_EQ(source->Push(frame.data(), static_cast<LONG>(frame.size())), S_OK);
      EXPECT_EQ(control->GetParam(MOTION_PARAM_ALARM, &alarm), S_OK);
    };
    // The first frames after the plug-in is loaded only warm it up.
    for (int i = 0; i < 9; ++i) push(Frame());
    // Nine black frames raise no alarm.
    EXPECT_EQ(alarm, 0);
    push(Frame(40, 40));
    EXPECT_EQ(alarm, 1) << "a square appeared";
    // The repeated frame shows no change from the one before. The square then moves 50 right and
    // 30 down.
    push(Frame(40, 40));
    EXPECT_EQ(alarm, 0) << "the square stood still";
    push(Frame(90, 70));
    EXPECT_EQ(alarm, 1) << "the square moved";

    // The frames went on with the zone's outline drawn into them.
    const std::vector<BYTE> last = sink->LastFrame();
    // Size is checked first so PixelAt reads within the frame.
    ASSERT_EQ(last.size(), Frame().size());
    // The outline shows at two opposite corners of the zone, while (20, 20) inside it stays black,
    // away from both outline and square.
    EXPECT_EQ(PixelAt(last, 0, 0), kOutline);
    EXPECT_EQ(PixelAt(last, kWidth - 1, kHeight - 1), kOutline);
    EXPECT_EQ(PixelAt(last, 20, 20), RGB(0, 0, 0));
    // The filter stops before the block's end releases source and sink.
    filter->Stop();
  }
  // Source and sink are gone but the filter and its interfaces are still held, so the plug-in
  // still counts them.
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  control.Release();
  pages.Release();
  identity.Release();
  // Only after the last of the four references goes can the plug-in unload.
  filter.Release();
  EXPECT_EQ(CanUnloadNow(), S_OK) << "the last reference to the filter is gone";
}

TEST_F(PluginServerTest, ServerAnswersForItsTwoClassesAndCountsWhatKeepsItInUse) {
  // Taken from the loaded library, so factories come straight from the plug-in rather than through
  // the registry.
  const auto getClassObject = EntryPoint<LPFNGETCLASSOBJECT>("DllGetClassObject");
  ASSERT_NE(getClassObject, nullptr);
  EXPECT_EQ(CanUnloadNow(), S_OK);

  // A class outside the plug-in is refused with no factory.
  CComPtr<IClassFactory> other;
  EXPECT_EQ(getClassObject(CLSID_NotInPlugin, IID_IClassFactory, reinterpret_cast<void**>(&other)),
            CLASS_E_CLASSNOTAVAILABLE);

  CComPtr<IClassFactory> factory;
  ASSERT_EQ(getClassObject(CLSID_MotionFilterProperties, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "a factory is held";
  CComPtr<IPropertyPage> page;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
  // The lock is taken through the property page's factory.
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Release();
  page.Release();
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "the server is locked";
  // Unlocking through the filter's factory clears it, since both classes share one lock count and
  // the page and its factory are already released.
  ASSERT_EQ(getClassObject(CLSID_MotionFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Release();
  EXPECT_EQ(CanUnloadNow(), S_OK);

  // The page made by class identifier, as the property frame makes it.
  ASSERT_EQ(CoCreateInstance(CLSID_MotionFilterProperties, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void**>(&page)),
            S_OK);
  // The page made through the registry counts for the same server as those made through the entry
  // point.
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "a page lives";
  page.Release();
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

}  // namespace
