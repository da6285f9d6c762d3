// The machine key of data protection.
#pragma once

#include "qlwin/types.h"

#include <sodium.h>

// Reads the key, making it first when there is none. Returns ERROR_SUCCESS or a system
// error code; a key file of the wrong size is ERROR_INVALID_DATA and is left alone.
DWORD GetMachineKey(unsigned char key[crypto_secretbox_KEYBYTES]);
