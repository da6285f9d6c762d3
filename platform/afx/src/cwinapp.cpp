// The application object and the program's run.
#include <qlafx/cwinapp.h>

#include <qlafx/message_loop.h>

#include "window_object.h"

#include <QApplication>

namespace {
CWinApp*& theApp() {
  static CWinApp* app = nullptr;
  return app;
}
}  // namespace

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName ? appName : "") { theApp() = this; }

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
