// Stand-ins for the outside library that reports the DirectX version: built once per
// version reported, and once without the function.
#include <cstdint>

#ifdef QL_DXVERSION
extern "C" __attribute__((visibility("default"))) uint32_t GetDXVersion() { return QL_DXVERSION; }
#else
extern "C" __attribute__((visibility("default"))) uint32_t GetDirectXVersionUnderAnotherName() { return 0x900; }
#endif
