// CSkinDialog: the base of every skinned window. It takes its look, shape and controls
// from a skin file, paints the skin's Main image as its background, moves with the mouse
// held on that background, and tells the derived window of clicks by the control's INI
// name. Derived windows steer their buttons only by that name.
//
// The controls report through the index operations (their index in the dialog's array of
// their kind), which turn the index into the name.
#pragma once

#include <qlafx/cdialog.h>
#include <qlafx/cgdiobject.h>
#include <qlafx/ctypedptrarray.h>

#include "skin/ini_reader.h"

class CSkinButton;
class CSkinSlider;
class CSkinText;
class CSkinProgress;

class CSkinDialog : public CDialog {
 public:
  CSkinDialog(UINT nIDTemplate, CWnd* pParent);
  ~CSkinDialog() override;

  // The skin file, relative to the current directory; OnInitDialog loads it.
  void SetSkinFile(LPCTSTR lpszPath);
  // Loads the skin when its file exists; always TRUE.
  BOOL OnInitDialog() override;

  virtual void OnSkinButton(CString strName);
  virtual void OnSkinButtonIndex(int nIndex);
  virtual void OnSkinSlider(CString strName, int nCode, int nPos);
  virtual void OnSkinSliderIndex(int nIndex, int nCode, int nPos);
  virtual void OnSkinText(CString strName);
  virtual void OnSkinTextIndex(int nIndex);
  // An empty name stands for the background; the point is in the control's (or the
  // dialog's) client coordinates.
  virtual void OnSkinMouseMove(CString strName, int x, int y);
  // Gives the window the outline of the mask's non-white pixels.
  virtual void SetSkinRegion(CBitmap* pMask);
  // Replaces every image and control with those of the skin file.
  virtual void LoadSkin();

  // Deletes the screen images and every skin control (their windows go with them).
  void ReleaseSkin();

  // The by-name button operations act on the first skin button whose INI name equals
  // the name exactly (letter case counts); a name no button has changes nothing.
  void EnableButton(CString strName, BOOL bEnable);
  void EnableAllButtons(BOOL bEnable);
  // The button's check state; 0 when no button has the name.
  int GetButtonCheck(CString strName);
  void SetButtonCheck(CString strName, BOOL bCheck);
  void SetAllButtonsCheck(BOOL bCheck);

  // Paints the Main image as the background; derived paint handlers may call it.
  void OnPaint();
  // On the background of a skin that is not a child skin: starts moving the window.
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);

  CTypedPtrArray<CPtrArray, CSkinButton*> m_arrButtons;
  CTypedPtrArray<CPtrArray, CSkinSlider*> m_arrSliders;
  CTypedPtrArray<CPtrArray, CSkinText*> m_arrTexts;
  CTypedPtrArray<CPtrArray, CSkinProgress*> m_arrProgress;
  CString m_strSkinFile;
  CBitmap m_bmpMain;
  CBitmap m_bmpOver;
  CBitmap m_bmpDown;
  CBitmap m_bmpDisabled;
  BOOL m_bChild = FALSE;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  // The section readers: each creates the controls of its section, in entry order.
  void ReadButtonInfo(CIniReader ini);
  void ReadTextInfo(CIniReader ini);
  void ReadTrackbarInfo(CIniReader ini);
  void ReadProgressInfo(CIniReader ini);

  DECLARE_MESSAGE_MAP()

 private:
  CSkinButton* FindButton(const CString& strName) const;
};
