/*
 * Tests LocalAlloc/LocalFree and GlobalAlloc/GlobalFree as fixed-block allocators, running the
 * same checks on both pairs from one table.
 */
#include <qlwin/error.h>
#include <qlwin/memory.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(MemoryTest, FixedBlocksFromBothHeaps) {
  const struct {
    const char* what;
    // Both pairs share these signatures, so a single loop covers them.
    void* (*allocate)(UINT, SIZE_T);
    void* (*release)(void*);
  } heaps[] = {{"local", &LocalAlloc, &LocalFree}, {"global", &GlobalAlloc, &GlobalFree}};
  for (const auto& heap : heaps) {
    // LPTR gives a fixed, zero-filled block.
    auto* zeroed = static_cast<BYTE*>(heap.allocate(LPTR, 64));
    ASSERT_NE(zeroed, nullptr) << heap.what;
    EXPECT_TRUE(std::all_of(zeroed, zeroed + 64, [](BYTE b) { return b == 0; })) << heap.what;
    // A successful release returns null.
    EXPECT_EQ(heap.release(zeroed), nullptr) << heap.what;

    // A zero-size request still gives a non-null block, which must be released.
    void* empty = heap.allocate(LMEM_FIXED, 0);
    EXPECT_NE(empty, nullptr) << heap.what;
    heap.release(empty);

    SetLastError(ERROR_SUCCESS);
    // Movable blocks are refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(heap.allocate(0x0002 /* movable */, 16), nullptr) << heap.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << heap.what;
    // Releasing null returns null.
    EXPECT_EQ(heap.release(nullptr), nullptr) << heap.what;
  }
}

}  // namespace
