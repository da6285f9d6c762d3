// A resolver that hangs, standing in for the system's while it lives: every host-name
// lookup waits until the resolver is released (at the latest when it is destroyed), then
// answers with the loopback address. Destroying it waits (a few seconds at most) until
// every lookup has returned, so that none outlives the test.
#pragma once

#include "mail/mail_seams.h"

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class HangingResolver {
 public:
  HangingResolver()
      : m_state(std::make_shared<State>()), m_seam([state = m_state](const std::string&, in_addr& address) {
          std::unique_lock<std::mutex> lock(state->lock);
          ++state->started;
          state->changed.notify_all();
          state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state->released; });
          address.s_addr = htonl(INADDR_LOOPBACK);
          ++state->finished;
          state->changed.notify_all();
          return true;
        }) {}
  ~HangingResolver() {
    Release();
    std::unique_lock<std::mutex> lock(m_state->lock);
    m_state->changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_state->finished == m_state->started; });
  }
  HangingResolver(const HangingResolver&) = delete;
  HangingResolver& operator=(const HangingResolver&) = delete;

  // Waits (at most the time given) until this many lookups have begun.
  bool WaitForLookups(int count, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::unique_lock<std::mutex> lock(m_state->lock);
    return m_state->changed.wait_for(lock, limit, [&] { return m_state->started >= count; });
  }
  // Lets every lookup, under way or to come, answer.
  void Release() {
    const std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->released = true;
    m_state->changed.notify_all();
  }
  // Waits (at most the time given) until every lookup begun has answered.
  bool WaitForAnswers(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::unique_lock<std::mutex> lock(m_state->lock);
    return m_state->changed.wait_for(lock, limit, [&] { return m_state->finished == m_state->started; });
  }
  int Started() const {
    const std::lock_guard<std::mutex> lock(m_state->lock);
    return m_state->started;
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    int started = 0;
    int finished = 0;
  };
  std::shared_ptr<State> m_state;
  ScopedMailHostLookup m_seam;
};
