// Kernel objects for a worker thread and its wake-up: manual-reset events, threads
// (optionally created suspended) and a bounded wait on either. A handle is closed with
// CloseHandle; closing a thread's handle does not end the thread.
#pragma once

#include <qlwin/types.h>

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Only unnamed manual-reset events: anything else gives NULL with ERROR_NOT_SUPPORTED.
HANDLE CreateEvent(LPVOID lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

// The thread runs lpStartAddress(lpParameter); with CREATE_SUSPENDED it waits for
// ResumeThread first. The stack size is the system's.
HANDLE CreateThread(LPVOID lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId);
// The previous suspend count (1 for a suspended thread, 0 for a running one), or
// 0xFFFFFFFF for a handle that is no thread.
DWORD ResumeThread(HANDLE hThread);

// WAIT_OBJECT_0 once the event is signalled or the thread has ended, WAIT_TIMEOUT
// after dwMilliseconds (INFINITE: no limit), WAIT_FAILED for a bad handle.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

BOOL CloseHandle(HANDLE hObject);
