// CToolsPanel: the tool bar of the full-screen view, where the main window's own
// buttons are out of reach. It shows which zones are on and whether detection runs;
// each of its buttons first closes the panel (the main window deletes it and enables
// itself and the preview again) and then sends its command, so the close always
// reaches the main window before the command.
#pragma once

#include "panel_frame.h"

class CToolsPanel : public CPanelFrame {
 public:
  explicit CToolsPanel(CWnd* pParent = nullptr);

  BOOL OnInitDialog() override;
  void OnSkinButton(CString strName) override;

  // Checks the zone buttons whose flag is 1; while detecting, leaves only the detection,
  // full-screen, property and close buttons enabled and only detection checked. A viewer
  // has no camera to watch: only the full-screen and close buttons are enabled.
  void ShowState();

  BOOL m_bViewer = FALSE;
  BOOL m_bAreaOn[5] = {};
  BOOL m_bFullZoneOn = FALSE;
  BOOL m_bDetecting = FALSE;

 private:
  // Closes the panel, then posts the command (wParam, lParam) to the owner.
  void CloseAndSend(WPARAM wParam, LPARAM lParam);
};
