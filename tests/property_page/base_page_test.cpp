// The property-page base driven through IPropertyPage, as a frame drives it.
#include "frame_driver.h"
#include "test_pages.h"

#include <qlafx/cwnd.h>
#include <qlafx/message_loop.h>
#include <qlcom/com.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pagetest;

// Exercises the property-page base class through IPropertyPage: a page is made with
// CoCreateInstance, and the CTestPage behind it is taken from g_pages, where it is the only entry.
// Tests follow a frame's order of calls (SetPageSite, SetObjects, Activate, Show, Apply,
// Deactivate, then SetObjects(0) and SetPageSite(nullptr)) and check the HRESULT of each call,
// including calls made out of that order. The fixture holds its own reference on a CSettings
// object and a counting site. After the page, the parent window and the settings are released,
// TearDown checks that no object is still alive and that the site holds no references.
class BasePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestPages();
    // A plain popup of the dialog class, used as the window the page's window becomes a child of.
    ASSERT_TRUE(m_parent.CreateEx(0, WC_DIALOG, "Parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    ASSERT_EQ(CoCreateInstance(CLSID_FirstPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                               reinterpret_cast<void**>(&m_page)),
              S_OK);
    // Exactly one page must exist, so back() is the page just created.
    ASSERT_EQ(g_pages.size(), 1u);
    m_test = g_pages.back();
    // The fixture's own reference keeps the settings alive across every SetObjects call; TearDown
    // releases it after the page.
    m_settings->NonDelegatingAddRef();
  }
  void TearDown() override {
    // The page goes first, so the live-object count checked below covers everything the page held.
    m_page.Release();
    m_parent.DestroyWindow();
    m_settings->NonDelegatingRelease();
    EXPECT_EQ(g_liveObjects.load(), 0) << "an object was leaked";
    EXPECT_EQ(m_site.m_refs, 0u) << "a page kept its site";
  }

  // Connects the page to the settings object with the site in place.
  void Connect() {
    ASSERT_EQ(m_page->SetPageSite(&m_site), S_OK);
    // The page receives the settings' owning IUnknown, as a frame would pass it.
    IUnknown* object = m_settings->GetOwner();
    ASSERT_EQ(m_page->SetObjects(1, &object), S_OK);
  }
  void Disconnect() {
    EXPECT_EQ(m_page->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(m_page->SetPageSite(nullptr), S_OK);
  }

  CWnd m_parent;
  CComPtr<IPropertyPage> m_page;
  CTestPage* m_test = nullptr;
  CSettings* m_settings = new CSettings;
  CCountingSite m_site;
};

// Each step relies on the state the steps before it left: a second site is refused only because
// the first is still set. The counts of three follow from the steps. OnConnect runs for the
// refused object, for the first object and for the same object again. OnDisconnect runs after the
// refusal, when the first object is let go, and for no objects. The null and two-object calls are
// rejected before OnConnect.
TEST_F(BasePageTest, SiteAndObjectsFollowTheirRules) {
  CPlain* plain = new CPlain;
  // A CPlain supplies an object that OnConnect refuses with E_NOINTERFACE; this reference keeps it
  // alive until the end of the test.
  plain->NonDelegatingAddRef();
  IUnknown* settings = m_settings->GetOwner();
  IUnknown* nothing = nullptr;
  IUnknown* noSettings = plain->GetOwner();
  IUnknown* two[] = {settings, settings};
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT want;
  } steps[] = {
      {"letting go of a site it never had", [&] { return m_page->SetPageSite(nullptr); }, E_UNEXPECTED},
      {"a site", [&] { return m_page->SetPageSite(&m_site); }, S_OK},
      {"a second site", [&] { return m_page->SetPageSite(&m_site); }, E_UNEXPECTED},
      {"no object array", [&] { return m_page->SetObjects(1, nullptr); }, E_POINTER},
      {"a null object", [&] { return m_page->SetObjects(1, &nothing); }, E_POINTER},
      {"two objects", [&] { return m_page->SetObjects(2, two); }, E_INVALIDARG},
      {"an object OnConnect refuses", [&] { return m_page->SetObjects(1, &noSettings); }, E_NOINTERFACE},
      {"OnDisconnect's answer after a refused object", [&] { return m_page->SetObjects(0, nullptr); }, E_UNEXPECTED},
      {"an object", [&] { return m_page->SetObjects(1, &settings); }, S_OK},
      {"the object again: the first is let go", [&] { return m_page->SetObjects(1, &settings); }, S_OK},
      {"no objects", [&] { return m_page->SetObjects(0, nullptr); }, S_OK},
      {"letting go of the site", [&] { return m_page->SetPageSite(nullptr); }, S_OK},
  };
  for (const auto& step : steps) EXPECT_EQ(step.call(), step.want) << step.what;
  EXPECT_EQ(m_test->m_connects, 3);
  EXPECT_EQ(m_test->m_disconnects, 3);
  // After the last step the page holds no settings pointer.
  EXPECT_EQ(m_test->m_pSettings.p(), nullptr);
  plain->NonDelegatingRelease();
}

TEST_F(BasePageTest, ActivationMakesAHiddenChildAtTheGivenPlace) {
  Connect();
  // Set before Activate, so the checked box shows that the page reads the value at activation.
  m_settings->m_values[0] = 1;
  const RECT rect{12, 34, 300, 200};
  // Activate makes the page's window a hidden child of the parent, at the rectangle's top-left
  // corner.
  ASSERT_EQ(m_page->Activate(m_parent.m_hWnd, &rect, TRUE), S_OK);
  HWND window = m_test->Window();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_TRUE(m_test->m_bWindowAtActivate) << "OnActivate comes once the window exists";
  EXPECT_EQ(GetParent(window), m_parent.m_hWnd);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(SendMessage(GetDlgItem(window, IDC_FLAG), BM_GETCHECK, 0, 0), BST_CHECKED);

  // Placed at the rectangle's corner, in the template's size.
  RECT placed;
  GetWindowRect(window, &placed);
  POINT corner{placed.left, placed.top};
  ScreenToClient(m_parent.m_hWnd, &corner);
  EXPECT_EQ(corner.x, 12);
  EXPECT_EQ(corner.y, 34);
  PROPPAGEINFO info{};
  ASSERT_EQ(m_page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::string(info.pszTitle), "First");
  // The title comes in task memory that the caller must free.
  CoTaskMemFree(info.pszTitle);
  // The size comes from the template's 120 by 40 dialog units, not from the rectangle: cx = 120 *
  // units.cx / 4 and cy = 40 * units.cy / 8; with base units of 8 by 16 that is 240 by 80.
  const SIZE units = GetDialogBaseUnits(*FindDialogTemplate(IDD_FIRST_PAGE));
  EXPECT_EQ(info.size.cx, MulDiv(120, units.cx, 4));
  EXPECT_EQ(info.size.cy, MulDiv(40, units.cy, 8));
  EXPECT_EQ(placed.right - placed.left, info.size.cx);
  EXPECT_EQ(placed.bottom - placed.top, info.size.cy);

  // While the window exists a second Activate is refused; of the show commands tried, only SW_SHOW
  // and SW_HIDE are accepted.
  EXPECT_EQ(m_page->Activate(m_parent.m_hWnd, &rect, TRUE), E_UNEXPECTED);
  EXPECT_EQ(m_page->Show(SW_SHOW), S_OK);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(m_page->Show(SW_HIDE), S_OK);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(m_page->Show(SW_MINIMIZE), E_INVALIDARG);

  EXPECT_EQ(m_page->Deactivate(), S_OK);
  EXPECT_TRUE(m_test->m_bWindowAtDeactivate) << "OnDeactivate comes before the window goes";
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(m_test->Window(), nullptr);
  // Once the window is gone, Deactivate and Show return E_UNEXPECTED; null pointers give
  // E_POINTER.
  EXPECT_EQ(m_page->Deactivate(), E_UNEXPECTED);
  EXPECT_EQ(m_page->Show(SW_SHOW), E_UNEXPECTED);
  EXPECT_EQ(m_page->Activate(m_parent.m_hWnd, nullptr, TRUE), E_POINTER);
  EXPECT_EQ(m_page->GetPageInfo(nullptr), E_POINTER);
  Disconnect();
}

TEST_F(BasePageTest, MessagesReachThePageAndDirtyPagesApply) {
  Connect();
  const RECT rect{0, 0, 300, 200};
  ASSERT_EQ(m_page->Activate(m_parent.m_hWnd, &rect, TRUE), S_OK);
  EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);

  // The click reaches the page's command handler, and the page tells its site PROPPAGESTATUS_DIRTY
  // exactly once.
  SendMessage(GetDlgItem(m_test->Window(), IDC_FLAG), BM_CLICK, 0, 0);
  EXPECT_EQ(m_test->m_commands, std::vector<int>{IDC_FLAG});
  EXPECT_EQ(m_site.m_changes, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
  EXPECT_EQ(m_page->IsPageDirty(), S_OK);

  // A failed apply leaves the page dirty and the object as it was.
  m_test->m_hrApply = E_FAIL;
  // The E_FAIL set in m_hrApply is passed back unchanged; m_sets staying 0 shows nothing was
  // written.
  EXPECT_EQ(m_page->Apply(), E_FAIL);
  EXPECT_EQ(m_page->IsPageDirty(), S_OK);
  EXPECT_EQ(m_settings->m_sets, 0);

  m_test->m_hrApply = S_OK;
  EXPECT_EQ(m_page->Apply(), S_OK);
  EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(m_settings->m_values[0], 1);

  // A new object starts clean.
  SendMessage(GetDlgItem(m_test->Window(), IDC_FLAG), BM_CLICK, 0, 0);
  // The second click makes the page dirty again; handing it a new object resets it to clean.
  IUnknown* object = m_settings->GetOwner();
  ASSERT_EQ(m_page->SetObjects(1, &object), S_OK);
  EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(m_page->Deactivate(), S_OK);
  Disconnect();
}

// Destroying the parent also destroys the page's window. The page notices, reports no window and
// refuses Show, but Deactivate still succeeds.
TEST_F(BasePageTest, WindowGoneWithItsParentIsNoLongerUsed) {
  Connect();
  const RECT rect{0, 0, 300, 200};
  ASSERT_EQ(m_page->Activate(m_parent.m_hWnd, &rect, TRUE), S_OK);
  m_parent.DestroyWindow();
  EXPECT_EQ(m_test->Window(), nullptr);
  EXPECT_EQ(m_page->Show(SW_SHOW), E_UNEXPECTED);
  EXPECT_EQ(m_page->Deactivate(), S_OK);
  Disconnect();
}

}  // namespace
