// The skin control wrappers: each adds its INI name and its index in the dialog's
// array of its kind, takes its images from the dialog's screen images, and reports
// mouse and scroll events to the parent skinned dialog.
#pragma once

#include "skin/image_progress.h"
#include "skin/image_slider.h"
#include "skin/marquee_label.h"

class CSkinDialog;

class CSkinButton : public CImageButton {
 public:
  CSkinButton();
  ~CSkinButton() override;

  CString m_strName;
  int m_nIndex = 0;

  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnRButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void ReportRelease(CPoint point);
};

class CSkinText : public CMarqueeLabel {
 public:
  CSkinText();
  ~CSkinText() override;

  void SetBackground(RECT rect, CBitmap* pMain);

  CString m_strName;
  int m_nIndex = 0;

  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);

 protected:
  DECLARE_MESSAGE_MAP()
};

class CSkinSlider : public CImageSlider {
 public:
  CSkinSlider();
  ~CSkinSlider() override;

  void SetSkin(RECT rect, CBitmap* pMain, LPCTSTR lpszThumb, LPCTSTR lpszThumbPressed);

  CString m_strName;
  int m_nIndex = 0;
  BOOL m_bTracking = FALSE;

  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);

 protected:
  DECLARE_MESSAGE_MAP()
};

class CSkinProgress : public CImageProgress {
 public:
  CSkinProgress();
  ~CSkinProgress() override;

  void SetSkin(RECT rect, CBitmap* pMain, CBitmap* pDown);

  CString m_strName;
  int m_nIndex = 0;

 protected:
  DECLARE_MESSAGE_MAP()
};
