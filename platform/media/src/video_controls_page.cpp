/*
 * A property page that builds one row of widgets per device control when activated and sends each
 * user change straight to the device. OnConnect records every control's current value in m_kept.
 * Apply replaces those with fresh readings, and disconnecting after unapplied changes writes
 * m_kept back, so the device ends as last applied. Rows are laid out in dialog units and converted
 * to pixels. Child window identifiers are control indices added to fixed bases, which is how
 * messages are traced back to controls.
 */
#include <qlmedia/video_controls.h>

#include <qlafx/common_controls.h>
#include <qlafx/dialog_template.h>
#include <qlafx/gdi.h>
#include <qlafx/window.h>
#include <qlcom/builtin_class.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/base_property_page.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>

namespace {

// The page has one size whatever the device (the frame asks for it before the page
// sees the device): rows of controls, in as many columns as they need.
constexpr short kPageWidth = 260;
constexpr short kPageHeight = 250;
constexpr short kMargin = 6;
constexpr short kRowPitch = 12;
constexpr short kRowHeight = 10;
// (250 - 12) / 12 = 19 rows fit in a column, so the 20th control starts a second column.
constexpr int kRowsPerColumn = (kPageHeight - 2 * kMargin) / kRowPitch;

// call_once makes concurrent first CreateInstance calls register the template exactly once.
void RegisterPageTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DialogTemplate t;
    t.style = WS_CHILD | DS_SETFONT;
    t.cx = kPageWidth;
    t.cy = kPageHeight;
    RegisterDialogTemplate(IDD_VIDEO_CONTROLS_PAGE, std::move(t));
  });
}

class CVideoControlsPage final : public CBasePropertyPage {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    RegisterPageTemplate();
    // nothrow new yields nullptr on allocation failure instead of throwing.
    return QueryNew(new (std::nothrow) CVideoControlsPage(pUnkOuter), riid, ppv);
  }

  HRESULT OnConnect(IUnknown* pUnknown) override {
    // Until a connect succeeds, m_pControls stays empty and the other handlers return
    // E_UNEXPECTED.
    const HRESULT hr = pUnknown->QueryInterface(IID_IVideoDeviceControls, reinterpret_cast<void**>(&m_pControls));
    if (FAILED(hr)) return hr;
    m_kept.clear();
    // m_kept is parallel to Controls(): entry i belongs to control i, which OnDisconnect and
    // OnApplyChanges rely on when they index both with the same i.
    for (const DeviceControl& control : m_pControls->Controls()) m_kept.push_back(ReadValue(control));
    m_bChanged = false;
    return S_OK;
  }

  // Without an Apply since the last change, the device gets its kept values back.
  HRESULT OnDisconnect() override {
    if (!m_pControls) return E_UNEXPECTED;
    if (m_bChanged) {
      const std::vector<DeviceControl>& controls = m_pControls->Controls();
      for (size_t i = 0; i < controls.size(); ++i) m_pControls->SetControl(controls[i].id, m_kept[i]);
    }
    m_pControls.Release();
    return S_OK;
  }

  HRESULT OnActivate() override;

  HRESULT OnApplyChanges() override {
    if (!m_pControls) return E_UNEXPECTED;
    const std::vector<DeviceControl>& controls = m_pControls->Controls();
    for (size_t i = 0; i < controls.size(); ++i) m_kept[i] = ReadValue(controls[i]);
    m_bChanged = false;
    return S_OK;
  }

  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  explicit CVideoControlsPage(LPUNKNOWN pUnkOuter)
      : CBasePropertyPage(pUnkOuter, IDD_VIDEO_CONTROLS_PAGE, "Camera Controls") {}

  // If the device read fails, this returns the default rather than whatever GetControl may have
  // written.
  LONG ReadValue(const DeviceControl& control) {
    LONG value = control.defaultValue;
    return SUCCEEDED(m_pControls->GetControl(control.id, &value)) ? value : control.defaultValue;
  }

  // The control shown by the window with that identifier, or -1.
  int ControlOf(int id) const {
    const int index = id - IDC_VIDEO_CONTROL;
    // With 3 controls, IDC_VIDEO_CONTROL + 2 maps to index 2, and IDC_VIDEO_CONTROL + 3 gives -1.
    // Having no connection also gives -1.
    return m_pControls && index >= 0 && size_t(index) < m_pControls->Controls().size() ? index : -1;
  }

  void ShowValue(int index, LONG value) {
    SetWindowText(GetDlgItem(m_hwnd, IDC_VIDEO_CONTROL_VALUE + index), std::to_string(value).c_str());
  }

  // The value the user chose in control index's window.
  LONG ValueFromWindow(int index, HWND window) const;
  // Sends the value to the device at once and marks the page changed.
  void Change(int index, LONG value);

  CComPtr<IVideoDeviceControls> m_pControls;
  std::vector<LONG> m_kept;  // the values to put back on close without Apply
  bool m_bChanged = false;
};

HRESULT CVideoControlsPage::OnActivate() {
  if (!m_pControls) return E_UNEXPECTED;
  const std::vector<DeviceControl>& controls = m_pControls->Controls();
  // The template's base units convert layout dialog units to pixels: one horizontal unit is a
  // quarter of units.cx and one vertical unit an eighth of units.cy.
  const SIZE units = GetDialogBaseUnits(*FindDialogTemplate(IDD_VIDEO_CONTROLS_PAGE));
  auto px = [&](int dlu) { return MulDiv(dlu, units.cx, 4); };
  auto py = [&](int dlu) { return MulDiv(dlu, units.cy, 8); };
  // Columns are the control count divided by 19, rounded up, with at least 1. For 25 controls: 2
  // columns of (260 - 6) / 2 = 127, split into a 50 label, a 15 value, a 6 gap and a 56 widget.
  const int columns = std::max(1, int((controls.size() + kRowsPerColumn - 1) / kRowsPerColumn));
  const int columnWidth = (kPageWidth - kMargin) / columns;
  const int labelWidth = columnWidth * 2 / 5;
  const int valueWidth = columnWidth / 8;
  const int widgetWidth = columnWidth - labelWidth - valueWidth - kMargin;
  for (size_t i = 0; i < controls.size(); ++i) {
    const DeviceControl& control = controls[i];
    // Controls fill a column top to bottom before moving right, so index 19 sits at the top of the
    // second column.
    const int left = kMargin + int(i / kRowsPerColumn) * columnWidth;
    const int top = kMargin + int(i % kRowsPerColumn) * kRowPitch;
    const int widgetLeft = left + labelWidth;
    const int id = IDC_VIDEO_CONTROL + int(i);
    const LONG value = ReadValue(control);
    CreateWindowEx(0, WC_STATIC, control.name.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, px(left), py(top + 1),
                   px(labelWidth - 2), py(kRowHeight - 2), m_hwnd, UINT_PTR(IDC_VIDEO_CONTROL_LABEL + int(i)), nullptr,
                   nullptr);
    if (control.kind == DeviceControlKind::Boolean) {
      HWND box = CreateWindowEx(0, WC_BUTTON, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, px(widgetLeft),
                                py(top), px(kRowHeight), py(kRowHeight), m_hwnd, UINT_PTR(id), nullptr, nullptr);
      SendMessage(box, BM_SETCHECK, value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    } else if (control.kind == DeviceControlKind::Menu) {
      // A drop-down list's height covers its opened list, six rows here, not only the closed box.
      HWND list = CreateWindowEx(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
                                 px(widgetLeft), py(top), px(widgetWidth + valueWidth), py(kRowHeight * 6), m_hwnd,
                                 UINT_PTR(id), nullptr, nullptr);
      for (size_t item = 0; item < control.items.size(); ++item) {
        SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(control.items[item].second.c_str()));
        // An item is selected only if its value equals the current one. Otherwise the list shows
        // no selection.
        if (control.items[item].first == value) SendMessage(list, CB_SETCURSEL, item, 0);
      }
    } else {
      // Slider positions count steps from the minimum.
      const LONG step = std::max<LONG>(control.step, 1);
      HWND slider = CreateWindowEx(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS,
                                   px(widgetLeft), py(top), px(widgetWidth), py(kRowHeight), m_hwnd, UINT_PTR(id),
                                   nullptr, nullptr);
      SendMessage(slider, TBM_SETRANGEMIN, FALSE, 0);
      // The step is clamped to at least 1 to avoid dividing by zero. For example, range 0..255
      // with step 5 gives positions 0..51, and a value of 100 sits at position 20.
      SendMessage(slider, TBM_SETRANGEMAX, TRUE, (control.maximum - control.minimum) / step);
      SendMessage(slider, TBM_SETPOS, TRUE, (value - control.minimum) / step);
      CreateWindowEx(0, WC_STATIC, std::to_string(value).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT,
                     px(widgetLeft + widgetWidth + 2), py(top + 1), px(valueWidth), py(kRowHeight - 2), m_hwnd,
                     UINT_PTR(IDC_VIDEO_CONTROL_VALUE + int(i)), nullptr, nullptr);
    }
  }
  return S_OK;
}

LONG CVideoControlsPage::ValueFromWindow(int index, HWND window) const {
  const DeviceControl& control = m_pControls->Controls()[size_t(index)];
  // The result is 1 for checked and 0 otherwise.
  if (control.kind == DeviceControlKind::Boolean) return SendMessage(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (control.kind == DeviceControlKind::Menu) {
    const LRESULT item = SendMessage(window, CB_GETCURSEL, 0, 0);
    // With no selection, CB_GETCURSEL returns a negative value, and the control's default is used.
    return item >= 0 && size_t(item) < control.items.size() ? control.items[size_t(item)].first : control.defaultValue;
  }
  const LONG position = LONG(SendMessage(window, TBM_GETPOS, 0, 0));
  // This converts steps back to a value: position 20 with step 5 from 0 gives 100. The result is
  // capped at the maximum.
  return std::min(control.maximum, control.minimum + position * std::max<LONG>(control.step, 1));
}

void CVideoControlsPage::Change(int index, LONG value) {
  const DeviceControl& control = m_pControls->Controls()[size_t(index)];
  // When the device rejects a value, the page is not marked changed and the value label stays as
  // it was.
  if (FAILED(m_pControls->SetControl(control.id, value))) return;
  if (control.kind == DeviceControlKind::Integer) ShowValue(index, value);
  m_bChanged = true;
  // m_bChanged drives the restore on disconnect. m_bDirty and the site notification tell the frame
  // that the page has changes to apply.
  m_bDirty = TRUE;
  if (m_pPageSite != nullptr) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR CVideoControlsPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Trackbars report movement as WM_HSCROLL with their own window in lParam. A zero lParam comes
  // from a window scroll bar and goes to the base class.
  if (uMsg == WM_HSCROLL && lParam != 0) {
    const HWND slider = reinterpret_cast<HWND>(lParam);
    const int index = ControlOf(GetDlgCtrlID(slider));
    if (index < 0) return FALSE;
    Change(index, ValueFromWindow(index, slider));
    return TRUE;
  }
  if (uMsg == WM_COMMAND) {
    // Checkboxes report BN_CLICKED and drop-down lists report CBN_SELCHANGE. Other notifications
    // from control windows, such as focus changes, return FALSE unhandled.
    const int index = ControlOf(LOWORD(wParam));
    const UINT code = HIWORD(wParam);
    if (index < 0 || (code != BN_CLICKED && code != CBN_SELCHANGE)) return FALSE;
    Change(index, ValueFromWindow(index, GetDlgItem(hwnd, LOWORD(wParam))));
    return TRUE;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

const CBuiltinClass g_videoControlsPageClass(CLSID_VideoControlsPage, &CVideoControlsPage::CreateInstance);

}  // namespace
