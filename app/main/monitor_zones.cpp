// Detection zones: the full-frame zone, the five drawn areas, their editing with the
// mouse on the preview, and the sensitivity.
#include "monitor_dlg.h"
#include "preview_wnd.h"

#include <capture_graph.h>
#include <qlafx/cursor.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr LONG kMediumThreshold = 50;

// The detector's threshold at a sensitivity level: 1 high, 5 low, anything else medium.
// Every zone switched on or drawn takes that of the level in force.
LONG LevelThreshold(int nLevel) {
  if (nLevel == 1) return 30;
  if (nLevel == 5) return 70;
  return kMediumThreshold;
}

CString AreaButtonName(int nArea) {
  CString strName;
  strName.Format("BTN_Area%d", nArea);
  return strName;
}

void SetZone(MOTION_ZONE& zone, LONG left, LONG top, LONG right, LONG bottom, LONG threshold) {
  zone.bEnabled = 1;
  zone.left = left;
  zone.top = top;
  zone.right = right;
  zone.bottom = bottom;
  zone.nMode = MOTION_MODE_AREA;
  zone.nThreshold = threshold;
}

// Switches a zone off; its colour, mode and threshold stay.
void ClearZone(MOTION_ZONE& zone) {
  zone.bEnabled = 0;
  zone.left = zone.top = zone.right = zone.bottom = 0;
}

// The preview's rectangle in the frame of the mouse points it reports.
RECT PreviewRect(const CPreviewWnd& preview) {
  return RECT{preview.m_nOffsetX, preview.m_nOffsetY, preview.m_nOffsetX + preview.m_nWidth,
              preview.m_nOffsetY + preview.m_nHeight};
}

// The full-frame zone switched off, as clearing and the full button leave it.
void ResetFullZone(MOTION_ZONE& zone) {
  ClearZone(zone);
  zone.nMode = MOTION_MODE_AREA;
  zone.nThreshold = kMediumThreshold;
}

// An area switched on but not yet drawn stops waiting for its drag once the areas are
// cleared by other means; a later drag would otherwise bring back an area whose button
// shows it off, or reopen the Tools panel for an edit that no longer exists.
void CancelAreaEdit(CMonitorDlg& dlg) {
  dlg.m_bZoneEdit = 0;
  dlg.m_bDragging = 0;
  dlg.m_nEditZone = 0;
  dlg.m_bZoneFromTools = FALSE;
}

}  // namespace

void CMonitorDlg::SendZones() {
  if (m_pCaptureGraph) m_pCaptureGraph->SetDetectZones(m_Zones);
}

void CMonitorDlg::ClearZones() {
  for (BOOL& bOn : m_bAreaOn) bOn = FALSE;
  m_bFullZoneOn = FALSE;
  SetButtonCheck("BTN_Full", FALSE);
  for (int n = 1; n <= 5; ++n) SetButtonCheck(AreaButtonName(n), FALSE);
  CancelAreaEdit(*this);
  for (int n = 1; n <= 5; ++n) ClearZone(m_Zones[n]);
  ResetFullZone(m_Zones[0]);
  SendZones();
}

void CMonitorDlg::SetFullZone() {
  if (!GetButtonCheck("BTN_Full")) {
    SetButtonCheck("BTN_Full", TRUE);
    m_bFullZoneOn = TRUE;
    if (!m_pCaptureGraph) return;
    const LONG w = m_pCaptureGraph->GetCaptureWidth();
    const LONG h = m_pCaptureGraph->GetCaptureHeight();
    SetZone(m_Zones[0], 0, 0, w - 1, h - 1, LevelThreshold(m_nSensitiveLevel));
    for (int n = 1; n <= 5; ++n) ClearZone(m_Zones[n]);
  } else {
    SetButtonCheck("BTN_Full", FALSE);
    m_bFullZoneOn = FALSE;
    ResetFullZone(m_Zones[0]);
  }
  SendZones();
  for (BOOL& bOn : m_bAreaOn) bOn = FALSE;
  for (int n = 1; n <= 5; ++n) SetButtonCheck(AreaButtonName(n), FALSE);
  CancelAreaEdit(*this);
}

void CMonitorDlg::EditAreaZone(int nArea) {
  if (nArea < 1 || nArea > 5) return;
  m_bZoneEdit = 1;
  m_nEditZone = nArea;
  const CString strButton = AreaButtonName(nArea);
  if (GetButtonCheck(strButton)) {
    m_bZoneEdit = 0;
    ClearZone(m_Zones[nArea]);
    SendZones();
    m_bAreaOn[nArea - 1] = FALSE;
    SetButtonCheck(strButton, FALSE);
    return;
  }
  // The user is to draw the area: the preview reports the mouse while it is drawn.
  if (m_pPreviewWnd) m_pPreviewWnd->EnableWindow(TRUE);
  SetButtonCheck(strButton, TRUE);
  m_bAreaOn[nArea - 1] = TRUE;
  m_bFullZoneOn = FALSE;
  CenterCursorOnPreview();
  if (m_pCaptureGraph) {
    ClearZone(m_Zones[0]);
    SendZones();
    SetButtonCheck("BTN_Full", FALSE);
  }
}

void CMonitorDlg::CenterCursorOnPreview() {
  if (!m_pPreviewWnd) return;
  const CPreviewWnd& preview = *m_pPreviewWnd;
  m_rcPreview = PreviewRect(preview);
  // The middle of the preview itself, so that the cursor lands on it in full screen too,
  // where the preview does not lie over this window.
  POINT ptCentre{preview.m_nWidth / 2, preview.m_nHeight / 2};
  preview.ClientToScreen(&ptCentre);
  ::SetCursorPos(ptCentre.x, ptCentre.y);
}

void CMonitorDlg::BeginZoneDrag() {
  if (!m_pPreviewWnd) return;
  CPreviewWnd& preview = *m_pPreviewWnd;
  // The preview as it is now: it may have changed size since the area was switched on.
  m_rcPreview = PreviewRect(preview);
  const POINT p = preview.m_ptMouse;
  if (!::PtInRect(&m_rcPreview, p) || !m_bZoneEdit) return;
  m_bDragging = 1;
  m_ptDragStart = POINT{p.x - m_rcPreview.left, p.y - m_rcPreview.top};
  // The release ends the drag also when it happens outside the preview.
  preview.SetCapture();
}

void CMonitorDlg::TrackZoneDrag() {
  if (m_bZoneEdit) ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
  if (!m_bDragging || !m_pPreviewWnd) return;
  const LONG pw = m_rcPreview.right - m_rcPreview.left;
  const LONG ph = m_rcPreview.bottom - m_rcPreview.top;
  // Without the capture size the area cannot be placed; the release drops it.
  if (!m_pCaptureGraph || pw <= 0 || ph <= 0) return;
  // A mouse outside the preview draws to its edge.
  const POINT& ptMouse = m_pPreviewWnd->m_ptMouse;
  const POINT q{std::clamp<LONG>(ptMouse.x - m_rcPreview.left, 0, pw),
                std::clamp<LONG>(ptMouse.y - m_rcPreview.top, 0, ph)};
  const POINT s = m_ptDragStart;
  RECT r;
  r.left = std::min(s.x, q.x);
  r.top = std::min(s.y, q.y);
  r.right = r.left + std::abs(q.x - s.x);
  r.bottom = r.top + std::abs(q.y - s.y);
  const LONG cw = m_pCaptureGraph->GetCaptureWidth();
  const LONG ch = m_pCaptureGraph->GetCaptureHeight();
  SetZone(m_Zones[m_nEditZone], cw * r.left / pw, ch * r.top / ph, cw * r.right / pw, ch * r.bottom / ph,
          LevelThreshold(m_nSensitiveLevel));
  SendZones();
}

void CMonitorDlg::EndZoneDrag() {
  if (m_bDragging) {
    const int n = m_nEditZone;
    const MOTION_ZONE& zone = m_Zones[n];
    const LONG width = std::abs(zone.right - zone.left);
    const LONG height = std::abs(zone.bottom - zone.top);
    const LONG leastSize = m_pCaptureGraph && m_pCaptureGraph->GetCaptureWidth() == 640 ? 32 : 16;
    if (height < leastSize || width < leastSize) EditAreaZone(n);
    m_bZoneEdit = 0;
    m_bDragging = 0;
    m_nEditZone = 0;
  }
  // Also after a drag that clearing the zones cut short.
  if (m_pPreviewWnd && ::GetCapture() == m_pPreviewWnd->GetSafeHwnd()) ::ReleaseCapture();
  if (m_pPreviewWnd && !m_pPreviewWnd->m_bFullScreen) m_pPreviewWnd->EnableWindow(FALSE);
  if (m_bZoneFromTools) {
    m_bZoneFromTools = FALSE;
    ToggleToolsPanel();
  }
}

void CMonitorDlg::ApplySensitivity() {
  const LONG threshold = LevelThreshold(m_nSensitiveLevel);
  for (MOTION_ZONE& zone : m_Zones) zone.nThreshold = threshold;
  if (m_pCaptureGraph) {
    SendZones();
    m_pCaptureGraph->SetDetectInterval(m_nSensitiveInterval);
  }
}
