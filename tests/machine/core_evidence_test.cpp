// The in-memory evidence tables that dispatch misses feed.
#include <gtest/gtest.h>

#include "evidence.h"

namespace {

// Feeds addresses into the evidence tables, starting from runtime_evidence_init in each test, and
// checks which ones are kept, what note they carry and what the tables report about themselves.
TEST(Evidence, AddressesAreKeptOnceWithTheirNote) {
    runtime_evidence_init();
    EXPECT_TRUE(runtime_evidence_add(kEvidenceFloorUnsafe, 0x00012346, 5, "note, with # and [x]"));
    EXPECT_FALSE(runtime_evidence_add(kEvidenceFloorUnsafe, 0xFF012346, 6, "again")) << "top byte ignored";
    // Comma, #, [ and ] each become one space, and frame 5 shows that the refused second add left
    // the first note alone.
    EXPECT_STREQ(runtime_evidence_note(kEvidenceFloorUnsafe, 0x012346), "session 1 frame 5 note  with   and  x ");
    EXPECT_TRUE(runtime_evidence_dirty(kEvidenceFloorUnsafe));
    for (uint32_t a = 0; a < 1000; a++) runtime_evidence_add(kEvidenceFloorUnsafe, 0xFF0000 + a * 2, 0, "");
    // The 1000 even addresses added here plus $012346 from above.
    EXPECT_EQ(runtime_evidence_count(kEvidenceFloorUnsafe), 1001);
    EXPECT_TRUE(runtime_evidence_contains(kEvidenceFloorUnsafe, 0xFF0000 + 999 * 2));
    EXPECT_STREQ(runtime_evidence_note(kEvidenceFloorUnsafe, 0xFF0000), "session 1 frame 0");
}

TEST(Evidence, FloorCoverageKeepsRomAddressesOnly) {
    runtime_evidence_init();
    floor_record_coverage(0x001000, 0x001000);
    floor_record_coverage(0x001100, 0x001000);
    floor_record_coverage(0xFF0000, 0x001000);
    EXPECT_TRUE(runtime_evidence_contains(kEvidenceFloorCoverage, 0x001000));
    // An address equal to the floor entry gets no note; $001100 differs, so its note names the
    // entry.
    EXPECT_EQ(runtime_evidence_note(kEvidenceFloorCoverage, 0x001000), nullptr);
    EXPECT_STREQ(runtime_evidence_note(kEvidenceFloorCoverage, 0x001100), "floor_entry $001000");
    EXPECT_FALSE(runtime_evidence_contains(kEvidenceFloorCoverage, 0xFF0000));
    runtime_evidence_sync(kEvidenceFloorCoverage);
    EXPECT_TRUE(runtime_evidence_requested_mask() & 2);
}

}  // namespace
