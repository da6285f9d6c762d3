// The built-in class table as the creation functions see it.
#pragma once

#include "qlcom/builtin_class.h"
#include "qlcom/class_factory.h"

// A new class factory for a built-in class, with one reference; NULL when the class is
// not built in.
IClassFactory* FindBuiltinClassFactory(REFCLSID rclsid);
