#include "monitor_settings.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <common/work_dir.h>

#include <qlwin/crypt.h>
#include <qlwin/memory.h>
#include <qlwin/registry.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The longest sampling interval taken from the settings, in frames.
constexpr int kLongestSensitiveInterval = 30;

// The local machine's protected form of a password.
BOOL ProtectText(const CString& strText, std::vector<BYTE>* pBlob) {
  DATA_BLOB in{static_cast<DWORD>(strText.GetLength()),
               reinterpret_cast<BYTE*>(const_cast<char*>(static_cast<LPCSTR>(strText)))};
  DATA_BLOB out{0, nullptr};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN,
                        &out)) {
    return FALSE;
  }
  pBlob->assign(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return TRUE;
}

// FALSE when the blob was not protected on this machine or has been damaged.
BOOL UnprotectText(std::vector<BYTE>& blob, CString* pstrText) {
  DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
  DATA_BLOB out{0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return FALSE;
  const auto* text = reinterpret_cast<const char*>(out.pbData);
  *pstrText = CString(text, static_cast<int>(strnlen(text, out.cbData)));
  LocalFree(out.pbData);
  return TRUE;
}

}  // namespace

CMonitorSettings::CMonitorSettings()
    : m_nVideoSource(0),
      m_bAlarmSound(FALSE),
      m_bAlarmClip(FALSE),
      m_bAlarmMail(FALSE),
      m_bAlarmHasLimit(FALSE),
      m_nAlarmLimitSize(0),
      m_nAlarmAttach(1),
      m_nAlarmInterval(1),
      m_nSensitiveInterval(1),
      m_nSensitiveLevel(3) {}

void CMonitorSettings::LoadSettings() {
  m_keptValues.clear();
  // Defaults are still taken in memory when the key cannot be written.
  CRegistryKey writeKey;
  writeKey.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE);
  CRegistryKey readKey;
  if (readKey.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE)) {
    LoadStringSetting(readKey, nullptr, "WorkDir", m_strWorkDir);
    LoadStringSetting(readKey, nullptr, "CurrentDevice", m_strCurrentDevice);
    LoadNumberSetting(readKey, nullptr, "VideoSource", m_nVideoSource, 0);
    LoadStringSetting(readKey, &writeKey, "Mail_MailServer", m_strMailServer);
    LoadStringSetting(readKey, &writeKey, "Mail_UserName", m_strMailUserName);
    LoadPasswordSetting(readKey, writeKey, "Mail_Password", m_strMailPassword);
    LoadStringSetting(readKey, &writeKey, "Mail_MailTo", m_strMailTo);
    LoadStringSetting(readKey, &writeKey, "Mail_MailFrom", m_strMailFrom);
    LoadStringSetting(readKey, &writeKey, "Mail_MailSubject", m_strMailSubject);
    LoadStringSetting(readKey, &writeKey, "Mail_MailContent", m_strMailContent);
    LoadNumberSetting(readKey, &writeKey, "Alarm_Sound", m_bAlarmSound, 0);
    LoadStringSetting(readKey, &writeKey, "Alarm_SoundPath", m_strAlarmSoundPath);
    LoadNumberSetting(readKey, &writeKey, "Alarm_Clip", m_bAlarmClip, 0);
    LoadStringSetting(readKey, &writeKey, "Alarm_ClipPath", m_strAlarmClipPath);
    LoadNumberSetting(readKey, &writeKey, "Alarm_Mail", m_bAlarmMail, 0);
    LoadNumberSetting(readKey, &writeKey, "Alarm_HasLimit", m_bAlarmHasLimit, 0);
    LoadNumberSetting(readKey, &writeKey, "Alarm_LimitSize", m_nAlarmLimitSize, 10);
    LoadNumberSetting(readKey, &writeKey, "Alarm_Attach", m_nAlarmAttach, 1);
    LoadNumberSetting(readKey, &writeKey, "Alarm_Interval", m_nAlarmInterval, 1);
    LoadNumberSetting(readKey, &writeKey, "Sensitive_Interval", m_nSensitiveInterval, 1);
    LoadNumberSetting(readKey, &writeKey, "Sensitive_Level", m_nSensitiveLevel, 3);
    // A value edited by hand or brought from elsewhere counts as the nearest one the
    // panels offer, for every user of it alike.
    m_nAlarmAttach = std::clamp(m_nAlarmAttach, 1, 5);
    m_nAlarmInterval = std::clamp(m_nAlarmInterval, 1, 5);
    m_nSensitiveLevel = std::clamp(m_nSensitiveLevel, 1, 5);
    // No panel edits the sampling interval; a hand-set one is kept while the detector
    // still compares at least once a second at 30 frames a second, far within the quiet
    // polls that end an alarm.
    m_nSensitiveInterval = std::clamp(m_nSensitiveInterval, 1, kLongestSensitiveInterval);
    LoadStringSetting(readKey, &writeKey, "Remote_Username", m_strRemoteUsername);
    LoadPasswordSetting(readKey, writeKey, "Remote_Password", m_strRemotePassword);
  }
  writeKey.Close();
  readKey.Close();
  if (m_strWorkDir.IsEmpty()) m_strWorkDir = GetDefaultWorkDir().c_str();
}

void CMonitorSettings::SaveSettings() {
  CRegistryKey key;
  if (!key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE)) return;
  SaveStringSetting(key, "CurrentDevice", m_strCurrentDevice);
  key.SetDWORD("VideoSource", static_cast<DWORD>(m_nVideoSource));
  SaveStringSetting(key, "Mail_MailServer", m_strMailServer);
  SaveStringSetting(key, "Mail_UserName", m_strMailUserName);
  SavePasswordSetting(key, "Mail_Password", m_strMailPassword);
  SaveStringSetting(key, "Mail_MailFrom", m_strMailFrom);
  SaveStringSetting(key, "Mail_MailTo", m_strMailTo);
  SaveStringSetting(key, "Mail_MailSubject", m_strMailSubject);
  SaveStringSetting(key, "Mail_MailContent", m_strMailContent);
  key.SetDWORD("Alarm_Sound", m_bAlarmSound ? 1 : 0);
  SaveStringSetting(key, "Alarm_SoundPath", m_strAlarmSoundPath);
  key.SetDWORD("Alarm_Clip", m_bAlarmClip ? 1 : 0);
  SaveStringSetting(key, "Alarm_ClipPath", m_strAlarmClipPath);
  key.SetDWORD("Alarm_Mail", m_bAlarmMail ? 1 : 0);
  key.SetDWORD("Alarm_HasLimit", m_bAlarmHasLimit ? 1 : 0);
  key.SetDWORD("Alarm_LimitSize", static_cast<DWORD>(m_nAlarmLimitSize));
  key.SetDWORD("Alarm_Attach", static_cast<DWORD>(m_nAlarmAttach));
  key.SetDWORD("Alarm_Interval", static_cast<DWORD>(m_nAlarmInterval));
  key.SetDWORD("Sensitive_Interval", static_cast<DWORD>(m_nSensitiveInterval));
  key.SetDWORD("Sensitive_Level", static_cast<DWORD>(m_nSensitiveLevel));
  SaveStringSetting(key, "Remote_Username", m_strRemoteUsername);
  SavePasswordSetting(key, "Remote_Password", m_strRemotePassword);
  key.Close();
}

// pWriteKey NULL: the value has no default, and a missing one leaves the field as it is.
void CMonitorSettings::LoadStringSetting(CRegistryKey& readKey, CRegistryKey* pWriteKey, LPCSTR lpszName,
                                         CString& strField) {
  std::string strValue;
  if (readKey.QueryString(lpszName, &strValue)) {
    strField = strValue.c_str();
    return;
  }
  if (!pWriteKey) return;
  strField.Empty();
  pWriteKey->SetString(lpszName, "");
}

void CMonitorSettings::LoadNumberSetting(CRegistryKey& readKey, CRegistryKey* pWriteKey, LPCSTR lpszName, int& nField,
                                         DWORD dwDefault) {
  DWORD dwValue = 0;
  if (readKey.QueryDWORD(lpszName, &dwValue)) {
    nField = static_cast<int>(dwValue);
    return;
  }
  if (!pWriteKey) return;
  nField = static_cast<int>(dwDefault);
  pWriteKey->SetDWORD(lpszName, dwDefault);
}

// A password is stored protected as REG_BINARY; one stored in clear as REG_SZ is taken
// as it is and replaced by the protected form at the next save.
void CMonitorSettings::LoadPasswordSetting(CRegistryKey& readKey, CRegistryKey& writeKey, LPCSTR lpszName,
                                           CString& strField) {
  DWORD dwType = REG_NONE;
  if (readKey.QueryType(lpszName, &dwType)) {
    if (dwType == REG_SZ) {
      std::string strValue;
      if (readKey.QueryString(lpszName, &strValue)) strField = strValue.c_str();
      return;
    }
    if (dwType == REG_BINARY) {
      // A password this machine cannot decrypt (copied from elsewhere, damaged) stays
      // stored as it is: it is not lost to an empty one.
      std::vector<BYTE> blob;
      if (!readKey.QueryBinary(lpszName, &blob) || !UnprotectText(blob, &strField)) KeepStored(lpszName, strField);
      return;
    }
  }
  strField.Empty();
  std::vector<BYTE> emptyBlob;
  if (ProtectText(strField, &emptyBlob)) {
    writeKey.SetBinary(lpszName, emptyBlob.data(), static_cast<DWORD>(emptyBlob.size()));
  }
}

void CMonitorSettings::SaveStringSetting(CRegistryKey& key, LPCSTR lpszName, const CString& strField) {
  if (IsKept(lpszName, strField)) return;
  key.SetString(lpszName, strField);
}

// Never in clear: when the password cannot be protected, the stored value stays.
void CMonitorSettings::SavePasswordSetting(CRegistryKey& key, LPCSTR lpszName, const CString& strField) {
  if (IsKept(lpszName, strField)) return;
  std::vector<BYTE> blob;
  if (ProtectText(strField, &blob)) key.SetBinary(lpszName, blob.data(), static_cast<DWORD>(blob.size()));
}

void CMonitorSettings::KeepStored(LPCSTR lpszName, const CString& strField) { m_keptValues[lpszName] = strField; }

bool CMonitorSettings::IsKept(LPCSTR lpszName, const CString& strField) const {
  const auto kept = m_keptValues.find(lpszName);
  return kept != m_keptValues.end() && kept->second == strField;
}
