/*
 * Fixtures for the motion filter tests. TempWorkspace makes a temporary folder, points
 * QUORBEL_REGISTRY at a registry file inside it and creates the settings key, optionally with
 * WorkDir. Picture holds bottom-up B,G,R bytes but is read and written top-down. MotionGraph
 * creates the filter and connects a test source to pin 0 and a test sink to pin 1, then runs all
 * three; frames go in through Push and come out through the sink's last frame. Stop always comes
 * before any pin is disconnected, and a new source is made only after the old one is dropped.
 */
#include "detector_support.h"

#include <common/settings_key.h>
#include <qlwin/registry.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

TempWorkspace::TempWorkspace(bool bWithWorkDir) {
  // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array; when it fails
  // the root is left empty and only the expectation reports it.
  char pattern[] = "/tmp/dravent-test-XXXXXX";
  const char* root = mkdtemp(pattern);
  EXPECT_NE(root, nullptr);
  m_root = root != nullptr ? root : "";
  m_workDir = m_root + "/work";
  std::filesystem::create_directory(m_workDir);
  // Set before the key is created, so the key and WorkDir go into this workspace's file; overwrite
  // 1 replaces a value left by another workspace.
  setenv("QUORBEL_REGISTRY", (m_root + "/registry.db").c_str(), 1);
  HKEY hKey = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  if (bWithWorkDir) {
    // The length given is the string's size, without a terminating null.
    EXPECT_EQ(RegSetValueEx(hKey, "WorkDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_workDir.c_str()),
                            DWORD(m_workDir.size())),
              ERROR_SUCCESS);
  }
  RegCloseKey(hKey);
}

TempWorkspace::~TempWorkspace() {
  // The variable is cleared first, then the folder is removed; errors from remove_all land in
  // error and are dropped, so the destructor does not throw.
  unsetenv("QUORBEL_REGISTRY");
  std::error_code error;
  std::filesystem::remove_all(m_root, error);
}

Picture::Picture(int width, int height, COLORREF fill)
    : m_width(width), m_height(height), m_bytes(size_t(width) * size_t(height) * 3) {
  FillRect(0, 0, width, height, fill);
}

COLORREF Picture::At(int x, int y) const {
  // Top-down y maps to stored row height-1-y. In a 160 x 120 picture, (0,0) starts at byte
  // 119*160*3 = 57120; bytes are blue, green, red.
  const BYTE* p = &m_bytes[(size_t(m_height - 1 - y) * size_t(m_width) + size_t(x)) * 3];
  return RGB(p[2], p[1], p[0]);
}

void Picture::Set(int x, int y, COLORREF color) {
  BYTE* p = &m_bytes[(size_t(m_height - 1 - y) * size_t(m_width) + size_t(x)) * 3];
  p[0] = GetBValue(color);
  p[1] = GetGValue(color);
  p[2] = GetRValue(color);
}

void Picture::FillRect(int left, int top, int right, int bottom, COLORREF color) {
  // Right and bottom are exclusive. Nothing is clipped, so the rectangle must lie inside the
  // picture.
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) Set(x, y, color);
  }
}

// Walks expected's size and reads actual at the same points, so actual must be at least as large;
// only the first 8 differences are written, in hex, but all are counted in the total.
std::string Differences(const Picture& expected, const Picture& actual) {
  std::ostringstream out;
  int shown = 0;
  int total = 0;
  for (int y = 0; y < expected.Height(); ++y) {
    for (int x = 0; x < expected.Width(); ++x) {
      if (expected.At(x, y) == actual.At(x, y)) continue;
      if (++total <= 8) {
        out << " (" << x << "," << y << ") expected " << std::hex << expected.At(x, y) << " got " << actual.At(x, y)
            << std::dec;
        ++shown;
      }
    }
  }
  out << " [" << total << " pixels differ]";
  return out.str();
}

void WriteOverlayBitmap(const std::string& path, int size, const std::function<COLORREF(int x, int y)>& colorAt) {
  // Only the 'BM' signature is set in the 54 header bytes; the rest stay zero. Rows follow with no
  // padding, 3 bytes each pixel.
  std::vector<BYTE> file(54, 0);
  file[0] = 'B';
  file[1] = 'M';
  for (int row = 0; row < size; ++row) {
    // Bottom row first: row 0 asks colorAt for y = size-1.
    const int y = size - 1 - row;
    for (int x = 0; x < size; ++x) {
      const COLORREF color = colorAt(x, y);
      file.push_back(GetBValue(color));
      file.push_back(GetGValue(color));
      file.push_back(GetRValue(color));
    }
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  // A failed ASSERT leaves only this function; the caller goes on.
  ASSERT_NE(out, nullptr) << path;
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
  std::fclose(out);
}

ZoneTable DefaultZones() {
  // Value-initialised zones are all zero (disabled, empty rectangle, colour 0); each then gets
  // mode 1 and threshold 50, the values a new filter reports.
  ZoneTable zones{};
  for (MOTION_ZONE& zone : zones) {
    zone.nMode = 1;
    zone.nThreshold = 50;
  }
  return zones;
}

MOTION_ZONE Zone(int left, int top, int right, int bottom, COLORREF color, BOOL bEnabled, LONG nMode, LONG nThreshold) {
  // Aggregate order: enabled, the rectangle, colour as LONG, mode, threshold.
  return MOTION_ZONE{bEnabled, left, top, right, bottom, LONG(color), nMode, nThreshold};
}

MotionGraph::MotionGraph(int width, int height) : m_width(width), m_height(height) {
  HRESULT hr = E_FAIL;
  m_pFilter = static_cast<CMotionFilter*>(CMotionFilter::CreateInstance(nullptr, &hr));
  EXPECT_EQ(hr, S_OK);
  // The reference taken here and the control interface's reference are both released in the
  // destructor.
  m_pFilter->AddRef();
  m_pFilter->QueryInterface(IID_IMotionControl, reinterpret_cast<void**>(&m_pControl));
  m_sink = std::make_unique<FilterRef<CTestSink>>(CTestSink::Create(MEDIATYPE_Video));
  Connect(width, height);
  // Pin 1 is the output; Connect has already linked the source to pin 0.
  EXPECT_EQ(m_pFilter->GetPin(1)->Connect((*m_sink)->Input(), nullptr), S_OK);
  Run();
}

MotionGraph::~MotionGraph() {
  // The graph is stopped first, the source and sink are dropped, the control is released, the
  // filter's pins are disconnected, and the filter is released last.
  Stop();
  m_source.reset();
  m_sink.reset();
  m_pControl->Release();
  for (int i = 0; i < m_pFilter->GetPinCount(); ++i) m_pFilter->GetPin(i)->Disconnect();
  m_pFilter->Release();
}

void MotionGraph::Connect(int width, int height) {
  m_width = width;
  m_height = height;
  m_source = std::make_unique<FilterRef<CTestSource>>(
      CTestSource::Create({MakeRgb24Type(width, height)}, width * height * 3 + 64));
  EXPECT_EQ((*m_source)->Output()->Connect(m_pFilter->GetPin(0), nullptr), S_OK);
}

// Started from the sink up to the source, so each filter runs before the one that feeds it; Stop
// goes the other way.
void MotionGraph::Run() {
  (*m_sink)->Run(0);
  m_pFilter->Run(0);
  (*m_source)->Run(0);
}

void MotionGraph::Stop() {
  // The check allows a graph that has no source.
  if (m_source) (*m_source)->Stop();
  m_pFilter->Stop();
  (*m_sink)->Stop();
}

// Both ends of the input link are broken before the source is dropped. With bAll, the sink link is
// broken as well and made again after the new input size is connected.
void MotionGraph::Reconnect(int width, int height, bool bAll) {
  Stop();
  (*m_source)->Output()->Disconnect();
  m_pFilter->GetPin(0)->Disconnect();
  if (bAll) {
    (*m_sink)->Input()->Disconnect();
    m_pFilter->GetPin(1)->Disconnect();
  }
  m_source.reset();
  Connect(width, height);
  if (bAll) {
    EXPECT_EQ(m_pFilter->GetPin(1)->Connect((*m_sink)->Input(), nullptr), S_OK);
  }
  Run();
}

HRESULT MotionGraph::Push(const Picture& frame) { return PushBytes(frame.Bytes()); }

HRESULT MotionGraph::PushBytes(const std::vector<BYTE>& bytes) {
  // The bytes go as they are: bottom-up, B,G,R.
  return (*m_source)->Push(bytes.data(), LONG(bytes.size()));
}

Picture MotionGraph::LastOutput() const {
  // Sized by the current m_width and m_height, which Connect updates.
  Picture picture(m_width, m_height);
  std::vector<BYTE> last = (*m_sink)->LastFrame();
  EXPECT_EQ(last.size(), picture.Bytes().size());
  // When the sink's last frame has another size, the expectation fails and a black picture is
  // returned.
  if (last.size() == picture.Bytes().size()) picture.Bytes() = std::move(last);
  return picture;
}

std::vector<BYTE> MotionGraph::LastOutputBytes() const { return (*m_sink)->LastFrame(); }

void MotionGraph::SetZones(const ZoneTable& zones) {
  // const_cast only because SetParam takes a plain pointer; the whole table of MOTION_ZONE_COUNT
  // entries is passed.
  EXPECT_EQ(m_pControl->SetParam(MOTION_PARAM_ZONES, const_cast<MOTION_ZONE*>(zones.data())), S_OK);
}

void MotionGraph::SetInterval(int nInterval) {
  // The interval travels as the pointer's value, not through what it points to.
  EXPECT_EQ(m_pControl->SetParam(MOTION_PARAM_INTERVAL, reinterpret_cast<void*>(intptr_t(nInterval))), S_OK);
}

int MotionGraph::Alarm() const {
  // Stays -1 when GetParam fails.
  int nAlarm = -1;
  EXPECT_EQ(m_pControl->GetParam(MOTION_PARAM_ALARM, &nAlarm), S_OK);
  return nAlarm;
}

void MotionGraph::Prime(const Picture& still) {
  SetInterval(1);
  // Twelve identical frames at interval 1.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Push(still), S_OK);
}
