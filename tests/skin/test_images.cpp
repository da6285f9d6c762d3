/*
 * Creates and removes the unique temporary folders the skin tests write into.
 */
#include "test_images.h"

#include <cstdlib>
#include <unistd.h>

TempFolder::TempFolder() {
  char pattern[] = "/tmp/ql-skin-XXXXXX";
  path = mkdtemp(pattern);
}

TempFolder::~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
