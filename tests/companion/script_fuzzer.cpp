// The companion's script reader on arbitrary text: it either takes the script whole or
// leaves the policy as it was.
#include "companion_policy.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CCompanionPolicy policy;
  std::string error;
  const bool taken = policy.LoadScript(std::string(reinterpret_cast<const char*>(data), size), &error);
  if (taken != error.empty()) std::abort();  // a reason exactly when refused
  const CCompanionPolicy usual;
  if (!taken && policy.BeginCommands() != usual.BeginCommands()) std::abort();
  for (LPARAM code = FIRST_ALARM_CODE - 1; code <= LAST_ALARM_CODE + 1; ++code)
    if (policy.RepeatInterval(code) == 0) std::abort();
  return 0;
}
