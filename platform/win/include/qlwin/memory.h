// Fixed memory blocks from the local and global heaps, as buffers handed between the
// platform and its callers are allocated. Both heaps are the C heap; a block must go
// back to the heap it came from.
#pragma once

#include <qlwin/types.h>

using HLOCAL = void*;
using HGLOBAL = void*;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Only fixed blocks: the handle is the block's address. NULL with
// ERROR_NOT_ENOUGH_MEMORY when there is no memory, ERROR_INVALID_PARAMETER for a
// movable block.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
// NULL when freed.
HLOCAL LocalFree(HLOCAL hMem);

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
HGLOBAL GlobalFree(HGLOBAL hMem);
