// The Rec indicator.
#include "rec_panel.h"

// Source 0 is none of the panel sources: a 56 x 25 indicator that reports nothing.
CRecPanel::CRecPanel(CWnd*) : CPanelFrame(IDD_REC_PANEL, "Rec Panel", "Skins\\Rec.ini", 56, 25, 0) {
  RegisterPanelTemplate(IDD_REC_PANEL, 10);
}

void CRecPanel::PlaceOverParent() {
  CRect rcOwner;
  if (CWnd* pOwner = GetOwner()) pOwner->GetWindowRect(&rcOwner);
  // Unlike CenterOverParent, nothing clamps this to the work area; it follows the owner's corner
  // exactly.
  PlaceAt(rcOwner.left + m_nOffsetX, rcOwner.top + m_nOffsetY);
}
