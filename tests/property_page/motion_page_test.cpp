// The motion filter's property page, driven through IPropertyPage as the property frame
// drives it, against a recording control object and against the real filter.
#include "frame_driver.h"

#include <dravent/motion_filter.h>
#include <dravent/motion_filter_properties.h>
#include <dravent/motion_page_resource.h>
#include <qlafx/cwnd.h>
#include <qlcom/com.h>

#include <temp_registry.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

// Tests the motion filter's property page first against CRecordingControl, a fake IMotionControl
// that keeps a zone table and an interval and logs every GetParam and SetParam. It then tests the
// page against the real filter, opened in a property frame through the registered plug-in. SetUp
// makes the page and gives it the counting site. Each test hands it an object, then activates and
// shows it under a 600 by 400 parent. Controls are reached by MOTION_PAGE_ROWS ids inside the page
// window, the parent's child with id 0.
STDAPI DllRegisterServer();

namespace {

using namespace pagetest;

// A control object that keeps a zone table and an interval and records every call.
class CRecordingControl final : public CComUnknown, public IMotionControl {
 public:
  // Made without an outer unknown, so this object is not aggregated.
  CRecordingControl() : CComUnknown(nullptr) {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Adds only IMotionControl; every other interface request goes to the base.
    if (IsEqualIID(riid, IID_IMotionControl)) return GetInterface(static_cast<IMotionControl*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  // Logs the call first. Zones are copied out as the whole table, and the interval is written
  // through the pointer. Any other type fails with E_UNEXPECTED.
  HRESULT GetParam(int nType, void* pValue) override {
    m_calls.push_back({false, nType, pValue});
    if (nType == MOTION_PARAM_ZONES) std::memcpy(pValue, m_zones, sizeof m_zones);
    if (nType == MOTION_PARAM_INTERVAL) *static_cast<int*>(pValue) = m_nInterval;
    return nType == MOTION_PARAM_ZONES || nType == MOTION_PARAM_INTERVAL ? S_OK : E_UNEXPECTED;
  }
  HRESULT SetParam(int nType, void* pValue) override {
    m_calls.push_back({true, nType, pValue});
    if (nType == MOTION_PARAM_ZONES) std::memcpy(m_zones, pValue, sizeof m_zones);
    // Unlike GetParam, the interval arrives as the integer held in the pointer itself, not as a
    // pointed-to int.
    if (nType == MOTION_PARAM_INTERVAL) m_nInterval = static_cast<int>(reinterpret_cast<intptr_t>(pValue));
    return nType == MOTION_PARAM_ZONES || nType == MOTION_PARAM_INTERVAL ? S_OK : E_UNEXPECTED;
  }

  // pValue is kept as given, so tests can check the interval carried in the pointer and the null
  // that the snapshot sends.
  struct Call {
    bool bSet;
    int nType;
    void* pValue;
  };
  std::vector<Call> m_calls;
  MOTION_ZONE m_zones[MOTION_ZONE_COUNT] = {};
  int m_nInterval = 0;
};

// An object with IUnknown only and no IMotionControl, used to see a page refuse its object.
class CNoControl final : public CComUnknown {
 public:
  CNoControl() : CComUnknown(nullptr) {}
};

class MotionPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_parent.CreateEx(0, WC_DIALOG, "Frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
    HRESULT hr = S_OK;
    // QueryNew takes the new object and queries IPropertyPage into m_page.
    ASSERT_EQ(CComUnknown::QueryNew(CMotionFilterProperties::CreateInstance(nullptr, &hr), IID_IPropertyPage,
                                    reinterpret_cast<void**>(&m_page)),
              S_OK);
    ASSERT_EQ(m_page->SetPageSite(&m_site), S_OK);
    // The fixture's reference keeps the control alive; TearDown drops the site, then the page,
    // then this reference.
    m_control->NonDelegatingAddRef();
  }
  void TearDown() override {
    m_page->SetPageSite(nullptr);
    m_page.Release();
    m_control->NonDelegatingRelease();
  }

  // Gives the page an object and shows it.
  void Open(IUnknown* object) {
    ASSERT_EQ(m_page->SetObjects(1, &object), S_OK);
    Show();
  }
  void Show() {
    const RECT rect{0, 0, 600, 400};
    ASSERT_EQ(m_page->Activate(m_parent.m_hWnd, &rect, TRUE), S_OK);
    ASSERT_EQ(m_page->Show(SW_SHOW), S_OK);
  }
  // The page's window is the only child of the frame.
  HWND Item(int id) const { return GetDlgItem(GetDlgItem(m_parent.m_hWnd, 0), id); }
  std::string Text(int id) const {
    char text[64] = {};
    GetWindowText(Item(id), text, sizeof text);
    return text;
  }
  bool Checked(int id) const { return SendMessage(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void Type(int id, const char* text) const { SetWindowText(Item(id), text); }
  // Keeps only SetParam calls, because showing the page issues GetParam reads.
  std::vector<CRecordingControl::Call> SetCalls() const {
    std::vector<CRecordingControl::Call> calls;
    for (const auto& call : m_control->m_calls) {
      if (call.bSet) calls.push_back(call);
    }
    return calls;
  }

  CWnd m_parent;
  CComPtr<IPropertyPage> m_page;
  CCountingSite m_site;
  CRecordingControl* m_control = new CRecordingControl;
};

// Zone records 0 to 4 fill rows 1 to 5; record 5 has no row. The row-2 trace is W = 5 - 10 = -5
// and H = 15 - 20 = -5. Its colour 0x00010203 shows as R 3, G 2, B 1, red being the low byte.
TEST_F(MotionPageTest, ShowsZonesZeroToFourAndTheInterval) {
  m_control->m_zones[0] = MOTION_ZONE{1, 0, 0, 352, 288, 0x00FFFF80, 1, 50};
  m_control->m_zones[1] = MOTION_ZONE{2, 10, 20, 5, 15, 0x00010203, 2, 7};
  // W = 100 - (-4) = 104 and H = 50 - (-6) = 56; colour bytes 0x78, 0x56, 0x34 show as 120, 86,
  // 52, and the top byte is ignored.
  m_control->m_zones[2] = MOTION_ZONE{0, -4, -6, 100, 50, 0x12345678, -1, 0};
  // INT_MIN - INT_MAX wraps around to 1.
  m_control->m_zones[3] = MOTION_ZONE{1, INT_MAX, 0, INT_MIN, 3, 0, 0, 255};
  m_control->m_zones[5] = MOTION_ZONE{1, 1, 1, 9, 9, 0x00ABCDEF, 1, 99};
  m_control->m_nInterval = -7;
  Open(m_control->GetOwner());

  const struct {
    bool checked;
    const char* boxes[9];  // X, Y, W, H, R, G, B, M, T
  } rows[MOTION_PAGE_ROW_COUNT] = {
      {true, {"0", "0", "352", "288", "128", "255", "255", "1", "50"}},
      {false, {"10", "20", "-5", "-5", "3", "2", "1", "2", "7"}},  // only 1 ticks the box
      {false, {"-4", "-6", "104", "56", "120", "86", "52", "-1", "0"}},
      {true, {"2147483647", "0", "1", "3", "0", "0", "0", "0", "255"}},  // widths wrap around
      {false, {"0", "0", "0", "0", "0", "0", "0", "0", "0"}},
  };
  for (int row = 0; row < MOTION_PAGE_ROW_COUNT; ++row) {
    const MOTION_PAGE_ROW& r = MOTION_PAGE_ROWS[row];
    EXPECT_EQ(Checked(r.nCheck), rows[row].checked) << "row " << row + 1;
    const int ids[] = {r.nX, r.nY, r.nW, r.nH, r.nR, r.nG, r.nB, r.nM, r.nT};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Text(ids[i]), rows[row].boxes[i]) << "row " << row + 1 << " box " << i;
  }
  EXPECT_EQ(Text(IDC_MOTION_INTERVAL), "-7");
  // Showing only reads from the control and issues no SetParam.
  EXPECT_TRUE(SetCalls().empty()) << "showing changes nothing";
  EXPECT_EQ(m_page->Deactivate(), S_OK);
  EXPECT_EQ(m_page->SetObjects(0, nullptr), S_OK);
}

// Each box is parsed as an unsigned decimal number, and anything unparsable reads as 0. Every zone
// starts as left 1, top 2, right 11, bottom 12, so W is 10 and H is 10 before edits. Right and
// bottom are rebuilt as X + W and Y + H from what was read.
TEST_F(MotionPageTest, ApplyReadsEveryBoxAsAnUnsignedNumber) {
  for (MOTION_ZONE& zone : m_control->m_zones) zone = MOTION_ZONE{1, 1, 2, 11, 12, 0x00112233, 1, 50};
  Open(m_control->GetOwner());

  const MOTION_PAGE_ROW* r = MOTION_PAGE_ROWS;
  const struct {
    int id;
    const char* text;
  } entries[] = {
      {r[0].nR, "300"},        {r[0].nG, "0"},    {r[0].nB, "256"}, {r[0].nW, "abc"},
      {r[1].nX, "-3"},         {r[1].nH, "12px"}, {r[1].nT, ""},    {r[1].nM, "2"},
      {r[2].nX, "4294967296"}, {r[2].nY, " 40 "}, {r[2].nW, "+5"},  {r[2].nH, "4294967295"},
      {r[3].nR, "1"},          {r[3].nG, "2"},    {r[3].nB, "3"},   {IDC_MOTION_INTERVAL, "15"},
  };
  for (const auto& entry : entries) Type(entry.id, entry.text);
  // Every zone starts enabled, so this click unticks row 5.
  Click(Item(r[4].nCheck));  // unticks row 5

  ASSERT_EQ(m_page->Apply(), S_OK);
  const std::vector<CRecordingControl::Call> calls = SetCalls();
  // Exactly two writes, zones first, then the interval.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].nType, MOTION_PARAM_ZONES);
  EXPECT_EQ(calls[1].nType, MOTION_PARAM_INTERVAL);
  EXPECT_EQ(calls[1].pValue, reinterpret_cast<void*>(intptr_t{15})) << "the interval travels in the pointer";

  // Traced: row 3 Y " 40 " reads 40 and H 4294967295 adds to it, wrapping to 39. Row 2 X "-3"
  // reads 0, so right is 0 + 10.
  const MOTION_ZONE* z = m_control->m_zones;
  const struct {
    const char* what;
    LONG actual;
    LONG expected;
  } results[] = {
      {"R 300 keeps its low byte, B 256 too", z[0].crColor, 0x00000000 | 44},
      {"letters in W: right = left", z[0].right, 1},
      {"row 1 keeps its other values", z[0].bottom, 12},
      {"a ticked box enables", z[0].bEnabled, 1},
      {"a negative X reads 0", z[1].left, 0},
      {"W is added to the X read", z[1].right, 10},
      {"H with letters reads 0", z[1].bottom, 2},
      {"an empty T reads 0", z[1].nThreshold, 0},
      {"M is taken as it stands", z[1].nMode, 2},
      {"X beyond 32 bits reads 0", z[2].left, 0},
      {"spaces around a number", z[2].top, 40},
      {"a plus sign is no unsigned number", z[2].right, 0},
      {"the largest number wraps to Y - 1", z[2].bottom, 39},
      {"colour from R, G, B", z[3].crColor, 0x00030201},
      {"an unticked box disables", z[4].bEnabled, 0},
      {"record 5 cleared: enabled", z[5].bEnabled, 0},
      {"record 5 cleared: right", z[5].right, 0},
      {"record 5 cleared: colour", z[5].crColor, 0},
      {"record 5 cleared: mode", z[5].nMode, 0},
      {"record 5 cleared: threshold", z[5].nThreshold, 0},
  };
  // Record 5, which has no row on the page, comes back with every checked field zeroed.
  for (const auto& result : results) EXPECT_EQ(result.actual, result.expected) << result.what;
  EXPECT_EQ(m_page->Deactivate(), S_OK);
  EXPECT_EQ(m_page->SetObjects(0, nullptr), S_OK);
}

TEST_F(MotionPageTest, DirtyFromActivationAndFromEveryEdit) {
  Open(m_control->GetOwner());
  // Filling the boxes at activation already marks the page dirty and tells the site.
  EXPECT_EQ(m_page->IsPageDirty(), S_OK) << "filling the boxes counts as a change";
  ASSERT_FALSE(m_site.m_changes.empty());
  EXPECT_EQ(m_site.m_changes.back(), PROPPAGESTATUS_DIRTY);

  const struct {
    const char* what;
    std::function<void()> edit;
  } edits[] = {
      {"typing in a box", [&] { Type(MOTION_PAGE_ROWS[2].nT, "12"); }},
      {"ticking a region", [&] { Click(Item(MOTION_PAGE_ROWS[0].nCheck)); }},
      {"typing the interval", [&] { Type(IDC_MOTION_INTERVAL, "3"); }},
  };
  for (const auto& e : edits) {
    ASSERT_EQ(m_page->Apply(), S_OK);
    EXPECT_EQ(m_page->IsPageDirty(), S_FALSE) << e.what;
    // Cleared so that each edit's status changes are checked on their own.
    m_site.m_changes.clear();
    // After the preceding Apply, each kind of edit must mark the page dirty and tell the site
    // exactly once.
    e.edit();
    EXPECT_EQ(m_page->IsPageDirty(), S_OK) << e.what;
    EXPECT_EQ(m_site.m_changes, std::vector<DWORD>{PROPPAGESTATUS_DIRTY}) << e.what;
  }
  EXPECT_EQ(m_page->Deactivate(), S_OK);
  EXPECT_EQ(m_page->SetObjects(0, nullptr), S_OK);
}

TEST_F(MotionPageTest, SnapshotSendsItsCodeAndChangesNothing) {
  m_control->m_zones[1] = MOTION_ZONE{1, 5, 5, 50, 50, 0x000000FF, 1, 30};
  Open(m_control->GetOwner());
  // Applied first, so the compare below shows the snapshot click rewrote nothing.
  ASSERT_EQ(m_page->Apply(), S_OK);
  const MOTION_ZONE before = m_control->m_zones[1];
  m_control->m_calls.clear();
  m_site.m_changes.clear();

  // The snapshot is a single SetParam of MOTION_PARAM_SNAPSHOT with a null value, and it neither
  // dirties the page nor tells the site.
  Click(Item(IDC_MOTION_SNAPSHOT));
  ASSERT_EQ(m_control->m_calls.size(), 1u);
  EXPECT_TRUE(m_control->m_calls[0].bSet);
  EXPECT_EQ(m_control->m_calls[0].nType, MOTION_PARAM_SNAPSHOT);
  EXPECT_EQ(m_control->m_calls[0].pValue, nullptr);
  EXPECT_EQ(m_page->IsPageDirty(), S_FALSE) << "the button is no edit";
  EXPECT_TRUE(m_site.m_changes.empty());
  EXPECT_EQ(std::memcmp(&m_control->m_zones[1], &before, sizeof before), 0);
  EXPECT_EQ(m_page->Deactivate(), S_OK);
  EXPECT_EQ(m_page->SetObjects(0, nullptr), S_OK);
}

TEST_F(MotionPageTest, PageWithoutAControlObjectTouchesNothing) {
  CNoControl* other = new CNoControl;
  other->NonDelegatingAddRef();
  IUnknown* object = other->GetOwner();
  // The refused object leaves the page unconnected, yet it can still be shown. Its boxes are
  // empty, edits still dirty it, and Apply succeeds and clears the dirty state.
  EXPECT_EQ(m_page->SetObjects(1, &object), E_NOINTERFACE) << "an object without IMotionControl refuses the page";
  Show();
  EXPECT_EQ(Text(MOTION_PAGE_ROWS[0].nX), "") << "nothing to show";
  EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
  Click(Item(IDC_MOTION_SNAPSHOT));
  Type(MOTION_PAGE_ROWS[0].nX, "5");
  EXPECT_EQ(m_page->IsPageDirty(), S_OK);
  EXPECT_EQ(m_page->Apply(), S_OK);
  EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(m_page->Deactivate(), S_OK);
  // With no connection, SetObjects(0) reports E_UNEXPECTED from OnDisconnect.
  EXPECT_EQ(m_page->SetObjects(0, nullptr), E_UNEXPECTED) << "OnDisconnect without a connection";
  other->NonDelegatingRelease();

  // Connected but never shown: there are no entries to apply.
  Open(m_control->GetOwner());
  ASSERT_EQ(m_page->Deactivate(), S_OK);
  m_control->m_calls.clear();
  // With the page's window gone, Apply still returns S_OK and makes no SetParam call.
  EXPECT_EQ(m_page->Apply(), S_OK);
  EXPECT_TRUE(SetCalls().empty());
  EXPECT_EQ(m_page->SetObjects(0, nullptr), S_OK);
}

// The real filter names the page; the frame makes it through the registered plug-in
// and the edits reach the filter.
TEST_F(MotionPageTest, FrameEditsTheRealFilter) {
  TempRegistry registry;
  // Registration lets the frame create the page from the CLSID that GetPages returns.
  ASSERT_EQ(DllRegisterServer(), S_OK);
  HRESULT hr = S_OK;
  CComPtr<IUnknown> filter;
  ASSERT_EQ(CComUnknown::QueryNew(CMotionFilter::CreateInstance(nullptr, &hr), IID_IUnknown,
                                  reinterpret_cast<void**>(&filter)),
            S_OK);
  CComPtr<IMotionControl> control;
  ASSERT_EQ(filter.QueryInterface(IID_IMotionControl, &control), S_OK);
  MOTION_ZONE zones[MOTION_ZONE_COUNT] = {};
  zones[0] = MOTION_ZONE{1, 0, 0, 352, 288, 0x00FFFF80, 1, 50};
  zones[5] = MOTION_ZONE{1, 8, 8, 40, 40, 0x000000FF, 1, 50};
  // Zones 0 and 5 are enabled; zone 5 has no row on the page.
  ASSERT_EQ(control->SetParam(MOTION_PARAM_ZONES, zones), S_OK);
  ASSERT_EQ(control->SetParam(MOTION_PARAM_INTERVAL, reinterpret_cast<void*>(intptr_t{4})), S_OK);
  CComPtr<ISpecifyPropertyPages> specify;
  ASSERT_EQ(filter.QueryInterface(IID_ISpecifyPropertyPages, &specify), S_OK);
  CAUUID pages{};
  // The CLSID array comes back in task memory and is freed after the frame closes.
  ASSERT_EQ(specify->GetPages(&pages), S_OK);

  const auto row = [](HWND frame, int id) {
    // The page is the frame's child without an identifier.
    return GetDlgItem(GetDlgItem(frame, 0), id);
  };
  const std::vector<Step> steps = {
      [&](HWND frame) {
        char text[16] = {};
        GetWindowText(row(frame, MOTION_PAGE_ROWS[0].nW), text, sizeof text);
        EXPECT_STREQ(text, "352");
        GetWindowText(row(frame, IDC_MOTION_INTERVAL), text, sizeof text);
        EXPECT_STREQ(text, "4");
        // Apply is enabled from the start because activation marks the page dirty.
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame, IDC_PROPERTY_FRAME_APPLY))) << "dirty from activation";
        Click(row(frame, IDC_MOTION_SNAPSHOT));
        SetWindowText(row(frame, MOTION_PAGE_ROWS[0].nT), "80");
        SetWindowText(row(frame, IDC_MOTION_INTERVAL), "9");
        // OK applies the page: the threshold 80 goes to zone 0 and the interval becomes 9, while
        // the other shown fields round-trip unchanged.
        Click(GetDlgItem(frame, IDOK));
      },
  };
  IUnknown* objects[] = {filter.p()};
  EXPECT_EQ(RunFrameScript(m_parent.m_hWnd, steps,
                           [&] {
                             // A null caption is passed here; the page list is the filter's own.
                             return OleCreatePropertyFrame(m_parent.m_hWnd, 30, 30, nullptr, 1, objects, pages.cElems,
                                                           pages.pElems, 0, 0, nullptr);
                           }),
            S_OK);
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(g_script.nextStep, 1u);
  EXPECT_FALSE(g_script.leftOpen);

  MOTION_ZONE after[MOTION_ZONE_COUNT] = {};
  ASSERT_EQ(control->GetParam(MOTION_PARAM_ZONES, after), S_OK);
  EXPECT_EQ(after[0].nThreshold, 80);
  EXPECT_EQ(after[0].right, 352);
  EXPECT_EQ(after[0].crColor, 0x00FFFF80);
  // Zone 5 has no row, so applying the page writes it back cleared.
  EXPECT_EQ(after[5].bEnabled, 0) << "the sixth zone is switched off";
  int interval = 0;
  ASSERT_EQ(control->GetParam(MOTION_PARAM_INTERVAL, &interval), S_OK);
  EXPECT_EQ(interval, 9);
}

}  // namespace
