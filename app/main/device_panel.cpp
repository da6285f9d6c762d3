// The Device panel.
#include "device_panel.h"

#include "monitor_dlg.h"
#include "preview_wnd.h"

#include <capture_graph.h>
#include <qlafx/common_controls.h>
#include <qlafx/controls.h>

namespace {

// Rows in list order; SizeIndexOfWidth and WidthOfSizeIndex convert between a row and a capture
// width.
constexpr const char* kSizes[] = {"640 * 480", "320 * 240", "352 * 288", "176 * 144"};
constexpr char kNone[] = "None";

// Any width not listed, 640 included, maps to row 0. Example: 320 gives row 1, and 800 gives row
// 0.
int SizeIndexOfWidth(int nWidth) {
  switch (nWidth) {
    case 176: return 3;
    case 320: return 1;
    case 352: return 2;
    default: return 0;
  }
}

// The inverse of SizeIndexOfWidth; row 0 and any index outside 1 to 3, such as -1 for no pick,
// give 640.
int WidthOfSizeIndex(int nIndex) {
  switch (nIndex) {
    case 1: return 320;
    case 2: return 352;
    case 3: return 176;
    default: return 640;
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(CDevicePanel, CPanelFrame)
ON_CBN_SELCHANGE(IDC_DEVICE_CAMERA, OnSelChangeDevice)
ON_CBN_SELCHANGE(IDC_DEVICE_INPUT, OnSelChangeInput)
ON_CBN_SELCHANGE(IDC_DEVICE_SIZE, OnSelChangeSize)
END_MESSAGE_MAP()

CDevicePanel::CDevicePanel(CWnd*)
    : CPanelFrame(IDD_DEVICE_PANEL, "Device Panel", "Skins\\Device.ini", 351, 378, PANEL_DEVICE) {
  constexpr DWORD kList = CBS_DROPDOWNLIST | WS_TABSTOP;
  RegisterPanelTemplate(IDD_DEVICE_PANEL, 8,
                        {{WC_COMBOBOX, "", IDC_DEVICE_CAMERA, 38, 66, 115, 97, kList},
                         {WC_COMBOBOX, "", IDC_DEVICE_INPUT, 38, 98, 115, 86, kList},
                         {WC_COMBOBOX, "", IDC_DEVICE_SIZE, 38, 130, 115, 60, kList}});
}

BOOL CDevicePanel::OnInitDialog() {
  CPanelFrame::OnInitDialog();
  m_wndCamera.SubclassWindow(::GetDlgItem(m_hWnd, IDC_DEVICE_CAMERA));
  m_wndInput.SubclassWindow(::GetDlgItem(m_hWnd, IDC_DEVICE_INPUT));
  m_wndSize.SubclassWindow(::GetDlgItem(m_hWnd, IDC_DEVICE_SIZE));
  FillControls();
  return TRUE;
}

CMonitorDlg* CDevicePanel::MainWindow() const { return dynamic_cast<CMonitorDlg*>(GetOwner()); }

BOOL CDevicePanel::MayChange() const {
  const CMonitorDlg* pDlg = MainWindow();
  // A rebuild is refused while the remote stream runs or a clip records, and also when the owner
  // is not the main window or has no graph or preview window to rebuild with.
  return !g_bRemoteStreaming && pDlg && pDlg->GetCaptureGraph() && pDlg->GetPreviewWnd() && !pDlg->m_bRecording;
}

void CDevicePanel::FillControls() {
  CMonitorDlg* pDlg = MainWindow();
  CCaptureGraph* pGraph = pDlg ? pDlg->GetCaptureGraph() : nullptr;
  // The shown camera and the picked camera both start as the main window's current device;
  // OnSelChangeDevice compares later picks with m_strSelDevice.
  m_strCurDevice = pDlg ? pDlg->GetCurrentDevice() : CString();
  m_strSelDevice = m_strCurDevice;
  CComboBox* pCameras = &m_wndCamera;
  CComboBox* pSizes = &m_wndSize;
  if (!pGraph) {
    // The camera failed to start: nothing to pick from.
    for (CComboBox* pList : {pCameras, &m_wndInput, pSizes}) {
      pList->AddString(kNone);
      pList->SetCurSel(0);
      pList->EnableWindow(FALSE);
    }
    return;
  }

  const int nDevices = pGraph->GetDeviceCount();
  if (nDevices <= 0) {
    pCameras->AddString(kNone);
    pCameras->SetCurSel(0);
  } else {
    // Names are added in the graph's order, so a row index equals a device index; the current
    // device is matched without regard to case, and no row is selected when none matches.
    for (int i = 0; i < nDevices; ++i) pCameras->AddString(pGraph->GetDeviceNameAt(i));
    for (int i = 0; i < nDevices; ++i) {
      if (pGraph->GetDeviceNameAt(i).CompareNoCase(m_strCurDevice) != 0) continue;
      pCameras->SetCurSel(i);
      break;
    }
  }

  // The stored video source index is used directly as the row of the input list.
  m_nInputIndex = pDlg->GetVideoSource();
  CComboBox* pInputs = &m_wndInput;
  const int nInputs = pGraph->GetVideoInputCount();
  if (nInputs <= 0) {
    pInputs->AddString(kNone);
    pInputs->SetCurSel(0);
    pInputs->EnableWindow(FALSE);
  } else {
    for (int i = 0; i < nInputs; ++i) pInputs->AddString(pGraph->GetVideoInputName(i));
    pInputs->SetCurSel(m_nInputIndex);
  }

  // The size list is filled once here; UpdateControls then selects the row of the graph's current
  // width and decides whether the lists take picks.
  for (const char* size : kSizes) pSizes->AddString(size);
  UpdateControls();
}

void CDevicePanel::UpdateControls() {
  const CMonitorDlg* pDlg = MainWindow();
  const CCaptureGraph* pGraph = pDlg ? pDlg->GetCaptureGraph() : nullptr;
  if (!pGraph) return;
  // A list that takes no picks must not show one that is not in force.
  const BOOL bMayChange = MayChange();
  m_wndCamera.EnableWindow(bMayChange);
  m_wndSize.EnableWindow(bMayChange);
  m_wndSize.SetCurSel(SizeIndexOfWidth(pGraph->GetCaptureWidth()));
}

// The list is emptied before refilling, so a new camera's inputs replace the old ones instead of
// being appended; it is enabled only when there is at least one input.
void CDevicePanel::FillInputs() {
  CCaptureGraph* pGraph = MainWindow()->GetCaptureGraph();
  CComboBox* pInputs = &m_wndInput;
  pInputs->ResetContent();
  const int nInputs = pGraph->GetVideoInputCount();
  if (nInputs < 1) {
    pInputs->AddString(kNone);
  } else {
    for (int i = 0; i < nInputs; ++i) pInputs->AddString(pGraph->GetVideoInputName(i));
  }
  pInputs->EnableWindow(nInputs >= 1);
}

void CDevicePanel::OnSelChangeDevice() {
  if (!MayChange()) return;
  CMonitorDlg* pDlg = MainWindow();
  CCaptureGraph* pGraph = pDlg->GetCaptureGraph();
  CComboBox* pCameras = &m_wndCamera;
  CString strName;
  if (pCameras->GetCurSel() >= 0) pCameras->GetLBText(pCameras->GetCurSel(), strName);
  // Picking the camera already selected rebuilds nothing. A new camera rebuilds and runs the graph
  // into the preview window, clears the zones, reapplies the detection interval and is stored as
  // the current device.
  if (strName.CompareNoCase(m_strSelDevice) != 0) {
    pGraph->SelectDevice(strName, pDlg->GetPreviewWnd()->m_hWnd);
    pGraph->RunGraph();
    pDlg->ClearZones();
    pGraph->SetDetectInterval(pDlg->m_nSensitiveInterval);
    pDlg->SetCurrentDevice(strName);
    m_strSelDevice = strName;
    m_bDeviceChanged = TRUE;
  }
  // The flag is never cleared here, so after any camera change even a repeat pick of the same
  // camera lists the inputs again and resets them to the first.
  if (!m_bDeviceChanged) return;
  FillInputs();
  pGraph->SelectVideoInput(0);
  pDlg->SetVideoSource(0);
  m_nInputIndex = 0;
  m_wndInput.SetCurSel(0);
}

void CDevicePanel::OnSelChangeInput() {
  CMonitorDlg* pDlg = MainWindow();
  CCaptureGraph* pGraph = pDlg ? pDlg->GetCaptureGraph() : nullptr;
  if (!pGraph) return;
  // Routing changes no graph: the input may be picked while a viewer is served or a clip
  // is recorded, and the graphs built later route it again.
  const int nInput = m_wndInput.GetCurSel();
  // On no pick or a failed routing the row of the input in force is put back, so the list never
  // shows an input that is not routed.
  if (nInput < 0 || FAILED(pGraph->SelectVideoInput(nInput))) {
    m_wndInput.SetCurSel(m_nInputIndex);
    return;
  }
  pDlg->SetVideoSource(nInput);
  m_nInputIndex = nInput;
}

void CDevicePanel::OnSelChangeSize() {
  if (!MayChange()) return;
  CMonitorDlg* pDlg = MainWindow();
  CCaptureGraph* pGraph = pDlg->GetCaptureGraph();
  // The graph is rebuilt for the stored current device at the new width, followed by the same
  // steps as a camera change. Example: picking row 3 sets a width of 176.
  m_strCurDevice = pDlg->GetCurrentDevice();
  pGraph->SetCaptureSize(WidthOfSizeIndex(m_wndSize.GetCurSel()));
  pGraph->SelectDevice(m_strCurDevice, pDlg->GetPreviewWnd()->m_hWnd);
  pGraph->RunGraph();
  pDlg->ClearZones();
  pGraph->SetDetectInterval(pDlg->m_nSensitiveInterval);
}

// Apply and Cancel only close the panel, since every pick has already taken effect.
void CDevicePanel::OnSkinButton(CString strName) {
  if (strName == "BTN_Apply") ClosePanel(ACT_APPLY);
  if (strName == "BTN_Cancel") ClosePanel(ACT_CANCEL);
}
