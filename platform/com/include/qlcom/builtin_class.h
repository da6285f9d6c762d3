// The built-in class table: classes that live in the platform libraries themselves and
// are created without any registration, ahead of registered servers.
#pragma once

#include <qlcom/class_factory.h>

// Adds a class; FALSE when the identifier is already in the table (the first stays).
BOOL CoRegisterBuiltinClass(REFCLSID rclsid, LPFNCREATEINSTANCE pfnCreate);

// Adds a class when its library is loaded: a namespace-scope object in the source file
// of the class, e.g. `const CBuiltinClass g_sampleGrabber(CLSID_SampleGrabber, &Create);`
class CBuiltinClass {
 public:
  CBuiltinClass(REFCLSID rclsid, LPFNCREATEINSTANCE pfnCreate) { CoRegisterBuiltinClass(rclsid, pfnCreate); }
};
