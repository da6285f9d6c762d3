// CPreviewWnd: the window that shows the live camera picture. A plain dialog owned by
// the main window, laid over it at a fixed offset or over the whole screen. It draws
// nothing itself: the renderer paints the video into it, and its mouse input goes to
// the owner as posted panel commands.
#pragma once

#include "panel_commands.h"

#include <qlafx/cdialog.h>

#include <functional>

// The preview's dialog template: a caption-less popup without controls.
constexpr UINT IDD_PREVIEW = 129;

class CPreviewWnd : public CDialog {
 public:
  explicit CPreviewWnd(CWnd* pParent = nullptr);
  ~CPreviewWnd() override;

  // Places the window at the owner's window rectangle plus the offsets, at
  // m_nWidth x m_nHeight, without activating it or changing the Z order.
  void RepositionToParent();

  // Called from the preview's paint handler with the window and its paint context, so
  // that the owner lets the renderer draw the last frame again (RepaintVideo). Without
  // one, an exposed preview shows its background.
  void SetRepaintHandler(std::function<void(HWND, HDC)> fnRepaint);

  void OnOK() override;
  void OnCancel() override;

  void OnPaint();
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnRButtonDblClk(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);

  int m_nOffsetX = 27;
  int m_nOffsetY = 40;
  int m_nWidth = 640;
  int m_nHeight = 480;
  int m_nLeft = 0;
  int m_nTop = 0;
  BYTE m_bFullScreen = 0;
  // The point of the mouse command the owner is handling, in the owner's coordinates:
  // each mouse command is preceded in the queue by the point it was posted with, which
  // lands here just before the owner receives the command.
  POINT m_ptMouse = {0, 0};

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  DECLARE_MESSAGE_MAP()

 private:
  // Posts the point to this window, then the action to the owner, so that the owner
  // reads m_ptMouse as it was for this very event.
  void PostMouseAction(CPoint point, LPARAM lAction);
  LRESULT OnMousePoint(WPARAM wParam, LPARAM lParam);

  std::function<void(HWND, HDC)> m_fnRepaint;
};
