/*
 * Checks the two CRCs against bitwise references, then the command encoder. One table of lines
 * drives both EncodeAnsi and EncodeUnicode, so their syntax, status and bytes must stay equal.
 * Further cases cover the D0-D7 rule, the three frame forms, the 4096-byte limit and the CRC text.
 * SendTest installs a MemoryPort in its SharedState, so each WritePort call can be read back, and
 * gives the senders a Pause that only counts its calls.
 */
#include "serivo/command_encoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "serivo/crc.h"

namespace serivo {
namespace {

using Bytes = std::vector<uint8_t>;

// Bitwise reference CRCs, independent of the table-driven ones.
uint16_t ReferenceXmodem(const Bytes& bytes) {
    // Bitwise MSB-first form: each byte is XORed into the high byte, then come eight shifts left,
    // with 0x1021 XORed in whenever the top bit falls out.
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

uint16_t ReferenceArc(const Bytes& bytes) {
    // Reflected form: each byte is XORed into the low byte, then come eight shifts right, with
    // 0xA001 XORed in whenever bit 0 falls out.
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

Bytes Ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(CrcTest, CheckValuesAndReference) {
    // 123456789 is the usual check input of both CRCs; an empty input leaves the initial 0.
    EXPECT_EQ(CommandCrc(Ascii("123456789")), 0x31C3);
    EXPECT_EQ(FileChecksum(Ascii("123456789")), 0xBB3D);
    EXPECT_EQ(CommandCrc({}), 0);
    EXPECT_EQ(FileChecksum({}), 0);
    Bytes bytes(1000);
    uint32_t seed = 12345;
    for (auto& b : bytes) {
        // A fixed integer sequence: unsigned overflow wraps, and the cast keeps bits 16 to 23 of
        // each value as one byte.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    EXPECT_EQ(CommandCrc(bytes), ReferenceXmodem(bytes));
    EXPECT_EQ(FileChecksum(bytes), ReferenceArc(bytes));
}

TEST(CommandEncoderTest, FrameForms) {
    struct Case {
        FrameOptions options;
        Bytes frame;
    };
    // The first flag gives the length frame whatever the second says, and the second alone gives
    // the marked frame. Data 01 02 has CRC 0x1373, so the length frame starts 04 00: n + 2 = 4,
    // low byte first.
    const Case kCases[] = {
        {{false, true, true}, {0xAA, 0x01, 0x02, 0x13, 0x73, 0xE4, 0x1B, 0x11, 0xEE}},
        {{true, true, true}, {0x04, 0x00, 0x01, 0x02, 0x13, 0x73}},
        {{true, false, true}, {0x04, 0x00, 0x01, 0x02, 0x13, 0x73}},
        {{false, false, true}, {0x01, 0x02, 0x13, 0x73}},
    };
    for (const auto& c : kCases) {
        Framed framed = FrameEncoded(EncodeAnsi("01 02 "), SelectFrameForm(c.options));
        EXPECT_EQ(framed.status, EncodeStatus::Ok);
        EXPECT_EQ(framed.frame, c.frame);
        EXPECT_EQ(framed.crc, 0x1373);
    }
}

// One line with its expected status and bytes; every case whose status is not Ok expects no bytes.
struct LineCase {
    const char* line;
    EncodeStatus status;
    Bytes data;
};

// Cases that hold for both encoders (ASCII lines).
const LineCase kBothEncoders[] = {
    {"01 02 ", EncodeStatus::Ok, {0x01, 0x02}},
    {"0102", EncodeStatus::Ok, {0x01, 0x02}},
    {"01 02 / any text 03", EncodeStatus::Ok, {0x01, 0x02}},
    {"01 02/7", EncodeStatus::Ok, {0x01, 0x02}},
    {"A", EncodeStatus::Error3, {}},
    {"ABC DE", EncodeStatus::Error1, {}},
    {"ABC/", EncodeStatus::Error2, {}},
    {"AA\"x\"", EncodeStatus::Ok, {'x'}},
    {"AA \"x\"", EncodeStatus::Ok, {0xAA, 'x'}},
    {"AA \"x\" BB", EncodeStatus::Ok, {0xAA, 'x', 0xBB}},
    // A quote mark drops an odd pending token without an error; a token after the text counts.
    {"ABC\"x\"", EncodeStatus::Ok, {'x'}},
    {"AB \"x\" C", EncodeStatus::Error3, {}},
    {"\"a/b c\"", EncodeStatus::Ok, {'a', '/', 'b', ' ', 'c'}},
    {"01 \"ab", EncodeStatus::Ok, {0x01, 'a', 'b'}},
    {"01 02 \"", EncodeStatus::Ok, {0x01, 0x02}},
    {"5G", EncodeStatus::Ok, {0x00}},
    {"G5", EncodeStatus::Ok, {0x05}},
    {"ab\tcd", EncodeStatus::Ok, {0xAB, 0xCD}},
    {"01    02", EncodeStatus::Ok, {0x01, 0x02}},
    {"", EncodeStatus::Empty, {}},
    {"    ", EncodeStatus::Empty, {}},
    {"/ only a comment", EncodeStatus::Empty, {}},
};

// Each char of the line is widened one to one into UTF-16, so both encoders see the same
// characters; d0d7 is on, but no line here starts its data with a byte from D0 to D7.
TEST(CommandEncoderTest, AnsiAndUnicodeShareTheSyntax) {
    for (const auto& c : kBothEncoders) {
        Encoded ansi = EncodeAnsi(c.line);
        EXPECT_EQ(ansi.status, c.status) << "ANSI: " << c.line;
        EXPECT_EQ(ansi.data, c.data) << "ANSI: " << c.line;
        std::string line = c.line;
        Encoded unicode = EncodeUnicode(std::u16string(line.begin(), line.end()), true);
        EXPECT_EQ(unicode.status, c.status) << "Unicode: " << c.line;
        EXPECT_EQ(unicode.data, c.data) << "Unicode: " << c.line;
    }
}

TEST(CommandEncoderTest, ErrorTexts) {
    EXPECT_EQ(EncodeMessage(EncodeStatus::Error1), "Error1 command!");
    EXPECT_EQ(EncodeMessage(EncodeStatus::Error2), "Error2 command!");
    EXPECT_EQ(EncodeMessage(EncodeStatus::Error3), "Error3 command!");
    EXPECT_EQ(EncodeMessage(EncodeStatus::Ok), "");
}

TEST(CommandEncoderTest, UnicodeQuotedTextAndTheD0D7Rule) {
    // Data D0 meets the rule, so each quoted unit goes as two bytes, high first: 00 41 00 42, then
    // the CRC 75 F9. After 10 the same text goes as 41 42.
    EXPECT_EQ(BuildFrame(EncodeUnicode(u"D0 \"AB\"", true).data, FrameForm::Plain),
              (Bytes{0xD0, 0x00, 0x41, 0x00, 0x42, 0x75, 0xF9}));
    EXPECT_EQ(BuildFrame(EncodeUnicode(u"10 \"AB\"", true).data, FrameForm::Plain),
              (Bytes{0x10, 0x41, 0x42, 0x15, 0x18}));
    struct Case {
        std::u16string line;
        bool d0d7;
        Bytes data;
    };
    // Traces: D7 is inside the range and D8 just outside it. U+4E2D is above 0xFF, so it takes two
    // bytes even with d0d7 off. The emoji is the surrogate pair D83D DE00, and after D0 each of
    // its units goes as two bytes.
    const Case kCases[] = {
        {u"D0 \"AB\"", false, {0xD0, 0x41, 0x42}},
        {u"D7 \"A\"", true, {0xD7, 0x00, 0x41}},
        {u"D8 \"A\"", true, {0xD8, 0x41}},
        // Quoted text first: the empty data does not meet the rule, then its first byte decides.
        {u"\"\u00D0A\"", true, {0xD0, 0x00, 0x41}},
        {u"\"\u4E2DA\"", false, {0x4E, 0x2D, 0x41}},
        {u"01 \"\u4E2D\"", true, {0x01, 0x4E, 0x2D}},
        // D0 directly before the quote mark is dropped, so the rule does not apply.
        {u"D0\"AB\"", true, {0x41, 0x42}},
        {u"D0 \"\U0001F600\"", true, {0xD0, 0xD8, 0x3D, 0xDE, 0x00}},
        // Outside quotes a unit joins the token as its low byte.
        {u"\u0141\u0142", true, {0xAB}},
    };
    for (const auto& c : kCases) {
        Encoded encoded = EncodeUnicode(c.line, c.d0d7);
        EXPECT_EQ(encoded.status, EncodeStatus::Ok);
        EXPECT_EQ(encoded.data, c.data);
    }
}

TEST(CommandEncoderTest, AnsiQuotedBytesPassUnchangedAndHighBytesOutsideAreIgnored) {
    // Quoted bytes from code page 936 go out unchanged; outside the quotes the byte 0xD6 is
    // skipped, so 0 and 1 still form the pair 01.
    const std::string gbk = platform::Utf8ToCodePage("\"中\"", 936);
    Encoded quoted = EncodeAnsi("01 " + gbk);
    ASSERT_EQ(quoted.status, EncodeStatus::Ok);
    EXPECT_EQ(quoted.data, (Bytes{0x01, 0xD6, 0xD0}));
    Encoded outside = EncodeAnsi("0\xD6" "1");
    EXPECT_EQ(outside.data, (Bytes{0x01}));
}

TEST(CommandEncoderTest, TerminalHexPairZeroesTheByteOnABadSecondCharacter) {
    // An invalid first character only zeroes the high nibble; an invalid second character, a blank
    // included, zeroes the whole byte.
    EXPECT_EQ(TerminalHexPair('5', 'G'), 0x00);
    EXPECT_EQ(TerminalHexPair('G', '5'), 0x05);
    EXPECT_EQ(TerminalHexPair('f', 'F'), 0xFF);
    EXPECT_EQ(TerminalHexPair('b', '5'), 0xB5);
    EXPECT_EQ(TerminalHexPair('9', ' '), 0x00);
}

TEST(CommandEncoderTest, LongTokensAndTheFrameLimit) {
    // No token limit: a 4200-character token is fine as long as the frame fits.
    std::string longest(2 * (kMaxFrameSize - 7), 'A');
    // 8178 A characters encode to 4089 bytes of 0xAA. The marked frame adds 1 start, 2 CRC and 4
    // end bytes, 4096 in all, so two more A characters make 4097 and are refused. The plain frame
    // adds only the CRC and takes 4092.
    Framed fits = FrameEncoded(EncodeAnsi(longest), FrameForm::Marked);
    EXPECT_EQ(fits.status, EncodeStatus::Ok);
    EXPECT_EQ(fits.frame.size(), kMaxFrameSize);
    Framed over = FrameEncoded(EncodeAnsi(longest + "AA"), FrameForm::Marked);
    EXPECT_EQ(over.status, EncodeStatus::TooLong);
    EXPECT_TRUE(over.frame.empty());
    EXPECT_NE(EncodeMessage(EncodeStatus::TooLong).find("4096"), std::string::npos);
    // The same data fits a plain frame.
    EXPECT_EQ(FrameEncoded(EncodeAnsi(longest + "AA"), FrameForm::Plain).status, EncodeStatus::Ok);
}

TEST(CommandEncoderTest, CrcValueText) {
    // 01 02 has CRC 0x1373, shown as two bytes, high first.
    EXPECT_EQ(ShowCommandCrc("01 02").message, "Crc value : 0x13 0x73");
    EXPECT_EQ(ShowCommandCrc("ABC DE").message, "Error1 command!");
    EXPECT_EQ(ShowCommandCrc(" ").status, EncodeStatus::Empty);
}

class SendTest : public ::testing::Test {
protected:
    // A raw pointer to the port is kept so its writes can be read back after the unique_ptr is
    // moved into InstallPort.
    void SetUp() override {
        auto port = std::make_unique<MemoryPort>();
        memory = port.get();
        InstallPort(state, std::move(port));
    }
    // Counts the calls instead of sleeping, so a test sees how many 1 ms steps the reply wait
    // took.
    Pause NoPause() {
        return [this](int) { ++pauses; };
    }

    SharedState state;
    MemoryPort* memory = nullptr;
    int pauses = 0;
};

TEST_F(SendTest, SendWritesOneFrameAndWaitsBriefly) {
    // Default FrameOptions give the marked frame, start byte and four end bytes around data and
    // CRC.
    state.awaitingReply = true;
    state.replyReady = true;
    SendResult result = SendCommandUnicode(state, u"01 02", FrameOptions{}, NoPause());
    EXPECT_EQ(result.status, SendStatus::Sent);
    ASSERT_EQ(memory->Writes().size(), 1u);
    EXPECT_EQ(memory->Writes()[0], (Bytes{0xAA, 0x01, 0x02, 0x13, 0x73, 0xE4, 0x1B, 0x11, 0xEE}));
    EXPECT_EQ(pauses, 10);  // the stale flags were cleared before the write
    EXPECT_FALSE(state.awaitingReply);
}

TEST_F(SendTest, RefusedLinesWriteNothing) {
    struct Case {
        std::u16string line;
        SendStatus status;
        std::string message;
    };
    // 2 x 4096 '1' characters encode to 4096 bytes of 0x11, so the marked frame would be 4103
    // bytes. Each line also goes through the ANSI sender after conversion to code page 936. No
    // pause is counted, because nothing is written.
    const Case kCases[] = {
        {u"ABC DE", SendStatus::Refused, "Error1 command!"},
        {u"", SendStatus::Empty, ""},
        {std::u16string(2 * kMaxFrameSize, u'1'), SendStatus::Refused, EncodeMessage(EncodeStatus::TooLong)},
    };
    for (const auto& c : kCases) {
        SendResult result = SendCommandUnicode(state, c.line, FrameOptions{}, NoPause());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        result = SendCommandAnsi(state, platform::Utf16ToCodePage(c.line, 936), FrameOptions{}, NoPause());
        EXPECT_EQ(result.status, c.status);
    }
    EXPECT_TRUE(memory->Writes().empty());
    EXPECT_EQ(pauses, 0);
}

TEST_F(SendTest, ClosedPort) {
    state.portOpen = false;
    SendResult result = SendCommandUnicode(state, u"01 02", FrameOptions{}, NoPause());
    EXPECT_EQ(result.status, SendStatus::PortClosed);
    EXPECT_EQ(result.message, "Please open the port!");
    // 01 in a marked frame is AA, 01, the CRC 10 21 and four end bytes: 8 bytes collected.
    EXPECT_EQ(SendAllOnce(state, {u"01"}, true, nullptr, nullptr), 8u);  // encodes, writes nothing
    EXPECT_TRUE(memory->Writes().empty());
}

TEST_F(SendTest, SendAllOnceIsOneWriteOfMarkedFrames) {
    state.loopIndex = 5;
    std::vector<std::string> reports;
    int pumps = 0;
    std::vector<std::u16string> entries = {u"01", u" ", u"ABC DE", std::u16string(2 * kMaxFrameSize, u'1'), u"02"};
    // The entries give 8 + 0 + 0 + 0 + 8 bytes. The blank line is left out without a report, the
    // two refused lines are reported in order, and pump runs once for each of the five entries.
    size_t sent = SendAllOnce(
        state, entries, true, [&](const std::string& m) { reports.push_back(m); }, [&] { ++pumps; });
    EXPECT_EQ(sent, 16u);
    ASSERT_EQ(memory->Writes().size(), 1u);
    EXPECT_EQ(memory->Writes()[0], (Bytes{0xAA, 0x01, 0x10, 0x21, 0xE4, 0x1B, 0x11, 0xEE,  //
                                          0xAA, 0x02, 0x20, 0x42, 0xE4, 0x1B, 0x11, 0xEE}));
    EXPECT_EQ(reports, (std::vector<std::string>{"Error1 command!", EncodeMessage(EncodeStatus::TooLong)}));
    EXPECT_EQ(pumps, 5);
    EXPECT_EQ(state.loopIndex, 0);
}

TEST_F(SendTest, SendAllOnceOfNothingWritesNothing) {
    // Lines that only give Empty, or no entries at all, collect 0 bytes and make no write.
    EXPECT_EQ(SendAllOnce(state, {u" ", u"/x"}, true, nullptr, nullptr), 0u);
    EXPECT_EQ(SendAllOnce(state, {}, true, nullptr, nullptr), 0u);
    EXPECT_TRUE(memory->Writes().empty());
}

}  // namespace
}  // namespace serivo
