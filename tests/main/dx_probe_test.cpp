// The DirectX probe of the start-up: the version the library reports, or 0x900 when
// the library or its function is missing; below 0x900 the program ends with a message.
#include <monitor_app.h>

#include <qlafx/message_box.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ProbeCase {
  const char* library;
  DWORD dwVersion;
};

const ProbeCase kProbeCases[] = {
    {QL_DX_LIBRARY_DIR "/dx800/libdxversion.so", 0x800},        {QL_DX_LIBRARY_DIR "/dx8ff/libdxversion.so", 0x8FF},
    {QL_DX_LIBRARY_DIR "/dx900/libdxversion.so", 0x900},        {QL_DX_LIBRARY_DIR "/dx901/libdxversion.so", 0x901},
    {QL_DX_LIBRARY_DIR "/dxnofunction/libdxversion.so", 0x900}, {QL_DX_LIBRARY_DIR "/missing/libdxversion.so", 0x900},
};

TEST(DirectXProbeTest, ReportsTheLibrarysVersionOr0x900) {
  for (const ProbeCase& c : kProbeCases) EXPECT_EQ(ProbeDirectXVersion(c.library), c.dwVersion) << c.library;
}

// The program's own library name reaches the library by its Linux name on the search
// path, which this suite points at a library reporting 0x8FF.
TEST(DirectXProbeTest, AnOlderVersionEndsTheStartUpWithTheMessageAndNoWindow) {
  ASSERT_EQ(ProbeDirectXVersion(DXVERSION_LIBRARY), 0x8FFu);
  std::vector<std::string> messages;
  const MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& request) {
    messages.push_back(request.text);
    return IDOK;
  });
  CMonitorApp app;
  EXPECT_FALSE(app.InitInstance());
  SetMessageBoxHook(previous);
  EXPECT_EQ(messages, std::vector<std::string>{"Please upgrade your DirectX!"});
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

}  // namespace
