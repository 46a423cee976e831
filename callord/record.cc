// The blocks that hold the records, and the texts read from a record.
#include "callord/record.h"

#include "host/host.h"

#include <cstring>

namespace {

// Blocks carved from one piece: one allocation for every 1024 records
// instead of one each, of fresh zero pages made present at once (some 50
// page faults fewer for each piece).
constexpr std::size_t kBlocksPerPiece = 1024;

RecordBlock* piece = nullptr;
std::size_t blocksCarved = kBlocksPerPiece;

}  // namespace

RecordBlock* newRecordBlock() {
    if (blocksCarved == kBlocksPerPiece) {
        auto* fresh = static_cast<RecordBlock*>(host::allocateZeroedPages(kBlocksPerPiece * sizeof(RecordBlock)));
        if (fresh == nullptr) return nullptr;
        piece = fresh;
        blocksCarved = 0;
    }
    return &piece[blocksCarved++];
}

std::string_view recordText(const OperatorRecord& record, std::size_t offset) {
    const auto* begin = reinterpret_cast<const char*>(record.bytes.data()) + offset;
    const std::size_t room = kRecordSize - offset;
    const void* nul = std::memchr(begin, kNul, room);
    return {begin, nul == nullptr ? room : static_cast<std::size_t>(static_cast<const char*>(nul) - begin)};
}

std::string_view callSign(const OperatorRecord& record) { return recordText(record, kCallOffset); }

std::string_view dateText(const OperatorRecord& record) { return recordText(record, kDateOffset); }
