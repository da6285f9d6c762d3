#include "qlwin/error.h"

namespace {

// Lives in the shared library, so the program and its plug-ins see one value per thread.
thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }
