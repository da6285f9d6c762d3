// CDevicePanel: picks the camera, its video input and the capture size. Nothing waits
// for apply: a pick takes effect the moment it is made, through the main window (its
// owner) and the capture graph manager, and the camera and input are stored as the
// main window's settings. The camera and size lists are off while a viewer is served
// (the stream's size is the viewer's) and while a clip is recorded (the record graph is
// in use); without a capture graph manager the lists show "None" and take no picks.
#pragma once

#include "panel_frame.h"

#include <qlafx/controls.h>

class CMonitorDlg;

constexpr int IDC_DEVICE_CAMERA = 1027;
constexpr int IDC_DEVICE_INPUT = 1028;
constexpr int IDC_DEVICE_SIZE = 1029;

class CDevicePanel : public CPanelFrame {
 public:
  explicit CDevicePanel(CWnd* pParent = nullptr);

  BOOL OnInitDialog() override;
  void OnSkinButton(CString strName) override;

  void FillControls();
  void OnSelChangeDevice();
  void OnSelChangeInput();
  void OnSelChangeSize();
  // Turns the camera and size lists on or off as changes are allowed now, and shows the
  // size in force; the main window calls it when a viewer's stream starts or ends.
  void UpdateControls();

  CString m_strSelDevice;
  CString m_strCurDevice;
  int m_nInputIndex = 0;
  BOOL m_bDeviceChanged = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  CMonitorDlg* MainWindow() const;
  // Whether the graph may be rebuilt now.
  BOOL MayChange() const;
  // Lists the camera's video inputs, or "None" when it has none.
  void FillInputs();

  CComboBox m_wndCamera;
  CComboBox m_wndInput;
  CComboBox m_wndSize;
};
