/* Record sizes and offsets as compiled from C. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kLayoutEntries = 8 };
void ReadLayoutFromC(size_t layout[kLayoutEntries]);

#ifdef __cplusplus
}
#endif
