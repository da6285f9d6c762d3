// A network of the test process's own: a new network namespace with only its loopback
// interface, up, so that the SMTP peer can take port 25 (the port the alarm mail goes to)
// without meeting any other test or server. Every process the test starts shares it.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Enters the private network; call it first thing in main, while the process has one
// thread. false when the system gives no namespace to this user.
bool EnterPrivateNetwork();
bool InPrivateNetwork();
// Brings the private network's loopback up or down (down, every packet on it is
// dropped); false, with the reason in PrivateNetworkFailure, when it cannot.
bool SetLoopbackUp(bool up);
// Why the private network could not be entered.
const std::string& PrivateNetworkFailure();

// Skips a test that needs port 25 of its own where the system cannot give it one.
#define REQUIRE_PRIVATE_NETWORK() \
  if (!InPrivateNetwork()) GTEST_SKIP() << "no private network: " << PrivateNetworkFailure()
