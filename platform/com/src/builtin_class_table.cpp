/*
 * Keeps a process-wide list of class identifiers and their creation functions, with one mutex so
 * that registrations made while libraries load and lookups from any thread may overlap.
 */
#include "builtin_class_table.h"

#include <mutex>
#include <vector>

namespace {

struct BuiltinClass {
  CLSID clsid;
  LPFNCREATEINSTANCE pfnCreate;
};

// Filled while the platform libraries load, read by any thread afterwards.
class BuiltinClassTable {
 public:
  // A function-local static is built on first use, so registering objects in other libraries find
  // it ready whatever their order of initialisation.
  static BuiltinClassTable& Instance() {
    static BuiltinClassTable table;
    return table;
  }

  bool Add(REFCLSID rclsid, LPFNCREATEINSTANCE pfnCreate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A duplicate identifier is refused and the entry already there stays.
    if (FindLocked(rclsid)) return false;
    m_classes.push_back({rclsid, pfnCreate});
    return true;
  }

  LPFNCREATEINSTANCE Find(REFCLSID rclsid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindLocked(rclsid);
  }

 private:
  LPFNCREATEINSTANCE FindLocked(REFCLSID rclsid) const {
    for (const BuiltinClass& entry : m_classes) {
      if (IsEqualCLSID(entry.clsid, rclsid)) return entry.pfnCreate;
    }
    return nullptr;
  }

  std::mutex m_mutex;
  std::vector<BuiltinClass> m_classes;
};

}  // namespace

BOOL CoRegisterBuiltinClass(REFCLSID rclsid, LPFNCREATEINSTANCE pfnCreate) {
  // Refusing NULL keeps NULL from Find meaning only that the class is not built in.
  if (!pfnCreate) return FALSE;
  return BuiltinClassTable::Instance().Add(rclsid, pfnCreate) ? TRUE : FALSE;
}

LPFNCREATEINSTANCE FindBuiltinClass(REFCLSID rclsid) { return BuiltinClassTable::Instance().Find(rclsid); }
