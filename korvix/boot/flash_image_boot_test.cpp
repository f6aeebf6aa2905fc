// The bootloader bin as the flash image builder reads it into the image head.
#include "korvix/boot/bootloader_bin.h"
#include "korvix/flashimage/bin_list.h"
#include "korvix/flashimage/bin_placement.h"
#include "korvix/flashimage/image_head.h"
#include "platform/files/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace korvix;

TEST(FlashImageBoot, BuilderCopiesTheBootloaderBinIntoTheHead) {
    std::string pattern = (fs::temp_directory_path() / "boot_flash_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;

    boot::BootParameters p;
    p.xsize = 800;
    p.ysize = 480;
    const boot::BootScript script = boot::BuildBootScript(p);
    // The proposed name, over an older file the builder would refuse as too large.
    const std::string path = boot::BootloaderBinPath((dir / boot::kBootloaderProposedName).string());
    // An older 600-byte file sits at the proposed name first, so the builder can only succeed if
    // the write truncated it.
    ASSERT_TRUE(platform::WriteNewFile(path, std::string(600, 'x')));
    ASSERT_EQ(boot::WriteBootloaderBin(path, script).code, 0);
    // An empty second bin in the same folder, so the listing contains more than the bootloader
    // bin.
    ASSERT_TRUE(platform::WriteNewFile((dir / "Picture-a.bin").string(), ""));

    const flashimage::BinSet bins = flashimage::ListBinFiles(path);
    flashimage::ImageHead head;
    head.Reset(flashimage::kHeadSizeNor);
    flashimage::MessageList messages;
    // kBootCopied with no messages means the builder found the bin under the proposed kind word
    // and accepted its size.
    EXPECT_EQ(flashimage::CopyBootScript(bins, head, messages), flashimage::kBootCopied);
    EXPECT_TRUE(messages.empty());
    // Every byte of the head's script area is checked: the script's bytes first, then 0xFF for the
    // rest of kBootScriptLength.
    for (size_t i = 0; i < flashimage::kBootScriptLength; ++i) {
        const int expected = i < script.size() ? script[i] : 0xFF;
        ASSERT_EQ(head.At(flashimage::kBootScriptOffset + i), expected) << i;
    }
    fs::remove_all(dir);
}

}  // namespace
