// Loaded by the dynamic-library tests: an exported value and a function that reports
// the file of the library it lives in.
#include <qlwin/library.h>

extern "C" {

int g_testModuleValue = 42;

DWORD TestModuleFileName(LPSTR buffer, DWORD size) { return GetModuleFileName(GetCurrentModule(), buffer, size); }

}  // extern "C"
