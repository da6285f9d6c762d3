// Tells the thread checker of a hand-off between threads that it cannot see, such as an
// object passed through Qt's event queue, whose locks are inside Qt. Nothing outside a
// thread-checker build.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QL_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QL_THREAD_CHECKER 1
#endif
#endif

#ifdef QL_THREAD_CHECKER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// The sending thread is done with the object at this address.
inline void AnnounceHandOff(const void* address) {
#ifdef QL_THREAD_CHECKER
  __tsan_release(const_cast<void*>(address));
#else
  (void)address;
#endif
}

// The receiving thread takes the object over: what the sender did before announcing it
// happened before what follows.
inline void AcceptHandOff(const void* address) {
#ifdef QL_THREAD_CHECKER
  __tsan_acquire(const_cast<void*>(address));
#else
  (void)address;
#endif
}
