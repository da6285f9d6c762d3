// The machine key of data protection.
#pragma once

#include "qlwin/types.h"

#include <sodium.h>

// Reads the key, making it first when there is none. Returns ERROR_SUCCESS or a system
// error code; a key file of the wrong size is ERROR_INVALID_DATA, one that another user
// owns or that group or others may use is ERROR_ACCESS_DENIED, and either is left alone.
DWORD GetMachineKey(unsigned char key[crypto_secretbox_KEYBYTES]);
