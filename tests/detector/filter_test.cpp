// The motion filter through its own interfaces, with the real image-analysis library.

#include "detector_support.h"

#include <qlcom/com_ptr.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/video_info.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr COLORREF kGrey = RGB(90, 90, 90);
// Light grey rather than white, so any pure white in the output comes from drawn boxes.
constexpr COLORREF kSquare = RGB(240, 240, 240);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A 10 x 10 square on grey: SquareAt(100, 20) covers x 100..109, y 20..29.
Picture SquareAt(int x, int y) {
  Picture picture(kWidth, kHeight, kGrey);
  picture.FillRect(x, y, x + 10, y + 10, kSquare);
  return picture;
}

class ControlContract : public ::testing::Test {
 protected:
  // Declared before the graph, so it is made first and destroyed last.
  TempWorkspace workspace;
  MotionGraph graph{kWidth, kHeight};
  // Initialised after graph because members are made in declaration order.
  IMotionControl* control = graph.Control();
};

TEST_F(ControlContract, ANewFilterHasItsDefaults) {
  MOTION_ZONE zones[MOTION_ZONE_COUNT];
  // The 0xCD fill makes any zero that is read back come from GetParam, not from the array.
  std::memset(zones, 0xCD, sizeof(zones));
  ASSERT_EQ(control->GetParam(MOTION_PARAM_ZONES, zones), S_OK);
  for (const MOTION_ZONE& zone : zones) {
    EXPECT_EQ(zone.bEnabled, 0);
    // The OR is zero only when all five fields are zero.
    EXPECT_EQ(zone.left | zone.top | zone.right | zone.bottom | zone.crColor, 0);
    EXPECT_EQ(zone.nMode, 1);
    EXPECT_EQ(zone.nThreshold, 50);
  }
  int value = -1;
  ASSERT_EQ(control->GetParam(MOTION_PARAM_INTERVAL, &value), S_OK);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(control->GetParam(MOTION_PARAM_ALARM, &value), S_OK);
  EXPECT_EQ(value, 0);
}

TEST_F(ControlContract, ParametersAreStoredAndOthersRejected) {
  ZoneTable zones = DefaultZones();
  zones[3] = Zone(1, 2, 30, 40, RGB(1, 2, 3), TRUE, 2, 17);
  // An out-of-frame rectangle, a disabled flag, mode 0 and a negative threshold are all stored
  // unchanged; memcmp checks byte for byte.
  zones[5] = Zone(-5, -6, 7000, 8000, RGB(9, 8, 7), FALSE, 0, -1);
  graph.SetZones(zones);
  ZoneTable read{};
  ASSERT_EQ(control->GetParam(MOTION_PARAM_ZONES, read.data()), S_OK);
  EXPECT_EQ(std::memcmp(read.data(), zones.data(), sizeof(zones)), 0);

  // Zero and negative intervals also read back as given.
  for (int interval : {5, 0, -3, 20}) {
    graph.SetInterval(interval);
    int value = 12345;
    ASSERT_EQ(control->GetParam(MOTION_PARAM_INTERVAL, &value), S_OK);
    EXPECT_EQ(value, interval);
  }
  // The interval travels in the pointer: a null pointer is the interval 0.
  EXPECT_EQ(control->SetParam(MOTION_PARAM_INTERVAL, nullptr), S_OK);

  struct Case {
    const char* name;
    bool bSet;
    int nType;
    HRESULT result;
  };
  // Every call passes null. Unsupported or unknown types give E_UNEXPECTED; supported types with
  // no pointer give E_POINTER.
  const Case rejected[] = {
      {"set snapshot", true, MOTION_PARAM_SNAPSHOT, E_UNEXPECTED},
      {"get snapshot", false, MOTION_PARAM_SNAPSHOT, E_UNEXPECTED},
      {"set alarm", true, MOTION_PARAM_ALARM, E_UNEXPECTED},
      {"set unknown", true, 0, E_UNEXPECTED},
      {"get unknown", false, 5, E_UNEXPECTED},
      {"get zones into null", false, MOTION_PARAM_ZONES, E_POINTER},
      {"set zones from null", true, MOTION_PARAM_ZONES, E_POINTER},
      {"get interval into null", false, MOTION_PARAM_INTERVAL, E_POINTER},
      {"get alarm into null", false, MOTION_PARAM_ALARM, E_POINTER},
  };
  for (const Case& c : rejected) {
    EXPECT_EQ(c.bSet ? control->SetParam(c.nType, nullptr) : control->GetParam(c.nType, nullptr), c.result) << c.name;
  }
  int buffer[64] = {};
  // Setting a snapshot is refused even with a real buffer.
  EXPECT_EQ(control->SetParam(MOTION_PARAM_SNAPSHOT, buffer), E_UNEXPECTED);
  ASSERT_EQ(control->GetParam(MOTION_PARAM_ZONES, read.data()), S_OK);
  EXPECT_EQ(std::memcmp(read.data(), zones.data(), sizeof(zones)), 0) << "rejected calls change nothing";
  int value = -1;
  ASSERT_EQ(control->GetParam(MOTION_PARAM_INTERVAL, &value), S_OK);
  // 0 comes from the null-pointer set above, not from the last loop value of 20.
  EXPECT_EQ(value, 0);
}

TEST_F(ControlContract, InterfacesShareOneObject) {
  CComPtr<IUnknown> pFromControl;
  CComPtr<IUnknown> pFromFilter;
  ASSERT_EQ(control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromControl)), S_OK);
  ASSERT_EQ(graph.Filter()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromFilter)), S_OK);
  // COM identity: both routes give the same IUnknown.
  EXPECT_EQ(pFromControl.p(), pFromFilter.p());

  CComPtr<ISpecifyPropertyPages> pPages;
  ASSERT_EQ(control->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pPages)), S_OK);
  CComPtr<IBaseFilter> pFilter;
  ASSERT_EQ(pPages->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), S_OK);
  EXPECT_EQ(control->QueryInterface(IID_IMotionControl, nullptr), E_POINTER);
  // Points at itself so it is not null; the failed query must clear it.
  void* pNone = &pNone;
  EXPECT_EQ(control->QueryInterface(IID_IMemAllocator, &pNone), E_NOINTERFACE);
  EXPECT_EQ(pNone, nullptr);

  CAUUID pages{};
  ASSERT_EQ(pPages->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_TRUE(IsEqualGUID(pages.pElems[0], CLSID_MotionFilterProperties));
  // The caller frees the page array.
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(pPages->GetPages(nullptr), E_POINTER);

  CLSID clsid{};
  ASSERT_EQ(pFilter->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_MotionFilter));
}

TEST(InputType, OnlyBottomUpPackedRgb24ThatHoldsTheOverlays) {
  TempWorkspace workspace;
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pFilter;
  CComUnknown* pNew = CMotionFilter::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(CComUnknown::QueryNew(pNew, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), S_OK);
  // pFilter holds the reference; pMotion is used only to call CheckInputType.
  auto* pMotion = static_cast<CMotionFilter*>(pNew);

  // Works on a copy of the type, applies change and returns the copy.
  auto with = [](CMediaType mt, auto change) {
    change(mt);
    return mt;
  };
  struct Case {
    const char* name;
    CMediaType type;
    HRESULT result;
  };
  // Limits seen in the cases: 40 x 32 passes while 36 x 32 and 40 x 31 fail, and 356 x 64 passes
  // while 356 x 63 fails. A width of 354 gives 1062-byte rows that are not a multiple of 4 and
  // fails, while 352 gives 1056 and passes. A negative height means top-down rows and fails.
  const Case cases[] = {
      {"352 x 288", MakeRgb24Type(352, 288), S_OK},
      {"704 x 576", MakeRgb24Type(704, 576), S_OK},
      {"smallest small frame", MakeRgb24Type(40, 32), S_OK},
      {"smallest large frame", MakeRgb24Type(356, 64), S_OK},
      {"format VideoInfo2", with(MakeRgb24Type(352, 288), [](CMediaType& m) { m.SetFormatType(&FORMAT_VideoInfo2); }),
       E_INVALIDARG},
      {"no format", with(MakeRgb24Type(352, 288), [](CMediaType& m) { m.SetFormatType(&FORMAT_None); }), E_INVALIDARG},
      {"other subtype", with(MakeRgb24Type(352, 288), [](CMediaType& m) { m.SetSubtype(&MEDIASUBTYPE_VPVideo); }),
       E_FAIL},
      {"audio", with(MakeRgb24Type(352, 288), [](CMediaType& m) { m.SetType(&MEDIATYPE_Audio); }), E_FAIL},
      {"short format block", with(MakeRgb24Type(352, 288), [](CMediaType& m) { m.cbFormat = 40; }), E_FAIL},
      {"top-down rows", MakeRgb24Type(352, -288), E_FAIL},
      {"rows with filler bytes", MakeRgb24Type(354, 288), E_FAIL},
      {"narrower than the small logo", MakeRgb24Type(36, 32), E_FAIL},
      {"lower than the small logo", MakeRgb24Type(40, 31), E_FAIL},
      {"lower than the large logo", MakeRgb24Type(356, 63), E_FAIL},
      {"wider than 16 bits", MakeRgb24Type(32768, 64), E_FAIL},
      {"no size", MakeRgb24Type(0, 0), E_FAIL},
  };
  for (const Case& c : cases) EXPECT_EQ(pMotion->CheckInputType(&c.type), c.result) << c.name;
}

class Detection : public ::testing::Test {
 protected:
  Detection() {
    // Zone 1 is red at 10..60 x 10..60, zone 2 green at 90..150 x 10..60, zone 3 blue at 10..150 x
    // 70..110; the other zones stay disabled.
    zones[1] = Zone(10, 10, 60, 60, RGB(255, 0, 0));
    zones[2] = Zone(90, 10, 150, 60, RGB(0, 255, 0));
    zones[3] = Zone(10, 70, 150, 110, RGB(0, 0, 255));
  }
  // Output pixels that are pure white: the boxes drawn around moving objects (the
  // pictures here have no white of their own).
  static int WhiteIn(const Picture& picture, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      // Each true comparison adds 1.
      for (int x = left; x < right; ++x) n += picture.At(x, y) == kWhite;
    }
    return n;
  }

  TempWorkspace workspace;
  MotionGraph graph{kWidth, kHeight};
  ZoneTable zones = DefaultZones();
};

TEST_F(Detection, AStillSceneGivesNoAlarm) {
  graph.SetZones(zones);
  graph.Prime(SquareAt(100, 20));
  // Still frames after priming: each comparison sees no change.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(graph.Push(SquareAt(100, 20)), S_OK);
  EXPECT_EQ(graph.Alarm(), 0);
  EXPECT_EQ(WhiteIn(graph.LastOutput(), 0, 0, kWidth, kHeight), 0);
}

TEST_F(Detection, MotionInAnEnabledZoneAlarmsAndMarksThatZoneOnly) {
  graph.SetZones(zones);
  graph.Prime(SquareAt(100, 20));
  // The square moves from (100,20) to (120,30), within zone 2 only.
  ASSERT_EQ(graph.Push(SquareAt(120, 30)), S_OK);
  EXPECT_EQ(graph.Alarm(), 1);
  const Picture out = graph.LastOutput();
  EXPECT_GT(WhiteIn(out, 90, 10, 150, 60), 0) << "box around the square in zone 2";
  EXPECT_EQ(WhiteIn(out, 0, 0, 90, kHeight), 0);
  EXPECT_EQ(WhiteIn(out, 0, 60, kWidth, kHeight), 0);
  // The zone outlines are drawn whatever happens in them.
  EXPECT_EQ(out.At(10, 10), RGB(255, 0, 0));
  // (149,59) is zone 2's bottom-right corner, since right and bottom are exclusive; (10,109) is
  // zone 3's bottom-left.
  EXPECT_EQ(out.At(149, 59), RGB(0, 255, 0));
  EXPECT_EQ(out.At(10, 109), RGB(0, 0, 255));

  // The scene stands still again: the next comparison clears the alarm and the marks.
  ASSERT_EQ(graph.Push(SquareAt(120, 30)), S_OK);
  EXPECT_EQ(graph.Alarm(), 0);
  EXPECT_EQ(WhiteIn(graph.LastOutput(), 0, 0, kWidth, kHeight), 0);
}

TEST_F(Detection, DisabledZonesAndTheAlarmRule) {
  struct Case {
    const char* name;
    BOOL bEnabled;
    LONG nMode;
    int alarm;
    bool bMarked;
  };
  // A square moving in the middle of zone 2, far from its edges: the border rule keeps
  // quiet, the area rule (any mode but 2) alarms.
  const Case cases[] = {
      {"disabled", FALSE, 1, 0, false}, {"area rule", TRUE, 1, 1, true},   {"mode 0", TRUE, 0, 1, true},
      {"mode 3", TRUE, 3, 1, true},     {"border rule", TRUE, 2, 0, true},
  };
  for (const Case& c : cases) {
    ZoneTable table = DefaultZones();
    // Zone 2 becomes 80..160 x 10..80. The square goes from (100,30) to (115,35), well inside it;
    // priming again in each case starts it from a still scene.
    table[2] = Zone(80, 10, 160, 80, RGB(0, 255, 0), c.bEnabled, c.nMode);
    graph.SetZones(table);
    graph.Prime(SquareAt(100, 30));
    ASSERT_EQ(graph.Push(SquareAt(115, 35)), S_OK);
    EXPECT_EQ(graph.Alarm(), c.alarm) << c.name;
    const Picture out = graph.LastOutput();
    EXPECT_EQ(WhiteIn(out, 0, 0, kWidth, kHeight) > 0, c.bMarked) << c.name;
    // (80,10) is zone 2's top-left corner.
    EXPECT_EQ(out.At(80, 10), RGB(0, 255, 0)) << c.name << ": outlined even when disabled";
  }
}

TEST_F(Detection, ZonesSentWhileStreamingTakeEffectOnTheNextFrame) {
  // No SetZones yet: every zone has the defaults and is disabled.
  graph.Prime(SquareAt(20, 20));
  ASSERT_EQ(graph.Push(SquareAt(30, 30)), S_OK);
  EXPECT_EQ(graph.Alarm(), 0) << "no zone is enabled";
  EXPECT_EQ(graph.LastOutput().At(10, 10), kGrey);

  graph.SetZones(zones);
  // The square moves back from (30,30) to (20,20), inside zone 1, which is now enabled.
  ASSERT_EQ(graph.Push(SquareAt(20, 20)), S_OK);
  EXPECT_EQ(graph.Alarm(), 1);
  EXPECT_EQ(graph.LastOutput().At(10, 10), RGB(255, 0, 0));

  // Disabling every zone removes both the alarm and the outline on the next frame.
  graph.SetZones(DefaultZones());
  ASSERT_EQ(graph.Push(SquareAt(30, 30)), S_OK);
  EXPECT_EQ(graph.Alarm(), 0);
  EXPECT_EQ(graph.LastOutput().At(10, 10), kGrey);
}

TEST_F(Detection, ZonesOutsideTheFrameAreCutToIt) {
  // Zones reaching past every edge, inverted or huge: only what lies in the frame counts,
  // nothing outside the images is touched (the sanitizer run watches), no outline is drawn.
  ZoneTable table = DefaultZones();
  table[0] = Zone(-50, -50, 100000, 100000, RGB(255, 0, 0));
  // The square moves from (125,95) to (140,100), inside this zone and inside zone 0.
  table[1] = Zone(120, 90, 400, 300, RGB(0, 255, 0));
  // Inverted: left lies right of right, and top lies below bottom.
  table[2] = Zone(150, 50, 100, 20, RGB(0, 0, 255));
  table[3] = Zone(kWidth - 1, 0, kWidth + 10, kHeight, RGB(0, 0, 255));
  // Near the int limits, so widths and heights reckoned from these values would overflow.
  table[4] = Zone(-2147483647, -2147483647, 2147483647, 2147483647, RGB(0, 0, 255));
  graph.SetZones(table);
  graph.Prime(SquareAt(125, 95));
  EXPECT_EQ(graph.Alarm(), 0);
  ASSERT_EQ(graph.Push(SquareAt(140, 100)), S_OK);
  EXPECT_EQ(graph.Alarm(), 1);
  const Picture out = graph.LastOutput();
  // Zone 0's edges all lie outside the frame, so the corner is not red.
  EXPECT_NE(out.At(0, 0), RGB(255, 0, 0));
  // Stays grey although zone 3's left edge falls on column kWidth - 1.
  EXPECT_EQ(out.At(kWidth - 1, kHeight - 1), kGrey);
}

}  // namespace
