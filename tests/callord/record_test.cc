// The blocks that hold the records: each one of its own and zero-filled.
#include "callord/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

namespace {

TEST(NewRecordBlock, EachBlockIsZeroFilledAndOverlapsNoOther) {
    // Enough blocks to take several pieces; each is written over whole once
    // handed out, as a record read into it would be.
    // Blocks are never freed: held to the program's end, as the run's table
    // holds them.
    static RecordBlock* blocks[5000];
    for (int i = 0; i < 5000; ++i) {
        RecordBlock* block = newRecordBlock();
        ASSERT_NE(block, nullptr);
        const auto* bytes = reinterpret_cast<const unsigned char*>(block);
        ASSERT_TRUE(std::all_of(bytes, bytes + sizeof(RecordBlock), [](unsigned char b) { return b == 0; }))
            << "block " << i;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(RecordBlock), 0u);
        block->slot = 0xFFFF;
        block->dateKey = -1;
        block->record.bytes.fill(0xFF);
        blocks[i] = block;
    }
    std::vector<RecordBlock*> byAddress(std::begin(blocks), std::end(blocks));
    std::sort(byAddress.begin(), byAddress.end(), std::less<>());
    for (std::size_t i = 1; i < byAddress.size(); ++i)
        EXPECT_GE(reinterpret_cast<std::uintptr_t>(byAddress[i]),
                  reinterpret_cast<std::uintptr_t>(byAddress[i - 1]) + sizeof(RecordBlock));
}

}  // namespace
