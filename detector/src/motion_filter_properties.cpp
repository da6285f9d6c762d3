/*
 * Builds the page's dialog in memory once, then moves zone settings between the dialog's boxes and
 * the filter through IMotionControl. OnConnect takes the filter's interface. OnActivate uses it to
 * fill rows 1 to 5 and the interval box from zones 0 to 4. OnApplyChanges uses it to read the
 * boxes back into a whole new zone table and interval. Any command other than Snapshot marks the
 * page dirty, and every box is read by ReadNumber, where bad text becomes 0.
 */
#include "dravent/motion_filter_properties.h"

#include "dravent/motion_page_resource.h"

#include <qlafx/common_controls.h>
#include <qlafx/dialog_template.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

namespace {

// Dialog 101: five rows under the column headings, then the interval and Snapshot.
void RegisterPageDialog() {
  // call_once keeps the template from being registered twice when several pages are made, even on
  // different threads.
  static std::once_flag once;
  std::call_once(once, [] {
    DialogTemplate t;
    t.style = WS_CHILD | DS_SETFONT;
    t.cx = 230;
    t.cy = 112;
    t.fontFace = "Arial";
    t.pointSize = 9;
    const char* headings[] = {"X", "Y", " W", " H", "R", "G", "B", "M", "T"};
    // Columns start at 52 dialog units and step 19: the ninth, T, sits at 204 and ends at 221,
    // inside the 230-unit width.
    const auto column = [](int i) { return static_cast<short>(52 + 19 * i); };
    for (int i = 0; i < 9; ++i) {
      t.items.push_back(DialogItemTemplate{WC_STATIC, headings[i], 0xFFFF, column(i), 7, 17, 8, SS_CENTER});
    }
    for (int row = 0; row < MOTION_PAGE_ROW_COUNT; ++row) {
      const MOTION_PAGE_ROW& r = MOTION_PAGE_ROWS[row];
      // Rows step 15 units from 18, so row 5 lies at 78 and the interval line at 97 clears it.
      const auto y = static_cast<short>(18 + 15 * row);
      const std::string name = "Region " + std::to_string(row + 1);
      t.items.push_back(DialogItemTemplate{WC_BUTTON, name, static_cast<UINT>(r.nCheck), 7, static_cast<short>(y + 1),
                                           42, 10, BS_AUTOCHECKBOX | WS_TABSTOP});
      const int boxes[] = {r.nX, r.nY, r.nW, r.nH, r.nR, r.nG, r.nB, r.nM, r.nT};
      for (int i = 0; i < 9; ++i) {
        t.items.push_back(DialogItemTemplate{WC_EDIT, "", static_cast<UINT>(boxes[i]), column(i), y, 17, 12,
                                             ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP});
      }
    }
    t.items.push_back(DialogItemTemplate{WC_STATIC, "Frames interval for comparasion", 0xFFFF, 7, 97, 115, 8, SS_LEFT});
    t.items.push_back(
        DialogItemTemplate{WC_EDIT, "", IDC_MOTION_INTERVAL, 124, 95, 30, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP});
    t.items.push_back(
        DialogItemTemplate{WC_BUTTON, "Snapshot", IDC_MOTION_SNAPSHOT, 173, 94, 50, 14, BS_PUSHBUTTON | WS_TABSTOP});
    RegisterDialogTemplate(IDD_MOTION_PROPERTIES, std::move(t));
  });
}

// Differences and sums of the boxes wrap around as 32-bit values: entries are not
// checked, and no value may overflow.
LONG Wrap(ULONG value) { return static_cast<LONG>(value); }

}  // namespace

CComUnknown* CMotionFilterProperties::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  CComUnknown* pPage = new (std::nothrow) CMotionFilterProperties(pUnk);
  // On success *phr is left as the caller set it.
  if (!pPage && phr) *phr = E_OUTOFMEMORY;
  return pPage;
}

CMotionFilterProperties::CMotionFilterProperties(LPUNKNOWN pUnk)
    : CBasePropertyPage(pUnk, IDD_MOTION_PROPERTIES, IDS_MOTION_PROPERTIES_TITLE) {
  RegisterPageDialog();
}

HRESULT CMotionFilterProperties::OnConnect(IUnknown* pUnknown) {
  // On failure m_pMotion stays empty, so activating and applying do nothing.
  if (FAILED(pUnknown->QueryInterface(IID_IMotionControl, reinterpret_cast<void**>(&m_pMotion)))) {
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT CMotionFilterProperties::OnDisconnect() {
  // Disconnecting a page that holds no interface reports E_UNEXPECTED.
  if (!m_pMotion) return E_UNEXPECTED;
  m_pMotion.Release();
  return S_OK;
}

HRESULT CMotionFilterProperties::OnActivate() {
  if (!m_pMotion) return S_OK;
  // Zeroed first, so a failing GetParam shows every box as 0.
  MOTION_ZONE zones[MOTION_ZONE_COUNT] = {};
  m_pMotion->GetParam(MOTION_PARAM_ZONES, zones);
  for (int row = 0; row < MOTION_PAGE_ROW_COUNT; ++row) {
    const MOTION_PAGE_ROW& r = MOTION_PAGE_ROWS[row];
    // The check box is ticked only when bEnabled is exactly 1.
    const MOTION_ZONE& zone = zones[row];
    ::SendMessage(::GetDlgItem(m_hwnd, r.nCheck), BM_SETCHECK, zone.bEnabled == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    ShowNumber(r.nX, zone.left);
    ShowNumber(r.nY, zone.top);
    // Width and height are differences taken in unsigned arithmetic, so they wrap instead of
    // overflowing: left 10 and right 5 show -5.
    ShowNumber(r.nW, Wrap(static_cast<ULONG>(zone.right) - static_cast<ULONG>(zone.left)));
    ShowNumber(r.nH, Wrap(static_cast<ULONG>(zone.bottom) - static_cast<ULONG>(zone.top)));
    ShowNumber(r.nR, GetRValue(static_cast<COLORREF>(zone.crColor)));
    ShowNumber(r.nG, GetGValue(static_cast<COLORREF>(zone.crColor)));
    ShowNumber(r.nB, GetBValue(static_cast<COLORREF>(zone.crColor)));
    ShowNumber(r.nM, zone.nMode);
    ShowNumber(r.nT, zone.nThreshold);
  }
  int nInterval = 0;
  m_pMotion->GetParam(MOTION_PARAM_INTERVAL, &nInterval);
  ShowNumber(IDC_MOTION_INTERVAL, nInterval);
  return S_OK;
}

HRESULT CMotionFilterProperties::OnDeactivate() { return S_OK; }

HRESULT CMotionFilterProperties::OnApplyChanges() {
  m_bDirty = FALSE;
  // The table starts zeroed and only rows 0 to 4 are filled, so the sixth zone goes back disabled
  // with every field 0; m_bDirty is cleared even when nothing is sent.
  MOTION_ZONE zones[MOTION_ZONE_COUNT] = {};
  // Without its window the page has no entries: applying them would clear every zone.
  if (!m_pMotion || !m_hwnd) return S_OK;
  for (int row = 0; row < MOTION_PAGE_ROW_COUNT; ++row) {
    const MOTION_PAGE_ROW& r = MOTION_PAGE_ROWS[row];
    MOTION_ZONE& zone = zones[row];
    zone.bEnabled = ::SendMessage(::GetDlgItem(m_hwnd, r.nCheck), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    const UINT x = ReadNumber(r.nX);
    const UINT y = ReadNumber(r.nY);
    zone.left = Wrap(x);
    zone.top = Wrap(y);
    // Right and bottom are origin plus size, wrapping on overflow: X 10 and W 20 give right 30.
    zone.right = Wrap(x + ReadNumber(r.nW));
    zone.bottom = Wrap(y + ReadNumber(r.nH));
    // Each channel keeps only its low byte, so R 300 stores 44; red sits lowest, as in a COLORREF.
    zone.crColor = Wrap((ReadNumber(r.nB) & 0xFF) << 16 | (ReadNumber(r.nG) & 0xFF) << 8 | (ReadNumber(r.nR) & 0xFF));
    zone.nMode = Wrap(ReadNumber(r.nM));
    zone.nThreshold = Wrap(ReadNumber(r.nT));
  }
  m_pMotion->SetParam(MOTION_PARAM_ZONES, zones);
  // The interval travels as the pointer value itself, as the filter's SetParam expects; a blank or
  // bad box sends 0.
  m_pMotion->SetParam(MOTION_PARAM_INTERVAL,
                      reinterpret_cast<void*>(static_cast<UINT_PTR>(ReadNumber(IDC_MOTION_INTERVAL))));
  return S_OK;
}

INT_PTR CMotionFilterProperties::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_COMMAND) {
    if (LOWORD(wParam) == IDC_MOTION_SNAPSHOT) {
      if (m_pMotion) m_pMotion->SetParam(MOTION_PARAM_SNAPSHOT, nullptr);
      return TRUE;
    }
    // Every other command, edit changes and check-box clicks alike, marks the page dirty so that
    // the site enables Apply.
    m_bDirty = TRUE;
    if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
    return TRUE;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

void CMotionFilterProperties::ShowNumber(int nId, LONG nValue) {
  char text[16];
  // Sixteen bytes hold any 32-bit value with its sign and the terminating NUL.
  std::snprintf(text, sizeof text, "%d", static_cast<int>(nValue));
  ::SetWindowText(::GetDlgItem(m_hwnd, nId), text);
}

UINT CMotionFilterProperties::ReadNumber(int nId) const {
  HWND box = ::GetDlgItem(m_hwnd, nId);
  // One byte more than the length, for the NUL that GetWindowText writes.
  std::string text(static_cast<size_t>(::GetWindowTextLength(box)) + 1, '\0');
  ::GetWindowText(box, text.data(), static_cast<int>(text.size()));
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  // Only spaces are skipped: a sign, a blank box or any other leading character gives 0.
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  unsigned long long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
    // Checked after every digit, so the 64-bit value never overflows: "4294967296" gives 0.
    if (value > UINT_MAX) return 0;
  }
  while (*p == ' ') ++p;
  // Anything but spaces after the digits, as in "12a", also gives 0.
  return *p == '\0' ? static_cast<UINT>(value) : 0;
}
