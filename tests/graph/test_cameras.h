// Synthetic cameras for tests: the environment that names them, and their filters as
// the system device enumerator hands them out.
#pragma once

#include <test_filters.h>

#include <qlcom/com_ptr.h>
#include <qlmedia/device_enum.h>

#include <string>
#include <vector>

// Sets an environment variable for the life of the object (NULL unsets it).
class CScopedEnv {
 public:
  CScopedEnv(const char* pName, const char* pValue);
  CScopedEnv(const CScopedEnv&) = delete;
  CScopedEnv& operator=(const CScopedEnv&) = delete;
  ~CScopedEnv();

 private:
  std::string m_name;
  bool m_bHadValue;
  std::string m_oldValue;
};

// QUORBEL_TEST_CAMERAS set to the text, and real devices hidden.
class CTestCameras {
 public:
  explicit CTestCameras(const char* pCameras) : m_cameras("QUORBEL_TEST_CAMERAS", pCameras) {}

 private:
  CScopedEnv m_v4l2{"QUORBEL_V4L2", "0"};
  CScopedEnv m_cameras;
};

// The monikers of the video input category, in order; empty when there are none.
std::vector<CComPtr<IMoniker>> VideoInputMonikers();

// The friendly name a moniker's property bag gives.
std::u16string FriendlyName(IMoniker* pMoniker);

// The source filter of the index-th video input device.
CComPtr<IBaseFilter> BindCamera(size_t index);
