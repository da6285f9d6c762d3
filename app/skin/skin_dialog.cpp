// The skinned dialog's controls and notifications.
#include "skin/skin_dialog.h"

#include "skin/skin_controls.h"

CSkinDialog::CSkinDialog(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}

CSkinDialog::~CSkinDialog() { ReleaseSkin(); }

void CSkinDialog::ReleaseSkin() {
  for (int i = 0; i < m_arrButtons.GetSize(); ++i) delete m_arrButtons[i];
  m_arrButtons.RemoveAll();
  for (int i = 0; i < m_arrSliders.GetSize(); ++i) delete m_arrSliders[i];
  m_arrSliders.RemoveAll();
  for (int i = 0; i < m_arrTexts.GetSize(); ++i) delete m_arrTexts[i];
  m_arrTexts.RemoveAll();
  for (int i = 0; i < m_arrProgress.GetSize(); ++i) delete m_arrProgress[i];
  m_arrProgress.RemoveAll();
}

void CSkinDialog::OnSkinButton(CString) {}

void CSkinDialog::OnSkinButtonIndex(int nIndex) { OnSkinButton(m_arrButtons[nIndex]->m_strName); }

void CSkinDialog::OnSkinSlider(CString, int, int) {}

void CSkinDialog::OnSkinSliderIndex(int nIndex, int nCode, int nPos) {
  OnSkinSlider(m_arrSliders[nIndex]->m_strName, nCode, nPos);
}

void CSkinDialog::OnSkinText(CString) {}

void CSkinDialog::OnSkinTextIndex(int nIndex) { OnSkinText(m_arrTexts[nIndex]->m_strName); }

void CSkinDialog::OnSkinMouseMove(CString, int, int) {}
