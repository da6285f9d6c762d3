// The modal property frame, driven from a timer of its owner while its loop runs.
#include "frame_driver.h"
#include "test_pages.h"

#include <qlafx/cwnd.h>
#include <qlafx/window_testing.h>
#include <qlmedia/property_frame.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace pagetest;

// Runs OleCreatePropertyFrame with real test pages and makes its checks and clicks from timer
// steps that fire inside the frame's modal loop. Small helpers find tab and Apply buttons by the
// frame's ids, and pages by their place in g_pages. Run opens each frame on the fixture's
// CSettings object or on a given object. After the frame returns, Run checks that the steps closed
// it, that no page is still alive, and that every finished page gave up its site and its object.
// SetUp clears g_finished so those records come only from the current run.
HWND Tab(HWND frame, int i) { return GetDlgItem(frame, IDC_PROPERTY_FRAME_FIRST_TAB + i); }
HWND Apply(HWND frame) { return GetDlgItem(frame, IDC_PROPERTY_FRAME_APPLY); }
// The tab buttons show the chosen page through their pushed state.
bool Pressed(HWND button) { return (SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }
// Returns null past the end, so a step never indexes beyond the pages that exist.
CTestPage* Page(size_t i) { return i < g_pages.size() ? g_pages[i] : nullptr; }

class PropertyFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestPages();
    g_finished.clear();
    // The frame is placed relative to this owner at (100, 80).
    ASSERT_TRUE(m_owner.CreateEx(0, WC_DIALOG, "Owner", WS_POPUP | WS_VISIBLE, CRect(100, 80, 500, 400), nullptr, 0));
    m_settings->NonDelegatingAddRef();
  }
  void TearDown() override {
    m_owner.DestroyWindow();
    m_settings->NonDelegatingRelease();
    EXPECT_EQ(g_liveObjects.load(), 0) << "an object was leaked";
  }

  // Pages are given as CLSIDs in tab order; the lambda captures them by reference and runs inside
  // RunFrameScript while they are still alive.
  HRESULT Run(std::vector<CLSID> pages, std::vector<Step> steps, IUnknown* object = nullptr) {
    IUnknown* objects[] = {object ? object : m_settings->GetOwner()};
    const HRESULT hr = RunFrameScript(m_owner.m_hWnd, std::move(steps), [&] {
      // Asks for the frame at (30, 30) in the owner; the caption "Camera" appears as "Camera
      // Properties".
      return OleCreatePropertyFrame(m_owner.m_hWnd, 30, 30, "Camera", 1, objects, static_cast<ULONG>(pages.size()),
                                    pages.data(), 0, 0, nullptr);
    });
    // leftOpen is set only when the driver had to cancel the frame after the steps ran out.
    EXPECT_FALSE(g_script.leftOpen) << "the steps did not close the frame";
    EXPECT_TRUE(g_pages.empty()) << "the frame kept a page";
    for (const PageRecord& page : g_finished) {
      EXPECT_FALSE(page.siteAtEnd) << "page " << page.which << " kept its site";
      EXPECT_FALSE(page.objectAtEnd) << "page " << page.which << " kept its object";
    }
    return hr;
  }

  CWnd m_owner;
  CSettings* m_settings = new CSettings;
};

// Each step runs on a later timer tick inside the frame's loop, after the one before it has
// returned.
TEST_F(PropertyFrameTest, ShowsOnePageATimeAndAppliesDirtyPages) {
  m_settings->m_values[0] = 1;
  const std::vector<Step> steps = {
      [&](HWND frame) {
        // Over the owner at (30, 30) of its client area, the owner disabled.
        RECT placed;
        GetWindowRect(frame, &placed);
        // Owner at (100, 80) plus the requested (30, 30) gives (130, 110).
        EXPECT_EQ(placed.left, 130);
        EXPECT_EQ(placed.top, 110);
        EXPECT_FALSE(m_owner.IsWindowEnabled());
        char title[64] = {};
        GetWindowText(frame, title, sizeof title);
        EXPECT_STREQ(title, "Camera Properties");

        ASSERT_EQ(g_pages.size(), 2u);
        EXPECT_EQ(Page(0)->m_activates, 1);
        // Only the first page is activated when the frame opens.
        EXPECT_EQ(Page(1)->m_activates, 0) << "a page's window is made when its tab is chosen";
        EXPECT_TRUE(IsWindowVisible(Page(0)->Window()));
        EXPECT_EQ(GetParent(Page(0)->Window()), frame);
        EXPECT_TRUE(Pressed(Tab(frame, 0)));
        EXPECT_FALSE(Pressed(Tab(frame, 1)));
        EXPECT_FALSE(IsWindowEnabled(Apply(frame)));
        char tab[64] = {};
        GetWindowText(Tab(frame, 1), tab, sizeof tab);
        EXPECT_STREQ(tab, "Second page");

        // Ticking the flag makes page 0 dirty, which enables Apply.
        Click(GetDlgItem(Page(0)->Window(), IDC_FLAG));
        EXPECT_TRUE(IsWindowEnabled(Apply(frame))) << "a dirty page makes Apply available";
      },
      [&](HWND frame) {
        Click(Apply(frame));
        // The value was 1 before; the click turned the flag off and Apply wrote 0.
        EXPECT_EQ(m_settings->m_values[0], 0);
        EXPECT_EQ(Page(0)->m_applies, 1);
        EXPECT_FALSE(IsWindowEnabled(Apply(frame)));
      },
      [&](HWND frame) {
        Click(Tab(frame, 1));
        // Switching tabs hides the page behind without destroying it.
        EXPECT_FALSE(IsWindowVisible(Page(0)->Window())) << "the page behind stays, hidden";
        EXPECT_TRUE(IsWindowVisible(Page(1)->Window()));
        EXPECT_TRUE(Pressed(Tab(frame, 1)));
        EXPECT_FALSE(Pressed(Tab(frame, 0)));
        Click(GetDlgItem(Page(1)->Window(), IDC_FLAG));
        Click(Tab(frame, 0));
        EXPECT_TRUE(IsWindowVisible(Page(0)->Window()));
        EXPECT_FALSE(IsWindowVisible(Page(1)->Window()));
        // Going back to page 0 does not activate page 1 again; its single activation came when its
        // tab was first chosen.
        EXPECT_EQ(Page(1)->m_activates, 1) << "each page is activated once";
        EXPECT_TRUE(IsWindowEnabled(Apply(frame))) << "the hidden page is still dirty";
      },
      [&](HWND frame) { Click(GetDlgItem(frame, IDOK)); },
  };
  EXPECT_EQ(Run({CLSID_FirstPage, CLSID_SecondPage}, steps), S_OK);
  EXPECT_EQ(g_script.nextStep, steps.size());
  EXPECT_EQ(m_settings->m_values[0], 0);
  // Two sets in total: the explicit Apply of page 0, and OK applying the dirty page 1.
  EXPECT_EQ(m_settings->m_values[1], 1) << "OK applied the dirty page";
  EXPECT_EQ(m_settings->m_sets, 2) << "OK left the clean page alone";
  // Closing the frame enables the owner again.
  EXPECT_TRUE(m_owner.IsWindowEnabled());
  ASSERT_EQ(g_finished.size(), 2u);
  for (const PageRecord& page : g_finished) {
    // At close each page is deactivated exactly once and still has its window at that moment.
    EXPECT_EQ(page.deactivates, 1);
    EXPECT_TRUE(page.windowAtDeactivate) << "page " << page.which << " lost its window before Deactivate";
  }
}

// Cancel and Escape close without applying; Enter closes like OK and applies the dirty page.
TEST_F(PropertyFrameTest, CancelAndEscapeApplyNothingEnterAppliesAsOK) {
  const struct {
    const char* what;
    Step close;
    int applied;
  } cases[] = {
      {"Cancel", [](HWND frame) { Click(GetDlgItem(frame, IDCANCEL)); }, 0},
      {"Escape in the page", [](HWND) { SimulateKey(VK_ESCAPE, 0x1B); }, 0},
      {"Enter in the page", [](HWND) { SimulateKey(VK_RETURN, '\r'); }, 1},
  };
  for (const auto& c : cases) {
    // Ticks the flag from 0 to 1 and focuses it, so the simulated key goes to the page.
    const Step dirty = [](HWND) {
      HWND flag = GetDlgItem(Page(0)->Window(), IDC_FLAG);
      Click(flag);
      SetFocus(flag);
    };
    // Reset for each case, so a value of 1 can only come from this run's apply.
    m_settings->m_values[0] = 0;
    EXPECT_EQ(Run({CLSID_FirstPage}, {dirty, c.close}), S_OK) << c.what;
    EXPECT_EQ(g_script.nextStep, 2u) << c.what;
    EXPECT_EQ(m_settings->m_values[0], c.applied) << c.what;
  }
}

// The frame leaves out pages it cannot create or that refuse the object; when none remain, no
// frame appears (no step runs) and an error is returned.
TEST_F(PropertyFrameTest, PagesThatCannotBeShownAreLeftOut) {
  CPlain* plain = new CPlain;
  plain->NonDelegatingAddRef();
  const struct {
    const char* what;
    std::vector<CLSID> pages;
    IUnknown* object;
    HRESULT want;
    size_t steps;
  } cases[] = {
      {"an unknown page beside a good one", {CLSID_NoSuchPage, CLSID_FirstPage}, nullptr, S_OK, 1},
      {"only unknown pages", {CLSID_NoSuchPage}, nullptr, REGDB_E_CLASSNOTREG, 0},
      {"pages that refuse the object", {CLSID_FirstPage, CLSID_SecondPage}, plain->GetOwner(), E_NOINTERFACE, 0},
      {"no pages", {}, nullptr, E_INVALIDARG, 0},
  };
  for (const auto& c : cases) {
    const Step oneTab = [](HWND frame) {
      EXPECT_NE(Tab(frame, 0), nullptr);
      EXPECT_EQ(Tab(frame, 1), nullptr) << "one tab for the one page";
      Click(GetDlgItem(frame, IDCANCEL));
    };
    EXPECT_EQ(Run(c.pages, {oneTab}, c.object), c.want) << c.what;
    EXPECT_EQ(g_script.nextStep, c.steps) << c.what;
  }
  plain->NonDelegatingRelease();
  // A count of one with a null object array, or with a null page array, is rejected with
  // E_POINTER.
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, nullptr, 1, nullptr, 0, nullptr, 0, 0, nullptr), E_POINTER);
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, nullptr, 0, nullptr, 1, nullptr, 0, 0, nullptr), E_POINTER);
}

}  // namespace
