// The platform pieces under the mail client: code pages, time zones, Winsock names
// and the Internet library with the dial-up holder.
#include "mail/internet_dialer.h"

#include <qlwin/codepage.h>
#include <qlwin/error.h>
#include <qlwin/library.h>
#include <qlwin/timezone.h>
#include <qlwin/winsock.h>

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Error left by both dial operations when they cannot act, checked through GetLastError.
constexpr DWORD kCallNotImplemented = 120;

// Measures with CP_ACP but converts with CP_UTF8; the two agree only because the process code page
// is UTF-8, which the next test checks. Empty input gives needed 0, so the second call is skipped
// and an empty string comes back.
std::u16string ToWide(const std::string& text, DWORD flags = 0) {
  const int needed = MultiByteToWideChar(CP_ACP, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  if (needed > 0) {
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), wide.data(), needed),
              needed);
  }
  return wide;
}

TEST(CodePage, TheProcessCodePageIsUtf8) { EXPECT_EQ(GetACP(), CP_UTF8); }

TEST(CodePage, MultiByteTextBecomesUtf16WithBrokenBytesReplaced) {
  const struct {
    std::string text;
    std::u16string wide;
  } cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\xD83D\xDE00"},
      {"\xE9x", u"\xFFFDx"},
      {"\xE2\x82", u"\xFFFD"},
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"\xC0\xAF", u"\xFFFD\xFFFD"},
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  // Lengths are passed explicitly, so the embedded NUL of the last case is converted like any
  // other character instead of ending the input.
  for (const auto& c : cases) EXPECT_EQ(ToWide(c.text), c.wide) << c.text;
}

// Every case must return 0 and leave its listed error; the buffers hold only 8 units, so the
// longer inputs overflow them.
TEST(CodePage, ConversionsReportTheirFailures) {
  char16_t wide[8];
  char bytes[8];
  const struct {
    std::function<int()> convert;
    DWORD error;
  } cases[] = {
      {[&] { return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xE9", 2, wide, 8); }, 1113},
      {[&] { return MultiByteToWideChar(CP_UTF8, 0, "abcdefghij", 10, wide, 8); }, ERROR_INSUFFICIENT_BUFFER},
      {[&] { return MultiByteToWideChar(1252, 0, "a", 1, wide, 8); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 8); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(CP_UTF8, 0x1, "a", 1, wide, 8); }, 1004},
      {[&] { return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xD800", 1, bytes, 8, nullptr, nullptr); },
       1113},
      {[&] { return WideCharToMultiByte(CP_UTF8, 0, u"\u20AC\u20AC\u20AC", 3, bytes, 8, nullptr, nullptr); },
       ERROR_INSUFFICIENT_BUFFER},
      {[&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 8, "?", nullptr); }, ERROR_INVALID_PARAMETER},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    // Cleared before each call so an error left by an earlier case cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(cases[i].convert(), 0) << "case " << i;
    EXPECT_EQ(GetLastError(), cases[i].error) << "case " << i;
  }
}

TEST(CodePage, Utf16BecomesUtf8AndNulTerminatedLengthsCountTheNul) {
  char bytes[16] = {};
  // CP_ACP converts as UTF-8 here; the result counts bytes written, 6 for these three UTF-16
  // units.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00E9\xD83D\xDE00", 3, bytes, 16, nullptr, nullptr), 6);
  EXPECT_EQ(std::string(bytes, 6), "\xC3\xA9\xF0\x9F\x98\x80");
  // A lone surrogate without the error flag is replaced instead of failing, so three units give
  // five bytes.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x\xD800y", 3, bytes, 16, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(bytes, 5), "x\xEF\xBF\xBDy");
  // A length of -1 means NUL-terminated input and counts the NUL: "ab" gives 3; a null buffer with
  // size 0 only reports that size.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab", -1, nullptr, 0, nullptr, nullptr), 3);
  char16_t wide[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 4), 3);
  // The terminating NUL is written out too.
  EXPECT_EQ(wide[2], u'\0');
}

// Bias is minutes west of UTC, the negation of the TZ offset: -5:30 hours gives -330, 3:30 gives
// 210. DaylightBias is added during daylight time: one hour gives -60, 10 to 11:30 hours gives
// -90. Zones without daylight saving report TIME_ZONE_ID_UNKNOWN.
TEST(TimeZone, OffsetsComeFromTheLocalZone) {
  const struct {
    const char* zone;
    LONG bias;
    LONG daylightBias;
    DWORD state;
  } cases[] = {
      {"UTC0", 0, 0, TIME_ZONE_ID_UNKNOWN},
      {"<+0530>-5:30", -330, 0, TIME_ZONE_ID_UNKNOWN},
      {"<-0330>3:30", 210, 0, TIME_ZONE_ID_UNKNOWN},
      // Daylight saving time all year round.
      {"EST5EDT,0/0,J365/25", 300, -60, TIME_ZONE_ID_DAYLIGHT},
      {"<+10>-10<+1130>-11:30,0/0,J365/25", -600, -90, TIME_ZONE_ID_DAYLIGHT},
  };
  for (const auto& c : cases) {
    // Set before each call, so the expected values check that the call reads the zone currently in
    // TZ.
    setenv("TZ", c.zone, 1);
    TIME_ZONE_INFORMATION info{};
    EXPECT_EQ(GetTimeZoneInformation(&info), c.state) << c.zone;
    EXPECT_EQ(info.Bias, c.bias) << c.zone;
    EXPECT_EQ(info.DaylightBias, c.daylightBias) << c.zone;
  }
  // Removed so later tests see the default zone; a null output pointer is then rejected.
  unsetenv("TZ");
  EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
}

TEST(Winsock, ErrnoValuesMapToWinsockCodes) {
  // EPIPE and ECONNRESET both map to WSAECONNRESET, and a code with no mapping, here ENOENT, comes
  // back unchanged.
  const std::pair<int, int> cases[] = {{ECONNREFUSED, WSAECONNREFUSED},
                                       {ETIMEDOUT, WSAETIMEDOUT},
                                       {EPIPE, WSAECONNRESET},
                                       {ECONNRESET, WSAECONNRESET},
                                       {EINVAL, WSAEINVAL},
                                       {EHOSTUNREACH, WSAEHOSTUNREACH},
                                       {ENOENT, ENOENT}};
  for (const auto& [error, code] : cases) EXPECT_EQ(WSAErrorFromErrno(error), code) << error;
}

// The WSA and plain last-error calls share one value, so whatever is set through either is read
// through the other.
TEST(Winsock, LastErrorIsTheThreadsLastError) {
  WSASetLastError(WSAETIMEDOUT);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAETIMEDOUT));
  SetLastError(22);
  EXPECT_EQ(WSAGetLastError(), 22);
  EXPECT_EQ(closesocket(-1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEBADF);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  WSAPOLLFD entry{fds[0], POLLIN, 0};
  // The empty pipe makes the poll time out after 10 ms with 0 ready; after one byte is written it
  // reports 1 within the second allowed.
  EXPECT_EQ(WSAPoll(&entry, 1, 10), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(WSAPoll(&entry, 1, 1000), 1);
  close(fds[0]);
  close(fds[1]);
}

using ScriptFunction = void (*)(BOOL, DWORD, BOOL);
using CountFunction = int (*)();

TEST(InternetDialer, FollowsTheConnectionStateTheLibraryReports) {
  // Loaded here only to reach its script and attempt-count hooks; the dialer loads the library
  // again by the same name, and the test relies on both reaching the same state.
  HMODULE fake = LoadLibrary("FAKEWININET.DLL");
  ASSERT_NE(fake, nullptr);
  const auto script = reinterpret_cast<ScriptFunction>(GetProcAddress(fake, "FakeWinInetScript"));
  const auto attempts = reinterpret_cast<CountFunction>(GetProcAddress(fake, "FakeWinInetAttempts"));
  ASSERT_TRUE(script && attempts);
  CInternetDialer dialer("FAKEWININET.DLL");
  // Online gives 1 with no attempt; offline with a successful attempt gives 2; a failed attempt
  // gives 0 and leaves its result as the last error.
  const struct {
    BOOL connected;
    DWORD attemptResult;
    int result;
    int attempts;
    DWORD error;
  } cases[] = {
      {TRUE, 0, 1, 0, 0},
      {FALSE, 0, 2, 1, 0},
      {FALSE, 651, 0, 1, 651},
  };
  for (const auto& c : cases) {
    script(c.connected, c.attemptResult, TRUE);
    SetLastError(0);
    EXPECT_EQ(dialer.DialIfOffline(), c.result);
    // The expected counts 0, 1, 1 take each script() call to start the count afresh.
    EXPECT_EQ(attempts(), c.attempts);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // HangUpDialUp returns whatever the script's third argument sets.
  for (BOOL hangUp : {TRUE, FALSE}) {
    script(TRUE, 0, hangUp);
    EXPECT_EQ(dialer.HangUpDialUp(), hangUp);
  }
  FreeLibrary(fake);
}

TEST(InternetDialer, WithoutTheLibraryBothOperationsFailWithNotImplemented) {
  CInternetDialer dialer("NOSUCHINTERNETLIBRARY.DLL");
  SetLastError(0);
  EXPECT_EQ(dialer.DialIfOffline(), 0);
  EXPECT_EQ(GetLastError(), kCallNotImplemented);
  SetLastError(0);
  EXPECT_FALSE(dialer.HangUpDialUp());
  EXPECT_EQ(GetLastError(), kCallNotImplemented);
}

// The rule the library states: an interface other than loopback that is up, running and
// has an IPv4 or IPv6 address. An interface up without an address is no network.
bool HostHasNetwork() {
  ifaddrs* interfaces = nullptr;
  // A failed getifaddrs counts as no network.
  if (getifaddrs(&interfaces) != 0) return false;
  bool found = false;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    const bool hasAddress =
        entry->ifa_addr != nullptr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
    const unsigned flags = entry->ifa_flags;
    // One qualifying entry is enough; getifaddrs lists each address as its own entry, and entries
    // with a null ifa_addr are skipped.
    if (hasAddress && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) found = true;
  }
  freeifaddrs(interfaces);
  return found;
}

TEST(InternetLibrary, ReportsTheHostsNetworkAndCannotDial) {
  const bool online = HostHasNetwork();
  SetLastError(0);
  // The library's free functions, not a CInternetDialer: 1 with a network, else 0 with
  // kCallNotImplemented.
  EXPECT_EQ(DialIfOffline(), online ? 1 : 0);
  if (!online) {
    EXPECT_EQ(GetLastError(), kCallNotImplemented);
  }
  // Hanging up succeeds here whatever the network state.
  EXPECT_TRUE(HangUpDialUp());
}

// In a network namespace of its own: a pair of virtual interfaces, up and running but
// without an address (IPv6 is off, so none comes by itself), is no network; an address
// makes one. Only the private namespace sees the address.
TEST(InternetLibrary, AnInterfaceUpWithoutAnAddressIsOffline) {
  // Only the child enters the new namespace, leaving the test process's network as it was; it
  // reports through its exit status: 77 and 78 mean skip, 1 that the bare interfaces counted as
  // network, 2 that the address did not.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit rather than exit, so the forked copy runs no atexit handlers and flushes no inherited
    // stdio buffers.
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    // IPv6 is turned off for existing and future interfaces so no automatic address appears on the
    // pair and makes it count as online.
    const char* const setup =
        "echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6 && echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6 &&"
        " ip link add ql0 type veth peer name ql1 && ip link set ql0 up && ip link set ql1 up";
    if (std::system(setup) != 0) _exit(78);
    CInternetDialer dialer;
    SetLastError(0);
    const bool offline = dialer.DialIfOffline() == 0 && GetLastError() == kCallNotImplemented;
    if (std::system("ip addr add 192.0.2.1/24 dev ql0") != 0) _exit(78);
    const bool online = dialer.DialIfOffline() == 1;
    // 0 only when both checks hold; a failed first check gives 1 whatever the second found.
    _exit(offline && online ? 0 : offline ? 2 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal fails here rather than being read as an exit code.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no permission to make a network namespace";
  if (WEXITSTATUS(status) == 78) GTEST_SKIP() << "no ip tool or virtual interfaces here";
  EXPECT_NE(WEXITSTATUS(status), 1) << "an interface up without an address counted as a network";
  EXPECT_NE(WEXITSTATUS(status), 2) << "an interface with an address did not count as a network";
}

TEST(InternetLibrary, IsOfflineWithOnlyLoopbackAndFailsToDial) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A network namespace of its own has nothing but a loopback interface.
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    CInternetDialer dialer;
    SetLastError(0);
    const int result = dialer.DialIfOffline();
    _exit(result == 0 && GetLastError() == kCallNotImplemented ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no permission to make a network namespace";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
