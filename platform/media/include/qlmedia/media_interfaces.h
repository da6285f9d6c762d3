// The interfaces of the media graph: filters, pins, samples and their allocators,
// the enumerators, and the graph as a filter sees it.
//
// Samples are pushed: an output pin hands each sample to the connected input pin's
// IMemInputPin::Receive on the streaming thread of the source that made it.
#pragma once

#include <qlcom/com.h>
#include <qlcom/com_unknown.h>
#include <qlmedia/media_type.h>
#include <qlmedia/video_info.h>

struct IBaseFilter;
struct IPin;
struct IFilterGraph;

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

constexpr int MAX_PIN_NAME = 128;
constexpr int MAX_FILTER_NAME = 128;

// pFilter holds a reference that the caller releases.
struct PIN_INFO {
  IBaseFilter* pFilter;
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
};

// pGraph, when not NULL, holds a reference that the caller releases.
struct FILTER_INFO {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;
};

struct ALLOCATOR_PROPERTIES {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;   // alignment of each buffer's start, a power of two
  LONG cbPrefix;  // bytes kept free before each buffer
};

inline constexpr IID IID_IMediaSample = {0x5918501e, 0x6046, 0x4b36, {0x92, 0x1d, 0xfa, 0x11, 0xd2, 0x7b, 0x1c, 0xd5}};
inline constexpr IID IID_IMemAllocator = {0x9c6a9f01, 0xaff4, 0x447c, {0x8b, 0x5d, 0xc9, 0x60, 0xcb, 0xf6, 0xa0, 0x50}};
inline constexpr IID IID_IPin = {0x95b323e0, 0xf740, 0x4251, {0xad, 0xf7, 0x74, 0xfc, 0xda, 0x0d, 0xcd, 0x0e}};
inline constexpr IID IID_IMemInputPin = {0xf7d3f095, 0x8084, 0x4abf, {0x81, 0x84, 0x41, 0xdf, 0xfb, 0x02, 0xb9, 0xf3}};
inline constexpr IID IID_IEnumPins = {0x101ac7b6, 0x7b34, 0x4ef2, {0xb2, 0x69, 0x26, 0xcd, 0xe4, 0x7e, 0x95, 0x7b}};
inline constexpr IID IID_IEnumMediaTypes = {
    0xdace442a, 0xdaa5, 0x4ef1, {0xbe, 0x1c, 0xd2, 0x17, 0x95, 0x97, 0xe5, 0xbc}};
inline constexpr IID IID_IBaseFilter = {0xf2df4bc6, 0x37ef, 0x4fe9, {0x85, 0xcb, 0x12, 0xe8, 0xc3, 0x63, 0x93, 0x89}};
inline constexpr IID IID_IEnumFilters = {0x7769dfb5, 0x560b, 0x4a0d, {0xa5, 0xc3, 0x66, 0xbf, 0xe6, 0x2c, 0x36, 0x89}};
inline constexpr IID IID_IFilterGraph = {0x356f63a5, 0x59bb, 0x4271, {0x89, 0x4b, 0x9a, 0x89, 0xd5, 0xd4, 0x14, 0x1e}};

// One buffer of media data with its valid length and time stamps.
struct IMediaSample : public IUnknown {
  virtual HRESULT GetPointer(BYTE** ppBuffer) = 0;
  virtual LONG GetSize() = 0;
  virtual HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  virtual HRESULT SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  virtual LONG GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(LONG lLen) = 0;
};

// A pool of samples. Buffers exist between Commit and Decommit; a released sample goes
// back to its pool.
struct IMemAllocator : public IUnknown {
  virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Decommit() = 0;
  // Waits for a free sample; fails with VFW_E_NOT_COMMITTED once decommitted.
  virtual HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                            DWORD dwFlags) = 0;
  virtual HRESULT ReleaseBuffer(IMediaSample* pBuffer) = 0;
};

struct IEnumMediaTypes : public IUnknown {
  // Each type handed out is the caller's, to free with DeleteMediaType.
  virtual HRESULT Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cMediaTypes) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMediaTypes** ppEnum) = 0;
};

struct IPin : public IUnknown {
  // Output pins: connect to pReceivePin, with pmt when given (it may be partial).
  virtual HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
  // Input pins: accept a connection offered by the output pin pConnector.
  virtual HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
  // Breaks this side of the connection only; the graph disconnects both pins.
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT ConnectedTo(IPin** ppPin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* pInfo) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* pPinDir) = 0;
  // S_OK when the pin would take the type, S_FALSE when not.
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
};

// The transport side of an input pin.
struct IMemInputPin : public IUnknown {
  virtual HRESULT GetAllocator(IMemAllocator** ppAllocator) = 0;
  virtual HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) = 0;
  virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) = 0;
  // Called on the streaming thread; the sample is valid for the call unless AddRef'd.
  virtual HRESULT Receive(IMediaSample* pSample) = 0;
};

struct IEnumPins : public IUnknown {
  virtual HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cPins) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumPins** ppEnum) = 0;
};

struct IBaseFilter : public IUnknown {
  virtual HRESULT GetClassID(CLSID* pClassID) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Run(REFERENCE_TIME tStart) = 0;
  virtual HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) = 0;
  virtual HRESULT EnumPins(IEnumPins** ppEnum) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* pInfo) = 0;
  // The graph calls this when it adds (pGraph set) or removes (pGraph NULL) the filter;
  // the filter keeps the graph pointer without a reference.
  virtual HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;
};

struct IEnumFilters : public IUnknown {
  virtual HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cFilters) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFilters** ppEnum) = 0;
};

// The graph as its filters see it.
struct IFilterGraph : public IUnknown {
  virtual HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* pFilter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** ppEnum) = 0;
  virtual HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT Disconnect(IPin* ppin) = 0;
};
