// quorbel-live: the program's entry.
#include "close_signals.h"
#include "monitor_app.h"

namespace {
CMonitorApp theApp;
}  // namespace

int main(int argc, char** argv) {
  // Before any other thread exists, so that no thread dies of a termination signal.
  CCloseSignals closeSignals;
  return AfxWinMain(argc, argv);
}
