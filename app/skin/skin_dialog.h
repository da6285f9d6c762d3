// CSkinDialog: the base of every skinned window. This holds the skin controls of the
// four basic kinds and the notification operations through which they report, by
// their index in the dialog's array of their kind, and by name to derived windows.
#pragma once

#include <qlafx/cdialog.h>
#include <qlafx/ctypedptrarray.h>

class CSkinButton;
class CSkinSlider;
class CSkinText;
class CSkinProgress;

class CSkinDialog : public CDialog {
 public:
  CSkinDialog(UINT nIDTemplate, CWnd* pParent);
  ~CSkinDialog() override;

  virtual void OnSkinButton(CString strName);
  virtual void OnSkinButtonIndex(int nIndex);
  virtual void OnSkinSlider(CString strName, int nCode, int nPos);
  virtual void OnSkinSliderIndex(int nIndex, int nCode, int nPos);
  virtual void OnSkinText(CString strName);
  virtual void OnSkinTextIndex(int nIndex);
  virtual void OnSkinMouseMove(CString strName, int x, int y);

  // Deletes every skin control (their windows go with them).
  void ReleaseSkin();

  CTypedPtrArray<CPtrArray, CSkinButton*> m_arrButtons;
  CTypedPtrArray<CPtrArray, CSkinSlider*> m_arrSliders;
  CTypedPtrArray<CPtrArray, CSkinText*> m_arrTexts;
  CTypedPtrArray<CPtrArray, CSkinProgress*> m_arrProgress;
};
