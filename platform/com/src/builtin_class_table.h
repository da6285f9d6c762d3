// The built-in class table as the creation functions see it.
#pragma once

#include "qlcom/builtin_class.h"

// The creation function of a built-in class; NULL when the class is not built in.
LPFNCREATEINSTANCE FindBuiltinClass(REFCLSID rclsid);
