// Row kernels built for AVX2 and for any x86-64, the loader picking one when the library
// loads. Instrumented trees whose runtime starts after that pick (the thread checker, the
// fuzzers' coverage) build the plain form only.
#pragma once

#ifdef QL_NO_TARGET_CLONES
#define QL_TARGET_CLONES
#else
#define QL_TARGET_CLONES __attribute__((target_clones("avx2", "default")))
#endif
