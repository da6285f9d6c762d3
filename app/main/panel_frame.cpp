// The panel frame: set-up, placing over the owner, reporting back.
#include "panel_frame.h"

#include <qlafx/system_fonts.h>
#include <qlwin/path.h>

#include <unistd.h>

#include <algorithm>

CPanelFrame::CPanelFrame(UINT nIDTemplate, LPCTSTR lpszTitle, LPCTSTR lpszSkinFile, int nWidth, int nHeight,
                         WPARAM nSource)
    : CSkinDialog(nIDTemplate, nullptr),
      m_nWidth(nWidth),
      m_nHeight(nHeight),
      m_strTitle(lpszTitle),
      m_strPanelSkin(lpszSkinFile),
      m_nSource(nSource) {}

BOOL CPanelFrame::OnInitDialog() {
  // The skin path is relative to the working folder; a failure leaves the panel bare.
  if (!m_strWorkDir.IsEmpty()) (void)chdir(ResolvePath(m_strWorkDir).c_str());
  SetWindowText(m_strTitle);
  SetSkinFile(m_strPanelSkin);
  CSkinDialog::OnInitDialog();
  return TRUE;
}

BOOL CPanelFrame::CreatePanel(CWnd* pOwner) { return Create(m_nIDTemplate, pOwner); }

void CPanelFrame::OnOK() {}

void CPanelFrame::OnCancel() {
  if (m_arrButtons.GetSize() == 0) OnSkinButton("BTN_Cancel");
}

void CPanelFrame::CenterOverParent() {
  CRect rcOwner;
  if (CWnd* pOwner = GetOwner()) pOwner->GetWindowRect(&rcOwner);
  int nLeft = rcOwner.left + (rcOwner.Width() - m_nWidth) / 2;
  int nTop = rcOwner.top + (rcOwner.Height() - m_nHeight) / 2;
  // An owner at the screen's edge, or smaller than the panel, must not put part of the
  // panel out of reach; where it cannot fit, its top-left corner stays on the screen.
  CRect rcWork;
  if (SystemParametersInfo(SPI_GETWORKAREA, 0, &rcWork, 0)) {
    nLeft = std::max(static_cast<int>(rcWork.left), std::min(nLeft, static_cast<int>(rcWork.right) - m_nWidth));
    nTop = std::max(static_cast<int>(rcWork.top), std::min(nTop, static_cast<int>(rcWork.bottom) - m_nHeight));
  }
  PlaceAt(nLeft, nTop);
}

void CPanelFrame::PlaceAt(int nLeft, int nTop) {
  m_nLeft = nLeft;
  m_nTop = nTop;
  SetWindowPos(nullptr, m_nLeft, m_nTop, m_nWidth, m_nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPanelFrame::PostToOwner(LPARAM lAction) {
  if (CWnd* pOwner = GetOwner()) pOwner->PostMessage(WM_PANELCMD, m_nSource, lAction);
}

void CPanelFrame::ClosePanel(LPARAM lAction) {
  PostToOwner(lAction);
  EndDialog(1);
}

void RegisterPanelTemplate(UINT nIDTemplate, WORD nPointSize, std::vector<DialogItemTemplate> items) {
  if (FindDialogTemplate(nIDTemplate)) return;
  DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.fontFace = "System";
  t.pointSize = nPointSize;
  t.items = std::move(items);
  RegisterDialogTemplate(nIDTemplate, std::move(t));
}
