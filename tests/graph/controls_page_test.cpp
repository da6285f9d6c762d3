// The capture source's property page over a synthetic camera's controls: one slider,
// check box or list per control, each change reaching the device at once.
#include "frame_driver.h"
#include "graph_test_filters.h"
#include "stub_device.h"
#include "test_cameras.h"

#include <qlafx/common_controls.h>
#include <qlafx/cwnd.h>
#include <qlmedia/capture_source.h>
#include <qlmedia/pin_category.h>
#include <qlmedia/property_frame.h>
#include <qlmedia/property_pages.h>
#include <qlmedia/video_controls.h>
#include <qlmedia/video_types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using pagetest::CCountingSite;

// The synthetic camera's controls, in page order.
constexpr int kBrightness = 0;
// Indices in page order. Control i has window IDC_VIDEO_CONTROL + i, label IDC_VIDEO_CONTROL_LABEL
// + i and value text IDC_VIDEO_CONTROL_VALUE + i.
constexpr int kMirror = 1;
constexpr int kPowerLine = 2;

// SetUp opens the controls page over the bound camera. Tests then drive its windows with the
// helpers and read the device back through m_pControls.
class ControlsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pSource);
    ASSERT_EQ(m_pSource.QueryInterface(IID_IVideoDeviceControls, &m_pControls), S_OK);
    // A visible 600x500 popup dialog window serves as the parent in which the page creates its
    // window.
    ASSERT_TRUE(m_parent.CreateEx(0, WC_DIALOG, "Frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 500), nullptr, 0));
    ASSERT_EQ(CoCreateInstance(CLSID_VideoControlsPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                               reinterpret_cast<void**>(&m_pPage)),
              S_OK);
    ASSERT_EQ(m_pPage->SetPageSite(&m_site), S_OK);
    Open();
  }
  void TearDown() override {
    // Some tests close the page themselves, and m_bOpen records that so the page is not
    // deactivated twice.
    if (m_bOpen) Close();
    m_pPage->SetPageSite(nullptr);
  }

  // Gives the page the source and shows it.
  void Open() {
    IUnknown* object = m_pSource;
    ASSERT_EQ(m_pPage->SetObjects(1, &object), S_OK);
    const RECT rect{0, 0, 600, 500};
    ASSERT_EQ(m_pPage->Activate(m_parent.m_hWnd, &rect, TRUE), S_OK);
    ASSERT_EQ(m_pPage->Show(SW_SHOW), S_OK);
    m_bOpen = true;
  }

  void Close() {
    // Deactivate comes before SetObjects(0); the Apply test below shows that closing without Apply
    // puts the kept value back on the device.
    EXPECT_EQ(m_pPage->Deactivate(), S_OK);
    EXPECT_EQ(m_pPage->SetObjects(0, nullptr), S_OK);
    m_bOpen = false;
  }

  // The page's window is the only child of the parent.
  HWND Item(int id) const { return GetDlgItem(GetDlgItem(m_parent.m_hWnd, 0), id); }
  HWND Control(int i) const { return Item(IDC_VIDEO_CONTROL + i); }
  std::string Text(int id) const {
    // The buffer is zeroed, so a missing window reads as an empty string; text longer than 63
    // characters is cut.
    char text[64] = {};
    GetWindowText(Item(id), text, sizeof text);
    return text;
  }
  LONG Value(int i) {
    // Reads the device, not the page. -999 lies outside brightness's range, so a failed read is
    // plain to see.
    LONG value = -999;
    EXPECT_EQ(m_pControls->GetControl(m_pControls->Controls()[size_t(i)].id, &value), S_OK);
    return value;
  }

  // What a user does to each kind of control; the page hears it as the window tells.
  void MoveSlider(int i, int position) {
    // TBM_SETPOS alone sends no notification, so the test sends the page window the WM_HSCROLL a
    // trackbar gives its parent, with the position in the high word.
    SendMessage(Control(i), TBM_SETPOS, TRUE, position);
    SendMessage(GetDlgItem(m_parent.m_hWnd, 0), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position),
                reinterpret_cast<LPARAM>(Control(i)));
  }
  void Pick(int i, int item) {
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification is sent by hand, with the control
    // id in the low word.
    SendMessage(Control(i), CB_SETCURSEL, WPARAM(item), 0);
    SendMessage(GetDlgItem(m_parent.m_hWnd, 0), WM_COMMAND, MAKEWPARAM(IDC_VIDEO_CONTROL + i, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(Control(i)));
  }

  // Must stay declared before m_pSource: members initialise in declaration order, and
  // BindCamera(0) needs this camera list already set.
  CTestCameras m_cameras{"Desk Camera:formats=32x24,pace=fast,noise=0,background=404040"};
  CComPtr<IBaseFilter> m_pSource = BindCamera(0);
  CComPtr<IVideoDeviceControls> m_pControls;
  CWnd m_parent;
  CComPtr<IPropertyPage> m_pPage;
  CCountingSite m_site;
  bool m_bOpen = true;
};

// The slider runs from position 0 to 128 for values -64 to 64 (position = value + 64), so position
// 64 means value 0. The list shows the second of its three items, no fourth control exists, and
// opening leaves the page clean with nothing sent to the site.
TEST_F(ControlsPageTest, ShowsEachControlAsItsKind) {
  EXPECT_EQ(Text(IDC_VIDEO_CONTROL_LABEL + kBrightness), "Brightness");
  EXPECT_EQ(Text(IDC_VIDEO_CONTROL_LABEL + kMirror), "Horizontal Flip");
  EXPECT_EQ(Text(IDC_VIDEO_CONTROL_LABEL + kPowerLine), "Power Line Frequency");
  // Brightness -64 to 64 in steps of 1, at 0.
  EXPECT_EQ(SendMessage(Control(kBrightness), TBM_GETRANGEMIN, 0, 0), 0);
  EXPECT_EQ(SendMessage(Control(kBrightness), TBM_GETRANGEMAX, 0, 0), 128);
  EXPECT_EQ(SendMessage(Control(kBrightness), TBM_GETPOS, 0, 0), 64);
  EXPECT_EQ(Text(IDC_VIDEO_CONTROL_VALUE + kBrightness), "0");
  EXPECT_EQ(SendMessage(Control(kMirror), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(Control(kPowerLine), CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(Control(kPowerLine), CB_GETCURSEL, 0, 0), 1);
  char item[32] = {};
  SendMessage(Control(kPowerLine), CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, "60 Hz");
  EXPECT_EQ(Item(IDC_VIDEO_CONTROL + 3), nullptr);
  EXPECT_EQ(m_pPage->IsPageDirty(), S_FALSE);
  EXPECT_TRUE(m_site.m_changes.empty());
}

TEST_F(ControlsPageTest, EveryChangeReachesTheDeviceAtOnce) {
  // Position 100 gives 100 - 64 = 36. Each of the three changes reaches the device at once and
  // reports the page dirty to the site.
  MoveSlider(kBrightness, 100);
  EXPECT_EQ(Value(kBrightness), 36);
  EXPECT_EQ(Text(IDC_VIDEO_CONTROL_VALUE + kBrightness), "36");
  pagetest::Click(Control(kMirror));
  EXPECT_EQ(Value(kMirror), 1);
  Pick(kPowerLine, 2);
  EXPECT_EQ(Value(kPowerLine), 2);
  EXPECT_EQ(m_site.m_changes, (std::vector<DWORD>{PROPPAGESTATUS_DIRTY, PROPPAGESTATUS_DIRTY, PROPPAGESTATUS_DIRTY}));
  EXPECT_EQ(m_pPage->IsPageDirty(), S_OK);
}

// Brightness is reset to 0 through the device before each opening, so the page keeps 0 as its
// start. Slider 100 gives 36, and Apply keeps 36 and cleans the page. Slider 10 after Apply gives
// 10 - 64 = -54, and closing returns to 36.
TEST_F(ControlsPageTest, ClosingWithoutApplyPutsBackWhatWasKept) {
  struct Case {
    const char* name;
    bool bApply;
    bool bChangeAfterApply;
    LONG brightness;  // after the page closed
  };
  const Case cases[] = {
      {"no Apply: back to the start", false, false, 0},
      {"Apply keeps", true, false, 36},
      {"a change after Apply goes back to the applied value", true, true, 36},
  };
  for (const Case& c : cases) {
    if (m_bOpen) Close();
    ASSERT_EQ(m_pControls->SetControl(m_pControls->Controls()[kBrightness].id, 0), S_OK);
    Open();
    MoveSlider(kBrightness, 100);
    if (c.bApply) {
      ASSERT_EQ(m_pPage->Apply(), S_OK);
    }
    EXPECT_EQ(m_pPage->IsPageDirty(), c.bApply ? S_FALSE : S_OK) << c.name;
    if (c.bChangeAfterApply) MoveSlider(kBrightness, 10);
    EXPECT_EQ(Value(kBrightness), c.bChangeAfterApply ? -54 : 36) << c.name;
    Close();
    EXPECT_EQ(Value(kBrightness), c.brightness) << c.name;
  }
}

TEST_F(ControlsPageTest, ChangesShowInTheRunningPicture) {
  CComPtr<IGraphBuilder> pGraph = MakeGraph();
  CComPtr<CRecordingSink> pSink(CRecordingSink::Create({MEDIASUBTYPE_RGB24}));
  ASSERT_EQ(pGraph->AddFilter(m_pSource, u"Capture Source"), S_OK);
  ASSERT_EQ(pGraph->AddFilter(pSink, u"Sink"), S_OK);
  ASSERT_EQ(pGraph->Connect(PinOf(m_pSource, PINDIR_OUTPUT), pSink->Input()), S_OK);
  CComPtr<IMediaControl> pControl;
  ASSERT_EQ(pGraph.QueryInterface(IID_IMediaControl, &pControl), S_OK);
  ASSERT_EQ(pControl->Run(), S_OK);
  // Position 96 means brightness 32, so the 0x40 background should read 0x60.
  MoveSlider(kBrightness, 64 + 32);
  // The corner of the picture shows the background, 32 brighter once the change is in.
  bool bBrighter = false;
  for (int i = 0; i < 500 && !bBrighter; ++i) {
    // Byte 0 of a bottom-up RGB24 DIB is the blue byte of the bottom-left pixel, which is
    // background with noise 0. The loop polls up to 500 times at 10 ms, about five seconds.
    const std::vector<BYTE> frame = pSink->LastFrame();
    bBrighter = !frame.empty() && frame[0] == 0x60;
    if (!bBrighter) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(bBrighter);
  ASSERT_EQ(pControl->Stop(), S_OK);
}

TEST_F(ControlsPageTest, ShownThroughThePropertyFrame) {
  // Closes the fixture's page; m_bOpen is then false, so TearDown does not close it again.
  Close();
  CComPtr<ISpecifyPropertyPages> pSpecify;
  ASSERT_EQ(m_pSource.QueryInterface(IID_ISpecifyPropertyPages, &pSpecify), S_OK);
  CAUUID pages{};
  // GetPages fills pElems with memory that is freed with CoTaskMemFree once the frame has closed.
  ASSERT_EQ(pSpecify->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_TRUE(IsEqualGUID(pages.pElems[0], CLSID_VideoControlsPage));

  IUnknown* objects[] = {m_pSource};
  const std::vector<pagetest::Step> steps = {
      [&](HWND frame) {
        HWND page = GetDlgItem(frame, 0);
        ASSERT_NE(page, nullptr);
        pagetest::Click(GetDlgItem(page, IDC_VIDEO_CONTROL + kMirror));
        EXPECT_EQ(Value(kMirror), 1) << "applied while the frame is open";
        pagetest::Click(GetDlgItem(frame, IDOK));
      },
  };
  const HRESULT hr = pagetest::RunFrameScript(m_parent.m_hWnd, steps, [&] {
    // Frame at 30,30 in the parent, with no caption, one object, the source's pages and locale 0.
    return OleCreatePropertyFrame(m_parent.m_hWnd, 30, 30, nullptr, 1, objects, pages.cElems, pages.pElems, 0, 0,
                                  nullptr);
  });
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(hr, S_OK);
  // Every step ran, and the frame did not stay open.
  EXPECT_EQ(pagetest::g_script.nextStep, steps.size());
  EXPECT_FALSE(pagetest::g_script.leftOpen);
  EXPECT_EQ(Value(kMirror), 1) << "OK keeps the change";
}

// A device with no controls offers no page.
TEST(ControlsPage, NoControlsNoPage) {
  CComPtr<IBaseFilter> pSource;
  // The stub is made with no arguments; the source must expose neither the page list nor the
  // controls interface.
  ASSERT_EQ(CreateCaptureSource(std::make_shared<CStubDevice>(), IID_IBaseFilter, reinterpret_cast<void**>(&pSource)),
            S_OK);
  CComPtr<ISpecifyPropertyPages> pSpecify;
  EXPECT_EQ(pSource.QueryInterface(IID_ISpecifyPropertyPages, &pSpecify), E_NOINTERFACE);
  CComPtr<IVideoDeviceControls> pControls;
  EXPECT_EQ(pSource.QueryInterface(IID_IVideoDeviceControls, &pControls), E_NOINTERFACE);
}

}  // namespace
