// The video preview window.
#include "preview_wnd.h"

#include <qlafx/cdc.h>

#include <utility>

namespace {

// Posted by the preview to itself, ahead of each mouse command to its owner, with the
// command's point in the owner's coordinates (x low, y high, signed 16 bits).
constexpr UINT WM_PREVIEW_POINT = WM_APP + 0x127;

DialogTemplate PreviewTemplate() {
  DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 187;
  t.cy = 94;
  t.fontFace = "System";
  t.pointSize = 10;
  return t;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPreviewWnd, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDBLCLK()
ON_WM_LBUTTONDBLCLK()
ON_MESSAGE(WM_PREVIEW_POINT, OnMousePoint)
END_MESSAGE_MAP()

CPreviewWnd::CPreviewWnd(CWnd* pParent) : CDialog(IDD_PREVIEW, pParent) {
  if (!FindDialogTemplate(IDD_PREVIEW)) RegisterDialogTemplate(IDD_PREVIEW, PreviewTemplate());
}

CPreviewWnd::~CPreviewWnd() = default;

void CPreviewWnd::DoDataExchange(CDataExchange*) {}

// Enter and Escape do not end the preview.
void CPreviewWnd::OnOK() {}
void CPreviewWnd::OnCancel() {}

void CPreviewWnd::SetRepaintHandler(std::function<void(HWND, HDC)> fnRepaint) { m_fnRepaint = std::move(fnRepaint); }

void CPreviewWnd::RepositionToParent() {
  CRect rcOwner;
  ::GetWindowRect(::GetWindow(m_hWnd, GW_OWNER), &rcOwner);
  m_nLeft = rcOwner.left + m_nOffsetX;
  m_nTop = rcOwner.top + m_nOffsetY;
  SetWindowPos(nullptr, m_nLeft, m_nTop, m_nWidth, m_nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The renderer draws the video; an exposed preview asks for the last frame again, so
// that it does not stay blank while the graph is stopped or between frames.
void CPreviewWnd::OnPaint() {
  CPaintDC dc(this);
  if (m_fnRepaint) m_fnRepaint(m_hWnd, dc.m_hDC);
}

void CPreviewWnd::PostMouseAction(CPoint point, LPARAM lAction) {
  const HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
  if (!hOwner) return;
  // Both go through the one queue in order: the point lands in m_ptMouse just before
  // the owner handles the command, whatever the mouse did since.
  if (!PostMessage(WM_PREVIEW_POINT, 0, MAKELPARAM(point.x + m_nOffsetX, point.y + m_nOffsetY))) return;
  ::PostMessage(hOwner, WM_PANELCMD, PANEL_VIEW, lAction);
}

LRESULT CPreviewWnd::OnMousePoint(WPARAM, LPARAM lParam) {
  m_ptMouse = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return 0;
}

void CPreviewWnd::OnLButtonDown(UINT nFlags, CPoint point) {
  PostMouseAction(point, ACT_MOUSEDOWN);
  CDialog::OnLButtonDown(nFlags, point);
}

void CPreviewWnd::OnLButtonUp(UINT nFlags, CPoint point) {
  PostMouseAction(point, ACT_MOUSEUP);
  CDialog::OnLButtonUp(nFlags, point);
}

void CPreviewWnd::OnMouseMove(UINT nFlags, CPoint point) {
  PostMouseAction(point, ACT_MOUSEMOVE);
  CDialog::OnMouseMove(nFlags, point);
}

void CPreviewWnd::OnRButtonDblClk(UINT nFlags, CPoint point) {
  if (m_bFullScreen == 1) {
    const HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
    if (hOwner) ::PostMessage(hOwner, WM_PANELCMD, PANEL_VIEW, ACT_CANCEL);
  }
  CDialog::OnRButtonDblClk(nFlags, point);
}

void CPreviewWnd::OnLButtonDblClk(UINT nFlags, CPoint point) { CDialog::OnLButtonDblClk(nFlags, point); }
