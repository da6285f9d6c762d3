// CMonitorApp: the program's application object. It refuses to run beside another copy
// on the same settings file and on a DirectX older than 9.0, and runs the main window
// CMonitorDlg modally; the main window's modal loop is the program's only loop, and the
// program ends when the main window closes.
#pragma once

#include <qlafx/cwinapp.h>
#include <qlwin/named_mutex.h>

#include <memory>

// Held while the program runs: a second copy on the same settings file finds it taken.
constexpr char MUTEX_NAME[] = "TESSARO QUORBEL ONLY";
constexpr char MSG_ALREADY_RUNNING[] =
    "Quorbel Live is already running on the settings file %s.\n\n"
    "This copy ends. A copy of its own needs settings of its own: QUORBEL_REGISTRY and QUORBEL_WINDOW_DIR.";

// The outside library that reports the installed DirectX version, and its function.
constexpr char DXVERSION_LIBRARY[] = "DXVersion.dll";
constexpr char DXVERSION_FUNCTION[] = "GetDXVersion";
// DirectX 9.0.
constexpr DWORD DXVERSION_LEAST = 0x900;
constexpr char MSG_UPGRADE_DIRECTX[] = "Please upgrade your DirectX!";

// The version that the library reports; 0x900 when the library cannot be loaded or
// lacks the function. The library is unloaded again.
DWORD ProbeDirectXVersion(LPCSTR lpszLibrary);

class CMonitorApp : public CWinApp {
 public:
  CMonitorApp() : CWinApp("Quorbel Live") {}
  // Always FALSE: the program's work is done when the main window has closed.
  BOOL InitInstance() override;
  // The program's exit status: 1 when another copy runs on the settings file or the
  // main window could not start, else 0.
  int ExitInstance() override;

 private:
  std::unique_ptr<CNamedMutex> m_pMutex;
  int m_nExitCode = 0;
};
