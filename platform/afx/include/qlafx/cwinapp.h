// CWinApp: the application object. The program defines one; AfxWinMain, called from
// main, makes the application's event loop with the program's arguments, runs
// InitInstance, then the loop while InitInstance asks for it, and ExitInstance.
#pragma once

#include <qlafx/cwnd.h>

class CWinApp {
 public:
  // The application's name, as message boxes show it; by default the program's file name.
  explicit CWinApp(LPCSTR appName = nullptr);
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  virtual ~CWinApp();

  // FALSE ends the program without running the loop (a dialog-based program runs its
  // main dialog modally in here).
  virtual BOOL InitInstance();
  virtual int ExitInstance();
  virtual int Run();
  // The look of 3-D controls is the toolkit's own: nothing to switch on.
  BOOL Enable3dControls() { return TRUE; }

  CWnd* m_pMainWnd = nullptr;
  CString m_pszAppName;
};

CWinApp* AfxGetApp();
// The application's name; the program's file name while there is no application object.
LPCSTR AfxGetAppName();
// The whole life of the program: returns its exit code.
int AfxWinMain(int argc, char** argv);
