/*
 * Tests MakeBin end to end on real temporary folders. BinFolder writes bins of patterned bytes
 * along with their address lists, and Driver runs MakeBin with scripted dialog answers while
 * recording dialogs and messages in one event list. The main test checks, for both head sizes,
 * that the flash image is the head followed by the image bins in kind order, and that every head
 * record and table entry points at the right bytes. Other tests cover output naming, outputs that
 * name an input bin, each early stop with its message, and bins that are unreadable, held open or
 * changed mid-run.
 */
#include "korvix/flashimage/make_bin.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "korvix/flashimage/placement_fixture.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace korvix::flashimage {
namespace {

using testing::TempFolder;

// The bytes depend on position, so a bin copied at a wrong offset or from a wrong bin fails the
// comparison. The i / 251 term shifts the pattern every 251 bytes, so it does not repeat every
// 256. With seed 1 the pattern starts 1, 8, 15.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

// EXPECT rather than ASSERT: a missing file gives an empty vector, and the test goes on to fail at
// the comparison.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
    return bytes;
}

// Big-endian read: bytes 00 00 18 00 starting at at give 0x1800.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint16_t Be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// Holds far more than kMinCommandLines lines: the [INFO] section, a blank line and two user
// commands.
std::vector<std::string> CommandList() {
    return {"[INFO]",          "PCVersion:11",    "COMPort:UART",      "Baudrate:115200", "PCBVersion:20",
            "MCUBit:8",        "MCUType:STM",     "N59Type:N59R",      "N59IF:SPI",       "XSIZE:800",
            "YSIZE:480",       "VBPD:23",         "VFPD:22",           "VSPW:1",          "HBPD:46",
            "HFPD:210",        "HSPW:1",          "PCLKRISING:1",      "HSYNCPolarity:0", "VSYNCPolarity:0",
            "DEPolarity:1",    "RGBSequence:BGR", "ColorDepth:16",     "FlashType:NAND",  "FlashSize:128",
            " ",               "[USERCMD]",       "82h:1,2,3",         "80h:1,2,3"};
}

// One picture-like block the address lists describe: its bin, its offset in the bin, its size.
struct Block {
    std::string bin;
    // Offset of the block within its own bin, not within the image.
    uint32_t offset;
    uint32_t size;
};

// A bin folder with every kind: two Picture bins, a Gif and a Number bin with address lists, a
// font, a sound and a cursor bin, a bootloader bin, an empty Picture bin and a bin of no kind.
struct BinFolder {
    TempFolder folder;
    std::map<std::string, std::vector<uint8_t>> content;
    std::vector<Block> blocks;  // in picture-number order

    // The content is also recorded under the name, so tests can compare outputs against it; a size
    // of 0 writes an empty file.
    void Bin(const std::string& name, size_t size, uint8_t seed) {
        content[name] = Pattern(size, seed);
        folder.Write(name, content[name]);
    }
    // Writes one address entry per size, with offsets running on from 0, and a bin whose length is
    // the sum of the sizes. For example, sizes {32, 48} give entries at 0x00000000 and 0x00000020
    // and an 80-byte bin.
    void PictureLike(const std::string& name, const std::string& heading, std::vector<uint32_t> sizes,
                     uint8_t seed) {
        std::string list = heading;
        uint32_t offset = 0;
        for (uint32_t size : sizes) {
            list += "{4, " + std::to_string(size / 8) + ", 0x" + platform::HexUpper(offset, 8) + ", 0x" +
                    platform::HexUpper(size, 8) + "},//" + name + "\r\n";
            blocks.push_back({name, offset, size});
            offset += size;
        }
        Bin(name, offset, seed);
        // The list goes beside the bin, named with .bin replaced by -Addr.txt, such as
        // Picture-a-Addr.txt.
        folder.Write(name.substr(0, name.find(".bin")) + "-Addr.txt", list);
    }
    BinSet Set(std::vector<std::string> names) const { return BinSet{folder.Path(), std::move(names)}; }
};

// The returned list is not in kind order, so the kind order of the image has to come from MakeBin.
std::vector<std::string> AllKindsList(BinFolder& f) {
    f.PictureLike("Gif-g.bin", "//0\r\n", {24, 24, 24}, 3);
    f.PictureLike("Picture-a.bin", "", {32, 48}, 1);
    f.Bin("Font_C1_16.bin", 300, 5);
    f.PictureLike("Picture-b.bin", "", {40}, 2);
    f.Bin("Bootloader.bin", 367, 9);
    f.Bin("Combined.bin", 50, 10);
    // An empty Picture bin, which must add nothing to the image.
    f.Bin("Picture-zero.bin", 0, 0);
    f.PictureLike("Number-n.bin", "", std::vector<uint32_t>(12, 16), 4);
    f.Bin("Wav-w.bin", 5000, 6);
    f.Bin("Cursor-c.bin", 256, 7);
    // Placement numbers pictures kind by kind: Picture-a, Picture-b, then Gif-g, then Number-n.
    std::stable_partition(f.blocks.begin(), f.blocks.end(), [](const Block& b) { return b.bin.starts_with("Picture"); });
    // Together with the partition above, this leaves the Picture blocks first, then Gif, then
    // Number, keeping their original order within each kind.
    std::stable_partition(f.blocks.begin(), f.blocks.end(), [](const Block& b) { return !b.bin.starts_with("Number"); });
    return {"Gif-g.bin",        "Picture-a.bin", "Font_C1_16.bin", "Picture-b.bin", "Bootloader.bin",
            "Combined.bin",     "Picture-zero.bin", "Number-n.bin", "Wav-w.bin",  "Cursor-c.bin"};
}

// Runs MakeBin with scripted dialog answers; records messages and dialogs in one event list.
struct Driver {
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> events;
    std::vector<SaveDialogRequest> requests;
    // Runs once, at the first sleep hook, which comes after the head is built and before any bin
    // is opened; tests use it to change a bin mid-run.
    std::function<void()> onFirstSleep;
    MakeBinState state;

    int Run(MakeBinSettings settings) {
        size_t next = 0;
        bool slept = false;
        MakeBinHooks hooks;
        // Once the answers run out every further dialog is cancelled, so a Driver with no answers
        // cancels the first dialog.
        hooks.askSaveName = [&](const SaveDialogRequest& r) -> std::optional<std::string> {
            events.push_back("dialog:" + r.proposedName);
            requests.push_back(r);
            return next < answers.size() ? answers[next++] : std::nullopt;
        };
        hooks.showMessage = [&](const std::string& m) { events.push_back(m); };
        // Every wait must be 50 ms.
        hooks.sleep = [&](int ms) {
            EXPECT_EQ(ms, 50);
            if (!slept && onFirstSleep) {
                onFirstSleep();
            }
            slept = true;
        };
        // A fixed clock makes the build stamp predictable; the main test expects the bytes 3, 5,
        // 20, 24, 14, 7, 9 from it.
        settings.clock = {2024, 3, 5, 14, 7, 9};
        return MakeBin(settings, state, hooks);
    }
};

MakeBinSettings Settings(const BinSet& bins, size_t headSize = kHeadSizeNor) {
    MakeBinSettings s;
    s.headSize = headSize;
    s.bins = bins;
    s.commandLines = CommandList();
    return s;
}

// Runs the main test once for each head size.
class MakeBinBothHeads : public ::testing::TestWithParam<size_t> {};

TEST_P(MakeBinBothHeads, EveryRecordAndTableEntryPointsAtItsBytes) {
    const size_t headSize = GetParam();
    BinFolder f;
    const BinSet bins = f.Set(AllKindsList(f));
    TempFolder out;
    Driver d;
    // Answers without suffixes, so MakeBin adds .bin and .txt.
    d.answers = {out.Path() + "img", out.Path() + "flash"};
    ASSERT_EQ(d.Run(Settings(bins, headSize)), kMakeBinOk);
    EXPECT_EQ(d.events, (std::vector<std::string>{"dialog:UserInfo", "dialog:Dorvane_Flash", "OK"}));
    // The second dialog starts in the folder of the UserInfo bin that was just written.
    EXPECT_EQ(d.requests[1].startFolder, out.Path());
    EXPECT_EQ(d.requests[1].filter, std::optional<std::string>("*.bin"));
    EXPECT_FALSE(d.requests[0].filter.has_value());

    const auto userInfo = ReadAll(out.Path() + "img.bin");
    const auto image = ReadAll(out.Path() + "flash.bin");
    // The UserInfo bin is exactly headSize bytes, and the image begins with the same bytes.
    ASSERT_EQ(userInfo.size(), headSize);
    ASSERT_GE(image.size(), headSize);
    EXPECT_TRUE(std::equal(userInfo.begin(), userInfo.end(), image.begin()));

    // The image is the head, then Picture-a, Picture-b, Gif-g, Number-n, Font, Wav, Cursor.
    std::vector<uint8_t> expected(userInfo);
    // The bootloader, Combined.bin and the empty Picture bin must not appear among the copied
    // bins.
    for (const char* name : {"Picture-a.bin", "Picture-b.bin", "Gif-g.bin", "Number-n.bin", "Font_C1_16.bin",
                             "Wav-w.bin", "Cursor-c.bin"}) {
        expected.insert(expected.end(), f.content[name].begin(), f.content[name].end());
    }
    EXPECT_EQ(image, expected);

    // Boot script, then 0xFF to the end of its region.
    EXPECT_TRUE(std::equal(f.content["Bootloader.bin"].begin(), f.content["Bootloader.bin"].end(), userInfo.begin()));
    // After the 367 bootloader bytes, 0xFF fills every byte up to offset 512.
    EXPECT_TRUE(std::all_of(userInfo.begin() + 367, userInfo.begin() + 512, [](uint8_t b) { return b == 0xFF; }));

    // A 16-bit record count at 0x600 is followed by 12-byte records from 0x602. For block n, the
    // address at +4 must point at that block's bytes in the image, and the size at +8 must match.
    ASSERT_EQ(Be16(userInfo, 0x600), f.blocks.size());
    for (size_t n = 0; n < f.blocks.size(); ++n) {
        const size_t at = 0x602 + 12 * n;
        const Block& b = f.blocks[n];
        const uint32_t address = Be32(userInfo, at + 4);
        ASSERT_EQ(Be32(userInfo, at + 8), b.size) << n;
        ASSERT_LE(address + b.size, image.size());
        EXPECT_TRUE(std::equal(image.begin() + address, image.begin() + address + b.size,
                               f.content[b.bin].begin() + b.offset))
            << "record " << n << " of " << b.bin;
    }
    // Checks one table entry whose 32-bit address and size sit at the given offsets against a
    // whole bin.
    auto pointsAt = [&](size_t addressAt, size_t sizeAt, const std::string& bin) {
        const uint32_t address = Be32(userInfo, addressAt);
        ASSERT_EQ(Be32(userInfo, sizeAt), f.content[bin].size()) << bin;
        EXPECT_TRUE(std::equal(f.content[bin].begin(), f.content[bin].end(), image.begin() + address)) << bin;
    };
    pointsAt(0x1600 + 9 * 1 + 1, 0x1600 + 9 * 1 + 5, "Font_C1_16.bin");
    EXPECT_EQ(userInfo[0x1600 + 9], 16);
    EXPECT_EQ(userInfo[0x1700], 0);
    pointsAt(0x1700 + 1, 0x1700 + 5, "Wav-w.bin");
    pointsAt(0x1780, 0x1784, "Cursor-c.bin");

    // Module info, command index and build stamp are in the head.
    EXPECT_EQ(userInfo[0x400], 0x11);
    EXPECT_EQ(Be16(userInfo, 0x200), 0x1800);
    EXPECT_EQ(std::vector<uint8_t>(userInfo.begin() + 0x423, userInfo.begin() + 0x42A),
              (std::vector<uint8_t>{3, 5, 20, 24, 14, 7, 9}));

    // The image address list: one CR LF line per record and table entry, in the ANSI code page.
    const auto list = ReadAll(out.Path() + "img.txt");
    const std::string text(list.begin(), list.end());
    EXPECT_EQ(text, platform::Utf8ToAnsi(ImageAddressListText(d.state.placement)));
    // Picture No.0 is Picture-a's first 32-byte block, placed right after the head, so its address
    // is headSize.
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "{4,4,0x" + platform::HexUpper(headSize, 8) + ",0x00000020},//Picture-a.bin---Picture No.0");
    // One line per block plus three, matching the three table entries checked above.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), f.blocks.size() + 3);
    EXPECT_EQ(d.state.imageFolder, out.Path());
}

INSTANTIATE_TEST_SUITE_P(Heads, MakeBinBothHeads, ::testing::Values(kHeadSizeNor, kHeadSizeNand));

TEST(MakeBinNames, RulesApplyToTheFileNamePartOnly) {
    struct Case {
        std::string answer, userInfo, list, image;
    };
    const Case cases[] = {
        {"/out/img", "/out/img.bin", "/out/img.txt", "/out/img.bin"},
        {"/out/img.bin", "/out/img.bin", "/out/img.bin.txt", "/out/img.bin"},
        {"/out/img.txt", "/out/img.txt.bin", "/out/img.txt", "/out/img.txt.bin"},
        {"/out.bin/img", "/out.bin/img.bin", "/out.bin/img.txt", "/out.bin/img.bin"},
        {"/out.txt/x.BIN", "/out.txt/x.BIN.bin", "/out.txt/x.BIN.txt", "/out.txt/x.BIN.bin"},
        // Both words in the name would give the bin and its list one name: the list gets ".txt".
        {"/out/a.bin.txt", "/out/a.bin.txt", "/out/a.bin.txt.txt", "/out/a.bin.txt"},
        {"/out/a.txt.bin", "/out/a.txt.bin", "/out/a.txt.bin", "/out/a.txt.bin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserInfoBinName(c.answer), c.userInfo) << c.answer;
        EXPECT_EQ(FlashImageName(c.answer), c.image) << c.answer;
        // The a.txt.bin row's list name is not checked against the table: both rules leave the
        // name unchanged, so a further .txt is added, and the line below checks that instead.
        if (c.answer != "/out/a.txt.bin") {
            EXPECT_EQ(ImageAddressListName(c.answer), c.list) << c.answer;
        }
    }
    EXPECT_NE(ImageAddressListName("/out/a.txt.bin"), UserInfoBinName("/out/a.txt.bin"));
}

TEST(MakeBinNames, AnOutputNamedLikeAnInputBinIsRefusedBeforeAnythingIsDeleted) {
    BinFolder f;
    const BinSet bins = f.Set(AllKindsList(f));
    const std::string bin = f.folder.Path() + "Picture-a.bin";
    {
        Driver d;
        // The first answer names an input bin, so the UserInfo create is refused.
        d.answers = {bin};
        EXPECT_EQ(d.Run(Settings(bins)), kMakeBinCreateFailed);
        EXPECT_EQ(d.events.back(), "open Creat file error!\n");
    }
    {
        // Reached through a symbolic link from another folder.
        TempFolder out;
        // equivalent sees through the link, so the flash image create is refused even though the
        // UserInfo bin elsewhere was written.
        ASSERT_EQ(::symlink(bin.c_str(), (out.Path() + "link.bin").c_str()), 0);
        Driver d;
        d.answers = {out.Path() + "img", out.Path() + "link"};
        EXPECT_EQ(d.Run(Settings(bins)), kMakeBinImageFailed);
        EXPECT_EQ(d.events.back(), "Can't open " + out.Path() + "link.bin");
        EXPECT_EQ(ReadAll(out.Path() + "img.bin").size(), kHeadSizeNor);
    }
    {
        Driver d;
        // The path runs through a folder that does not exist, so only the canonical-path
        // comparison catches it.
        d.answers = {f.folder.Path() + "x/../Bootloader.bin"};
        EXPECT_EQ(d.Run(Settings(bins)), kMakeBinCreateFailed);
    }
    // Neither input was deleted or overwritten by any of the three runs.
    EXPECT_EQ(ReadAll(bin), f.content["Picture-a.bin"]);
    EXPECT_EQ(ReadAll(f.folder.Path() + "Bootloader.bin"), f.content["Bootloader.bin"]);
}

TEST(MakeBinStops, MissingDataShowsBothMessagesAndAsksNothing) {
    Driver d;
    MakeBinSettings s = Settings(BinSet{});
    // Three lines is below kMinCommandLines; together with the empty bin list, both messages must
    // appear.
    s.commandLines.resize(3);
    EXPECT_EQ(d.Run(s), kMakeBinNoData);
    EXPECT_EQ(d.events, (std::vector<std::string>{"There aren't any picture data!", "There aren't any info data!"}));
}

TEST(MakeBinStops, HeadErrorsStopBeforeAnyDialog) {
    BinFolder f;
    f.Bin("Picture-x.bin", 10, 1);  // no address list beside it
    {
        Driver d;
        MakeBinSettings s = Settings(f.Set({"Picture-x.bin"}));
        // Twelve lines pass the count check but hold no module info.
        s.commandLines = std::vector<std::string>(12, "nothing");
        EXPECT_EQ(d.Run(s), kMakeBinModuleInfo);
        EXPECT_EQ(d.events, (std::vector<std::string>{"Module info error!"}));
    }
    {
        Driver d;
        // With the real command list, placement fails on the missing Picture-x-Addr.txt and shows
        // its message.
        EXPECT_EQ(d.Run(Settings(f.Set({"Picture-x.bin"}))), kMakeBinPlacement);
        EXPECT_EQ(d.events, (std::vector<std::string>{"Open " + f.folder.Path() + "Picture-x-Addr.txt fail!"}));
    }
}

TEST(MakeBinStops, AMalformedAddressEntryEndsTheRunAfterTheEarlierMessages) {
    BinFolder f;
    f.Bin("Bootloader-1.bin", 10, 1);
    f.Bin("Bootloader-2.bin", 10, 2);
    f.Bin("Picture-x.bin", 10, 3);
    // A malformed size field makes placement throw; the bootloader warning raised before it must
    // already have been shown.
    f.folder.Write("Picture-x-Addr.txt", "{4,4,0x0,12AB},//x\r\n");
    Driver d;
    EXPECT_THROW(d.Run(Settings(f.Set({"Bootloader-1.bin", "Bootloader-2.bin", "Picture-x.bin"}))),
                 platform::EConvertError);
    EXPECT_EQ(d.events, (std::vector<std::string>{"There are too much bootloader files!"}));
}

TEST(MakeBinStops, WarningsComeBeforeTheDialogsAndTheRunGoesOn) {
    BinFolder f;
    f.Bin("Bootloader-1.bin", 10, 1);
    f.Bin("Bootloader-2.bin", 10, 2);
    f.Bin("Wav-w.bin", 10, 3);
    TempFolder out;
    Driver d;
    d.answers = {out.Path() + "u", out.Path() + "f"};
    // Two bootloaders give only a warning. The run still writes both outputs, and the image is the
    // head plus the 10-byte Wav bin.
    EXPECT_EQ(d.Run(Settings(f.Set({"Bootloader-1.bin", "Bootloader-2.bin", "Wav-w.bin"}))), kMakeBinOk);
    EXPECT_EQ(d.events, (std::vector<std::string>{"There are too much bootloader files!", "dialog:UserInfo",
                                                  "dialog:Dorvane_Flash", "OK"}));
    EXPECT_EQ(ReadAll(out.Path() + "f.bin").size(), kHeadSizeNor + 10);
}

TEST(MakeBinStops, CancelledOrEmptyDialogs) {
    BinFolder f;
    const BinSet bins = f.Set(AllKindsList(f));
    TempFolder out;
    {
        Driver d;  // first dialog cancelled: nothing written, nothing said
        EXPECT_EQ(d.Run(Settings(bins)), kMakeBinCancelled);
        EXPECT_EQ(d.events, (std::vector<std::string>{"dialog:UserInfo"}));
    }
    {
        Driver d;
        // An empty answer has an empty file-name part.
        d.answers = {std::string()};
        EXPECT_EQ(d.Run(Settings(bins)), kMakeBinBadName);
        EXPECT_EQ(d.events.back(), "Error file's name");
    }
    {
        Driver d;  // flash image dialog cancelled: the UserInfo bin and its list stay
        d.answers = {out.Path() + "img"};
        EXPECT_EQ(d.Run(Settings(bins)), kMakeBinCancelled);
        EXPECT_EQ(d.events.back(), "dialog:Dorvane_Flash");
        EXPECT_TRUE(platform::IsRegularFile(out.Path() + "img.bin"));
        EXPECT_TRUE(platform::IsRegularFile(out.Path() + "img.txt"));
        EXPECT_FALSE(platform::PathExists(out.Path() + "Dorvane_Flash.bin"));
    }
    {
        Driver d;
        // Creating a file in a missing folder fails, yet that folder is still recorded as the next
        // start folder.
        d.answers = {"/nonexistent-folder/img"};
        EXPECT_EQ(d.Run(Settings(bins)), kMakeBinCreateFailed);
        EXPECT_EQ(d.events.back(), "open Creat file error!\n");
        EXPECT_EQ(d.state.imageFolder, "/nonexistent-folder/");
    }
}

TEST(MakeBinOutputs, OlderLongerFilesEndWithTheNewLength) {
    BinFolder f;
    f.Bin("Cursor-c.bin", 256, 1);
    TempFolder out;
    const std::string big(200000, 'x');
    // Each output starts at 200,000 bytes; all three must shrink to their new length.
    for (const char* name : {"u.bin", "u.txt", "f.bin"}) {
        out.Write(name, big);
    }
    Driver d;
    d.answers = {out.Path() + "u", out.Path() + "f"};
    ASSERT_EQ(d.Run(Settings(f.Set({"Cursor-c.bin"}))), kMakeBinOk);
    EXPECT_EQ(ReadAll(out.Path() + "u.bin").size(), kHeadSizeNor);
    // The list holds only the cursor bin's table-entry line.
    EXPECT_EQ(ReadAll(out.Path() + "u.txt").size(), std::string("{0x00003000,0x00000100},//Cursor-c.bin\r\n").size());
    EXPECT_EQ(ReadAll(out.Path() + "f.bin").size(), kHeadSizeNor + 256);
}

TEST(MakeBinOutputs, BinsThatCannotBeReadAddNothingAndAreNeverOpened) {
    BinFolder f;
    f.Bin("Wav-a.bin", 100, 1);
    // A folder and a FIFO named like bins must add nothing; the folder must still exist
    // afterwards.
    ASSERT_EQ(::mkdir((f.folder.Path() + "Wav-dir.bin").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((f.folder.Path() + "Cursor-fifo.bin").c_str(), 0644), 0);
    f.Bin("Cursor-b.bin", 256, 2);
    TempFolder out;
    Driver d;
    d.answers = {out.Path() + "u", out.Path() + "f"};
    ASSERT_EQ(d.Run(Settings(f.Set({"Wav-dir.bin", "Wav-a.bin", "Cursor-fifo.bin", "Cursor-b.bin"}))), kMakeBinOk);
    std::vector<uint8_t> expected = ReadAll(out.Path() + "u.bin");
    expected.insert(expected.end(), f.content["Wav-a.bin"].begin(), f.content["Wav-a.bin"].end());
    expected.insert(expected.end(), f.content["Cursor-b.bin"].begin(), f.content["Cursor-b.bin"].end());
    // The image holds only the head, Wav-a and Cursor-b, in kind order.
    EXPECT_EQ(ReadAll(out.Path() + "f.bin"), expected);
    EXPECT_TRUE(platform::IsDirectory(f.folder.Path() + "Wav-dir.bin"));
}

TEST(MakeBinOutputs, ABinThatIsHeldOrChangedStopsTheImageAfterTheBinsCopiedWhole) {
    BinFolder f;
    // Written but not listed, so MakeBin never sees it.
    f.Bin("Picture-0.bin", 0, 0);
    f.Bin("Font_C1_16.bin", 300, 1);
    f.Bin("Wav-a.bin", 100, 2);
    f.Bin("Cursor-b.bin", 256, 3);
    const BinSet bins = f.Set({"Font_C1_16.bin", "Wav-a.bin", "Cursor-b.bin"});
    TempFolder out;
    {
        // Another of our programs holds the Wav bin without sharing.
        platform::File holder;
        // The Wav bin stays held for the whole block, so MakeBin cannot open it and the image ends
        // after the head and the 300-byte Font bin.
        ASSERT_TRUE(holder.Open(f.folder.Path() + "Wav-a.bin", platform::OpenMode::ReadOnly, true));
        Driver d;
        d.answers = {out.Path() + "u", out.Path() + "f"};
        EXPECT_EQ(d.Run(Settings(bins)), kMakeBinImageFailed);
        EXPECT_EQ(d.events.back(), "Can't open " + f.folder.Path() + "Wav-a.bin");
        EXPECT_EQ(ReadAll(out.Path() + "f.bin").size(), kHeadSizeNor + 300);
    }
    {
        // The Wav bin grows after the head was built: its addresses would be wrong.
        Driver d;
        d.answers = {out.Path() + "u", out.Path() + "f"};
        // At the first sleep, before any bin is opened, the Wav bin is rewritten at 120 bytes,
        // which no longer matches the 100 placed.
        d.onFirstSleep = [&] { f.Bin("Wav-a.bin", 120, 2); };
        EXPECT_EQ(d.Run(Settings(bins)), kMakeBinImageFailed);
        EXPECT_EQ(d.events.back(), "Can't open " + f.folder.Path() + "Wav-a.bin");
        EXPECT_EQ(ReadAll(out.Path() + "f.bin").size(), kHeadSizeNor + 300);
    }
    {
        // A bin that was missing when the head was built and appears later adds nothing.
        Driver d;
        d.answers = {out.Path() + "u", out.Path() + "f"};
        // Wav-missing.bin does not exist when placement measures it. Created at the first sleep,
        // it still adds nothing, and the run succeeds.
        const BinSet withMissing = f.Set({"Font_C1_16.bin", "Wav-missing.bin"});
        d.onFirstSleep = [&] { f.Bin("Wav-missing.bin", 10, 2); };
        EXPECT_EQ(d.Run(Settings(withMissing)), kMakeBinOk);
        EXPECT_EQ(ReadAll(out.Path() + "f.bin").size(), kHeadSizeNor + 300);
    }
}

}  // namespace
}  // namespace korvix::flashimage
