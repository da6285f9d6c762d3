// The application object and the program's run.
#include <qlafx/cwinapp.h>

#include <qlafx/message_loop.h>

#include "window_object.h"

#include <QApplication>

#include <cerrno>

namespace {
CWinApp*& theApp() {
  static CWinApp* app = nullptr;
  return app;
}

LPCSTR programName() { return program_invocation_short_name; }
}  // namespace

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName ? appName : programName()) { theApp() = this; }

CWinApp::~CWinApp() {
  if (theApp() == this) theApp() = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
  RunMessageLoop();
  return ExitInstance();
}

CWinApp* AfxGetApp() { return theApp(); }

LPCSTR AfxGetAppName() { return theApp() ? static_cast<LPCSTR>(theApp()->m_pszAppName) : programName(); }

int AfxWinMain(int argc, char** argv) {
  // The program's own arguments reach the toolkit (for example -platform).
  // Kept to the end of the process, as the layer keeps the one it makes itself.
  static int arguments = argc;
  static QApplication* application = QCoreApplication::instance() ? nullptr : new QApplication(arguments, argv);
  (void)application;
  qlafx::ensureApplication();
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  if (!app->InitInstance()) {
    // A program whose work ended in InitInstance (a modal main dialog) ends here.
    return app->ExitInstance();
  }
  if (app->m_pMainWnd) AfxSetMainWnd(app->m_pMainWnd);
  return app->Run();
}
