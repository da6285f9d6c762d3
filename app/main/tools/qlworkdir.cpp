// qlworkdir
// Prints the working folder that the settings name (WorkDir under the settings key).
// Exit status: 0 printed, 1 the key or the value is missing or empty.
#include <common/registry_key.h>
#include <common/settings_key.h>

#include <cstdio>
#include <string>

int main() {
  CRegistryKey key;
  std::string workDir;
  const BOOL found = key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE) && key.QueryString("WorkDir", &workDir);
  key.Close();
  if (!found || workDir.empty()) return 1;
  std::printf("%s\n", workDir.c_str());
  return 0;
}
