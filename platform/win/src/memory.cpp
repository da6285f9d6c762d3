/*
 * Implements the local and global allocation calls on malloc, calloc and free. Any flag other than
 * zero-initialise fails with ERROR_INVALID_PARAMETER.
 */
#include "qlwin/memory.h"

#include "qlwin/error.h"

#include <cstdlib>

namespace {

constexpr UINT kZeroInit = 0x0040;

void* Allocate(UINT flags, SIZE_T bytes) {
  if (flags & ~kZeroInit) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A zero-byte request still gets a block of its own.
  const SIZE_T size = bytes ? bytes : 1;
  void* block = (flags & kZeroInit) ? std::calloc(1, size) : std::malloc(size);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

}  // namespace

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return Allocate(uFlags, uBytes); }

HLOCAL LocalFree(HLOCAL hMem) {
  std::free(hMem);
  // Always reports success by returning null; freeing null does nothing.
  return nullptr;
}

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return Allocate(uFlags, dwBytes); }

HGLOBAL GlobalFree(HGLOBAL hMem) {
  std::free(hMem);
  return nullptr;
}
