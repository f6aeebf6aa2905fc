// The cursor bin as the flash image builder places it in the cursor table.
#include "korvix/cursor/cursor_bin.h"
#include "korvix/flashimage/bin_list.h"
#include "korvix/flashimage/bin_placement.h"
#include "korvix/flashimage/image_head.h"
#include "korvix/flashimage/placement_fixture.h"
#include "korvix/picture/output_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace korvix;

uint32_t Be32(const flashimage::ImageHead& head, size_t offset) {
    return uint32_t{head.At(offset)} << 24 | uint32_t{head.At(offset + 1)} << 16 | uint32_t{head.At(offset + 2)} << 8 |
           head.At(offset + 3);
}

TEST(FlashImageCursor, BuilderPlacesTheCursorBinInTheCursorTable) {
    const flashimage::testing::TempFolder dir;
    // The proposed name, over an older, longer file whose size the builder would otherwise take.
    const std::string path = picture::WithBinExtension(dir.Path() + std::string(cursor::kCursorProposedName));
    ASSERT_EQ(path, dir.Path() + "Cursor-.bin");
    dir.Write("Cursor-.bin", std::string(600, 'x'));
    ASSERT_EQ(cursor::WriteCursorBin(path, cursor::PackCursorBin(cursor::Pattern())).code, 0);

    const flashimage::BinSet bins = flashimage::ListBinFiles(path);
    flashimage::ImageHead head;
    head.Reset(flashimage::kHeadSizeNor);
    flashimage::PlacementState state;
    flashimage::MessageList messages;
    ASSERT_EQ(flashimage::PlaceAllBins(bins, head, state, messages), flashimage::kPlaceDone);
    EXPECT_TRUE(messages.empty());
    // Entry 0: the first address behind the 0x3000-byte head, 256 bytes; entry 1 stays unused.
    EXPECT_EQ(Be32(head, flashimage::kCursorTableOffset), 0x3000u);
    EXPECT_EQ(Be32(head, flashimage::kCursorTableOffset + 4), 256u);
    EXPECT_EQ(Be32(head, flashimage::kCursorTableOffset + flashimage::kCursorEntryLength), 0xFFFFFFFFu);
    EXPECT_EQ(state.imageAddressLines, std::vector<std::string>{"{0x00003000,0x00000100},//Cursor-.bin"});
}

}  // namespace
