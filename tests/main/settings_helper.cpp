// A process that saves the settings as the close does, for the tests of a save that is
// killed or cannot be written.
//   settings_helper save GENERATION SAVES
// loads the settings, stops itself (SIGSTOP) until the test continues it, then saves
// every setting SAVES times, with the values of GENERATION, GENERATION + 1, GENERATION,
// ... in turn. Exit status 0 once done.
#include "settings_generations.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "save") != 0) return 2;
  const int generation = std::atoi(argv[2]);
  const int saves = std::atoi(argv[3]);
  CMonitorSettings settings;
  settings.LoadSettings();
  raise(SIGSTOP);
  for (int i = 0; i < saves; ++i) {
    SetGeneration(settings, generation + i % 2);
    settings.SaveSettings();
  }
  return 0;
}
