/*
 * Task memory over malloc and free; zero-byte requests allocate one byte.
 */
#include "qlcom/com.h"

#include <cstdlib>

LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }
