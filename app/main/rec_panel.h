// CRecPanel: the small blinking sign laid over the main window while a clip is being
// recorded by hand. It takes no input: the main window disables it, places it at a
// fixed offset from its own top-left corner and blinks it with a timer.
#pragma once

#include "panel_frame.h"

class CRecPanel : public CPanelFrame {
 public:
  explicit CRecPanel(CWnd* pParent = nullptr);

  // Places the indicator at the owner's window corner plus the offsets.
  void PlaceOverParent();

  int m_nOffsetX = 36;
  int m_nOffsetY = 105;
};
