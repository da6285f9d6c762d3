// CAlarmPanel: the settings panel of the alarm actions: whether an alarm plays a sound
// and which file, records a clip and into which folder, sends mail; the size limit;
// how many snapshots a mail carries and the alarm interval (1, 3 or 5 each). Every value
// lives in the panel's members until apply hands them back to the main window.
#pragma once

#include "panel_frame.h"

constexpr int IDC_ALARM_SOUNDPATH = 1011;
constexpr int IDC_ALARM_CLIPPATH = 1012;
constexpr int IDC_ALARM_LIMITSIZE = 1013;

class CAlarmPanel : public CPanelFrame {
 public:
  explicit CAlarmPanel(CWnd* pParent = nullptr);

  BOOL OnInitDialog() override;
  void OnSkinButton(CString strName) override;

  void ShowSettings();
  void TogglePlayAudio();
  void BrowseAudio();
  void ToggleCaptureClip();
  void BrowseClip();
  void ToggleMail();
  void ToggleQuota();
  void SetAttach(int nCount);
  void SetInterval(int nInterval);

  BOOL m_bSound = FALSE;
  CString m_strSoundPath;
  BOOL m_bClip = FALSE;
  CString m_strClipPath;
  BOOL m_bMail = FALSE;
  BOOL m_bHasLimit = FALSE;
  int m_nLimitSize = 0;
  int m_nAttach = 1;
  int m_nInterval = 1;

 private:
  // A check button bound to a flag: a flag of 0 turns on, any other value off.
  void Toggle(LPCTSTR lpszButton, BOOL& bFlag);
  // Checks the X3 or X5 button of the group for 3 or 5, else the X1 button.
  void ShowGroup(const char* const (&buttons)[3], int nValue);
};
