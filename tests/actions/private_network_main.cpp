// The suites that need port 25 run inside a private network (private_network.h).
#include "private_network.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (!EnterPrivateNetwork()) std::fprintf(stderr, "private network: %s\n", PrivateNetworkFailure().c_str());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
