// The settings of the main window: plain fields, read once at start-up and written back
// when the program closes, under QUORBEL_SETTINGS_KEY in HKEY_LOCAL_MACHINE.
//
// CMonitorDlg derives from this class beside its dialog base, so that the fields and
// LoadSettings / SaveSettings are its own members.
#pragma once

#include <qlafx/cstring.h>
#include <qlwin/types.h>

#include <map>
#include <string>

class CRegistryKey;

class CMonitorSettings {
 public:
  // The start values: what the fields hold when the key is absent.
  CMonitorSettings();

  // Reads every value, strings whole; writes the default of a value that is missing
  // where it has one. Numbers outside the panels' choices become the nearest choice;
  // without a working folder from the settings, the default one (common/work_dir.h).
  void LoadSettings();
  // Writes every value but WorkDir, as one change: all of them are stored or none (the
  // registry names a save that fails on standard error).
  void SaveSettings();

  CString m_strWorkDir;
  CString m_strCurrentDevice;
  int m_nVideoSource;
  CString m_strMailServer;
  CString m_strMailUserName;
  CString m_strMailPassword;
  CString m_strMailTo;
  CString m_strMailFrom;
  CString m_strMailSubject;
  CString m_strMailContent;
  BOOL m_bAlarmSound;
  CString m_strAlarmSoundPath;
  BOOL m_bAlarmClip;
  CString m_strAlarmClipPath;
  BOOL m_bAlarmMail;
  BOOL m_bAlarmHasLimit;
  int m_nAlarmLimitSize;
  int m_nAlarmAttach;
  int m_nAlarmInterval;
  int m_nSensitiveInterval;
  int m_nSensitiveLevel;
  CString m_strRemoteUsername;
  CString m_strRemotePassword;

 private:
  void LoadStringSetting(CRegistryKey& readKey, CRegistryKey* pWriteKey, LPCSTR lpszName, CString& strField);
  void LoadNumberSetting(CRegistryKey& readKey, CRegistryKey* pWriteKey, LPCSTR lpszName, int& nField, DWORD dwDefault);
  void LoadPasswordSetting(CRegistryKey& readKey, CRegistryKey& writeKey, LPCSTR lpszName, CString& strField);
  void SaveStringSetting(CRegistryKey& key, LPCSTR lpszName, const CString& strField);
  void SavePasswordSetting(CRegistryKey& key, LPCSTR lpszName, const CString& strField);

  // Remembers a stored value that could not be taken into its field (a password this
  // machine cannot decrypt), with the field as it was left; SaveSettings keeps the
  // stored value while the field still holds that.
  void KeepStored(LPCSTR lpszName, const CString& strField);
  bool IsKept(LPCSTR lpszName, const CString& strField) const;

  std::map<std::string, CString> m_keptValues;
};
