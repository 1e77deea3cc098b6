// The page allocator stand-in, as the effects use it.
#include <gtest/gtest.h>

#include "host/platform_hooks.h"
#include "platform/virtual_memory.h"

namespace kes::test {
namespace {

TEST(VirtualMemory, BlocksAreZeroFilledAndCounted)
{
    KesPlatformHooks& hooks = platform_hooks();
    int64_t blocks = hooks.page_blocks_alive;
    auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, 100000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(p[i], 0);
    p[99999] = 1;
    EXPECT_EQ(hooks.page_blocks_alive, blocks + 1);
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_EQ(hooks.page_blocks_alive, blocks);
}

TEST(VirtualMemory, FailuresGiveNull)
{
    KesPlatformHooks& hooks = platform_hooks();
    hooks.page_alloc_fail_next = 1;
    EXPECT_EQ(VirtualAlloc(nullptr, 16, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
    void* p = VirtualAlloc(nullptr, 16, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    EXPECT_NE(p, nullptr);
    VirtualFree(p, 0, MEM_RELEASE);

    hooks.page_alloc_limit = 1 << 20;
    EXPECT_EQ(VirtualAlloc(nullptr, (1 << 20) + 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
    hooks.page_alloc_limit = 0;

    EXPECT_EQ(VirtualAlloc(nullptr, SIZE_MAX, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_FALSE(VirtualFree(nullptr, 0, MEM_RELEASE));
}

} // namespace
} // namespace kes::test
