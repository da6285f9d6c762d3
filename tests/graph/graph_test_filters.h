// Test filters for the filter graph and the code built on it.
//
// CPinTableFilter: a filter whose pins come from a table (direction, name, category,
// media types). Its pins carry no samples; they connect by type agreement, so graphs of
// any shape can be built from them. It records its state changes in a shared log.
//
// CRecordingSink: a sink with one input pin that takes the video subtypes it is given,
// keeps the frames it receives and can take its time over each one.
#pragma once

#include <qlcom/com_ptr.h>
#include <qlmedia/base_filter.h>
#include <qlmedia/filter_graph.h>
#include <qlmedia/input_pin.h>
#include <qlmedia/pin_category.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct PinRow {
  PIN_DIRECTION dir;
  std::u16string name;
  // The pin's category; none (no IKsPropertySet at all) when not set.
  const GUID* pCategory = nullptr;
  // Offered by EnumMediaTypes in order, and the types the pin accepts (major type and
  // subtype compared, GUID_NULL in a row matching anything).
  std::vector<CMediaType> types;
  // EnumMediaTypes fails.
  bool bEnumFails = false;
};

// A partial type of a major type and subtype only.
CMediaType MakeType(const GUID& majortype, const GUID& subtype = GUID_NULL);

// A shared record of state changes: "name:Pause", "name:Run", "name:Stop".
class CStateLog {
 public:
  void Add(const std::string& entry);
  std::vector<std::string> Entries();
  void Clear();

 private:
  std::mutex m_lock;
  std::vector<std::string> m_entries;
};

class CPinTableFilter : public CBaseFilter {
 public:
  // A new filter with no reference yet; hand it to a CComPtr.
  static CPinTableFilter* Create(std::vector<PinRow> rows, std::string logName = std::string(),
                                 CStateLog* pLog = nullptr);

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  IPin* Pin(int n);

  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

  // Pause answers this (S_OK by default) and stays stopped when it is a failure.
  void SetPauseResult(HRESULT hr) { m_hrPause = hr; }

 private:
  class CTablePin;
  CPinTableFilter(std::vector<PinRow> rows, std::string logName, CStateLog* pLog);
  ~CPinTableFilter() override;

  std::vector<std::unique_ptr<CTablePin>> m_pins;
  const std::string m_logName;
  CStateLog* const m_pLog;
  HRESULT m_hrPause = S_OK;
};

class CRecordingSink : public CBaseFilter {
 public:
  // Takes video of the subtypes given (any video when empty).
  static CRecordingSink* Create(std::vector<GUID> subtypes = {});

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  IPin* Input();

  // Each Receive sleeps this long before it returns.
  void SetDelay(std::chrono::milliseconds delay) { m_delayMs = int(delay.count()); }
  // Waits until at least n frames arrived; false after the time-out.
  bool WaitForFrames(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  size_t FrameCount();
  std::vector<BYTE> Frame(size_t index);
  std::vector<BYTE> LastFrame();
  // The start times of the frames received, in order.
  std::vector<REFERENCE_TIME> StartTimes();
  // Receive calls that have begun and not yet returned.
  int InFlight() const { return m_nInFlight; }
  CMediaType ConnectionType();

 private:
  class CInputPin;
  explicit CRecordingSink(std::vector<GUID> subtypes);
  ~CRecordingSink() override;

  const std::vector<GUID> m_subtypes;
  std::atomic<int> m_delayMs{0};
  std::atomic<int> m_nInFlight{0};
  std::mutex m_lock;
  std::condition_variable m_arrived;
  std::vector<std::vector<BYTE>> m_frames;
  std::vector<REFERENCE_TIME> m_startTimes;
  std::unique_ptr<CInputPin> m_pInput;
};

// A new filter graph, failing the test when there is none.
CComPtr<IGraphBuilder> MakeGraph();

// The name the graph gave a filter.
std::u16string FilterName(IBaseFilter* pFilter);

// The filters of a graph in enumeration order.
std::vector<CComPtr<IBaseFilter>> GraphFilters(IFilterGraph* pGraph);

// The pin's peer, or NULL.
CComPtr<IPin> Peer(IPin* pPin);
