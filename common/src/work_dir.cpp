/*
 * Chooses the working folder: the WorkDir setting when it names one, else the start folder or the
 * program's own folder.
 */
#include "common/work_dir.h"

#include "common/registry_key.h"
#include "common/settings_key.h"

#include <qlwin/library.h>
#include <qlwin/path.h>

#include <climits>

std::string GetDefaultWorkDir() {
  const std::string start = GetStartFolder();
  if (!start.empty() && start != "/") return start;
  char program[PATH_MAX];
  const DWORD length = GetModuleFileName(nullptr, program, sizeof program);
  if (length == 0 || length >= sizeof program) return start;
  std::string folder(program, length);
  // /opt/ql/quorbel gives /opt/ql; a program at the root leaves an empty string, so the start
  // folder is returned.
  folder.erase(folder.rfind('/'));
  return folder.empty() ? start : folder;
}

std::string GetWorkDir() {
  CRegistryKey key;
  std::string workDir;
  if (key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE)) key.QueryString("WorkDir", &workDir);
  key.Close();
  return workDir.empty() ? GetDefaultWorkDir() : workDir;
}
