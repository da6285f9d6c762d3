#include "monitor_app.h"

#include "monitor_dlg.h"

#include <qlafx/message_box.h>
#include <qlwin/library.h>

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
