#include "monitor_app.h"

#include "close_signals.h"
#include "monitor_dlg.h"

#include <qlafx/message_box.h>
#include <qlwin/library.h>

#include <cstdio>

using PFNGETDXVERSION = DWORD (*)();

DWORD ProbeDirectXVersion(LPCSTR lpszLibrary) {
  DWORD dwVersion = DXVERSION_LEAST;
  if (HMODULE hModule = LoadLibrary(lpszLibrary)) {
    if (const auto pfnGetVersion = reinterpret_cast<PFNGETDXVERSION>(GetProcAddress(hModule, DXVERSION_FUNCTION)))
      dwVersion = pfnGetVersion();
    FreeLibrary(hModule);
  }
  return dwVersion;
}

BOOL CMonitorApp::InitInstance() {
  Enable3dControls();
  // Two copies on one settings file would share the companion's window and each other's
  // alarms, and the one closed last would overwrite the other's settings.
  m_pMutex = std::make_unique<CNamedMutex>(MUTEX_NAME);
  if (m_pMutex->AlreadyExists()) {
    const char* pszFile = m_pMutex->SettingsFile().c_str();
    std::fprintf(stderr, "quorbel-live: another copy runs on the settings file %s; this copy ends\n", pszFile);
    // A termination signal ends the box as its OK button does.
    EndLoopsOnCloseSignal();
    CString strText;
    strText.Format(MSG_ALREADY_RUNNING, pszFile);
    AfxMessageBox(strText, MB_OK | MB_ICONERROR);
    m_nExitCode = 1;
    return FALSE;
  }
  if (ProbeDirectXVersion(DXVERSION_LIBRARY) < DXVERSION_LEAST) {
    AfxMessageBox(MSG_UPGRADE_DIRECTX, MB_OK);
    return FALSE;
  }
  CMonitorDlg dlg;
  m_pMainWnd = &dlg;
  if (dlg.DoModal() == IDABORT) m_nExitCode = 1;
  m_pMainWnd = nullptr;
  return FALSE;
}

int CMonitorApp::ExitInstance() { return m_nExitCode; }
