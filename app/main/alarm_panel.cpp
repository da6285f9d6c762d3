// The Alarm panel.
#include "alarm_panel.h"

#include "folder_dialog.h"

#include <qlafx/code_page.h>

namespace {

// Button names in the order of the values 1, 3 and 5; ShowGroup picks an index into this order
// from the value, so the order matters.
constexpr const char* kAttachButtons[3] = {"BTN_AttachX1", "BTN_AttachX3", "BTN_AttachX5"};
constexpr const char* kIntervalButtons[3] = {"BTN_IntervalX1", "BTN_IntervalX3", "BTN_IntervalX5"};

constexpr const char kSoundFilter[] = "PCM Wave (*.wav)|*.wav|Window Midea Audio (*.wma)|*.wma|All files (*.*)|*.*|";

// The clip-folder picker's captions, kept in code page 950 (Big5): "save path", "OK"
// and "image capture path".
constexpr UINT kBig5 = 950;
constexpr const char kClipLabel[] = "\xC0\x78\xA6\x73\xB8\xF4\xAE\x7C";
constexpr const char kClipButton[] = "\xBD\x54\xA9\x77";
constexpr const char kClipTitle[] = "\xBC\x76\xB9\xB3\xC2\x5E\xA8\xFA\xB8\xF4\xAE\x7C";

}  // namespace

CAlarmPanel::CAlarmPanel(CWnd*)
    : CPanelFrame(IDD_ALARM_PANEL, "Alarm Panel", "Skins\\Alarm.ini", 352, 518, PANEL_ALARM) {
  // The two path fields are read-only, so their text changes only through BrowseAudio and
  // BrowseClip.
  constexpr DWORD kShown = ES_READONLY | ES_AUTOHSCROLL;
  // Registers three edit controls for the panel template: the sound path, the clip path and the
  // numeric quota field, which is the only one the user can type into.
  RegisterPanelTemplate(IDD_ALARM_PANEL, 10,
                        {{WC_EDIT, "", IDC_ALARM_SOUNDPATH, 70, 69, 84, 10, kShown | WS_TABSTOP, WS_EX_STATICEDGE},
                         {WC_EDIT, "", IDC_ALARM_CLIPPATH, 70, 104, 84, 10, kShown | WS_TABSTOP, WS_EX_STATICEDGE},
                         {WC_EDIT, "", IDC_ALARM_LIMITSIZE, 106, 137, 30, 10, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP,
                          WS_EX_CLIENTEDGE}});
}

BOOL CAlarmPanel::OnInitDialog() {
  CPanelFrame::OnInitDialog();
  // ShowSettings runs after the base class's initialisation, since it writes into the panel's
  // controls.
  ShowSettings();
  return TRUE;
}

void CAlarmPanel::ShowGroup(const char* const (&buttons)[3], int nValue) {
  // Maps the value to a button index: 3 gives 1, 5 gives 2, and anything else (1, or an unset 0)
  // gives 0, so exactly one button of the group is checked.
  const int nChecked = nValue == 3 ? 1 : (nValue == 5 ? 2 : 0);
  for (int i = 0; i < 3; ++i) SetButtonCheck(buttons[i], i == nChecked);
}

void CAlarmPanel::ShowSettings() {
  SetButtonCheck("BTN_PlayAudio", m_bSound);
  SetDlgItemText(IDC_ALARM_SOUNDPATH, m_strSoundPath);
  SetButtonCheck("BTN_CaptureClip", m_bClip);
  SetDlgItemText(IDC_ALARM_CLIPPATH, m_strClipPath);
  SetButtonCheck("BTN_Mail", m_bMail);
  SetButtonCheck("BTN_Quota", m_bHasLimit);
  SetDlgItemInt(IDC_ALARM_LIMITSIZE, static_cast<UINT>(m_nLimitSize), TRUE);
  ShowGroup(kAttachButtons, m_nAttach);
  ShowGroup(kIntervalButtons, m_nInterval);
}

void CAlarmPanel::Toggle(LPCTSTR lpszButton, BOOL& bFlag) {
  // Any nonzero value counts as set, so the flag becomes TRUE only from 0 and is FALSE otherwise.
  bFlag = bFlag == 0 ? TRUE : FALSE;
  SetButtonCheck(lpszButton, bFlag);
}

void CAlarmPanel::TogglePlayAudio() { Toggle("BTN_PlayAudio", m_bSound); }

void CAlarmPanel::ToggleCaptureClip() { Toggle("BTN_CaptureClip", m_bClip); }

void CAlarmPanel::ToggleMail() { Toggle("BTN_Mail", m_bMail); }

void CAlarmPanel::ToggleQuota() { Toggle("BTN_Quota", m_bHasLimit); }

void CAlarmPanel::SetAttach(int nCount) {
  // Only the three known counts repaint the group, but the value is stored in any case.
  if (nCount == 1 || nCount == 3 || nCount == 5) ShowGroup(kAttachButtons, nCount);
  m_nAttach = nCount;
}

void CAlarmPanel::SetInterval(int nInterval) {
  if (nInterval == 1 || nInterval == 3 || nInterval == 5) ShowGroup(kIntervalButtons, nInterval);
  m_nInterval = nInterval;
}

void CAlarmPanel::BrowseAudio() {
  // Modal over this panel, so the panel cannot be closed while its dialog is up.
  CFileDialog dlg(TRUE, nullptr, m_strSoundPath, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSoundFilter, this);
  if (dlg.DoModal() != IDOK) return;
  m_strSoundPath = dlg.GetPathName();
  SetDlgItemText(IDC_ALARM_SOUNDPATH, m_strSoundPath);
}

void CAlarmPanel::BrowseClip() {
  // The picker starts from the working directory, not from the current clip path.
  CFolderDialog dlg(m_strWorkDir, nullptr, this);
  dlg.SetLabel(CodePageToUtf8(kClipLabel, kBig5).c_str());
  dlg.SetButtonText(CodePageToUtf8(kClipButton, kBig5).c_str());
  dlg.SetTitle(CodePageToUtf8(kClipTitle, kBig5).c_str());
  if (dlg.DoModal() != IDOK) return;
  // On OK the chosen folder replaces both the clip path and its field at once; cancelling leaves
  // both untouched.
  m_strClipPath = dlg.GetSelectedFolder();
  SetDlgItemText(IDC_ALARM_CLIPPATH, m_strClipPath);
}

// Every name is tested in turn, but the names are distinct, so at most one action runs per click.
void CAlarmPanel::OnSkinButton(CString strName) {
  if (strName == "BTN_PlayAudio") TogglePlayAudio();
  if (strName == "BTN_BrowseAudio") BrowseAudio();
  if (strName == "BTN_CaptureClip") ToggleCaptureClip();
  if (strName == "BTN_BrowseClip") BrowseClip();
  if (strName == "BTN_Mail") ToggleMail();
  if (strName == "BTN_Quota") ToggleQuota();
  if (strName == "BTN_AttachX1") SetAttach(1);
  if (strName == "BTN_AttachX3") SetAttach(3);
  if (strName == "BTN_AttachX5") SetAttach(5);
  if (strName == "BTN_IntervalX1") SetInterval(1);
  if (strName == "BTN_IntervalX3") SetInterval(3);
  if (strName == "BTN_IntervalX5") SetInterval(5);
  if (strName == "BTN_Apply") {
    // The quota field is read only here, before the panel closes, so Cancel leaves m_nLimitSize
    // unchanged; it is read as a signed number.
    m_nLimitSize = static_cast<int>(GetDlgItemInt(IDC_ALARM_LIMITSIZE, nullptr, TRUE));
    ClosePanel(ACT_APPLY);
  }
  if (strName == "BTN_Cancel") ClosePanel(ACT_CANCEL);
}
