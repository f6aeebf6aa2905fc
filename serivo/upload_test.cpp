/*
 * Tests the UserInfo upload against three references: the query bytes checked by hand, a bin
 * loaded by its size, and whole uploads against two simulated modules. UploadRig from the test
 * support runs the upload against a module on a pseudo-terminal, driven by a ModuleScript.
 * VirtualModule below instead hands scripted reads to the shared state on a virtual clock, so
 * exact millisecond timings can be set up. Each upload case checks the outcome, the message boxes
 * shown, the memo's lines and what the module received.
 */
#include "serivo/upload.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "serivo/byte_port.h"
#include "serivo/crc.h"
#include "serivo/hex_dump.h"
#include "serivo/upload_test_support.h"

namespace serivo {
namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::Chunk;
using testing_support::ModuleScript;
using testing_support::UploadRig;

// A fixed linear congruential sequence seeded with 12345, so every call with the same size yields
// the same bytes and a test can rebuild the expected image with a fresh MakeBin.
Bytes MakeBin(size_t size) {
    Bytes bin(size);
    uint32_t x = 12345;
    for (uint8_t& b : bin) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bin;
}

// The module's query reply: "OK", then the page length high byte first, matching reply_[2] << 8 |
// reply_[3]; Ok(4096) is 4F 4B 10 00.
Bytes Ok(uint16_t pageLength) {
    return {'O', 'K', static_cast<uint8_t>(pageLength >> 8), static_cast<uint8_t>(pageLength & 0xFF)};
}

// PageLengthQuery is checked against a CRC computed here independently, and each frame form is
// checked against literal bytes.
TEST(PageLengthQueryTest, BytesOfEachFrameForm) {
    // CRC-16/XMODEM of FF "VANTREL", worked out bit by bit here.
    Bytes head = {0xFF, 'V', 'A', 'N', 'T', 'R', 'E', 'L'};
    // Bitwise CRC-16/XMODEM: initial value 0, polynomial 0x1021, most significant bit first, with
    // no reflection and no final XOR.
    uint16_t crc = 0;
    for (uint8_t b : head) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    Bytes query = head;
    query.push_back(static_cast<uint8_t>(crc >> 8));
    query.push_back(static_cast<uint8_t>(crc & 0xFF));
    EXPECT_EQ(PageLengthQuery(), query);
    // The literal bytes pin the result too, so a change that altered both CRC routines alike would
    // still fail.
    EXPECT_EQ(query, (Bytes{0xFF, 0x56, 0x41, 0x4E, 0x54, 0x52, 0x45, 0x4C, 0xDA, 0x98}));

    // FramedPageLengthQuery passes BuildFrame only the first eight bytes, yet every form is
    // expected to carry the query's own CRC DA 98.
    EXPECT_EQ(FramedPageLengthQuery(FrameForm::Plain), query);
    Bytes length = {0x0A, 0x00};
    length.insert(length.end(), query.begin(), query.end());
    EXPECT_EQ(FramedPageLengthQuery(FrameForm::Length), length);
    Bytes marked = {0xAA};
    marked.insert(marked.end(), query.begin(), query.end());
    marked.insert(marked.end(), {0xE4, 0x1B, 0x11, 0xEE});
    EXPECT_EQ(FramedPageLengthQuery(FrameForm::Marked), marked);
}

TEST(LoadUserInfoTest, AcceptsOnlyTheTwoSizes) {
    // A directory per process id keeps concurrent runs apart; it is removed at the end.
    const auto dir = std::filesystem::temp_directory_path() / ("terminal_bin_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, size_t size) {
        const Bytes bytes = MakeBin(size);
        std::ofstream((dir / name).string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
        return (dir / name).string();
    };
    // 12288 is kUserInfoNorSize (0x3000) and 131072 is kUserInfoNandSize (0x20000).
    LoadedUserInfo loaded = LoadUserInfo(write("a.bin", 12288));
    ASSERT_EQ(loaded.outcome, LoadedUserInfo::Outcome::Loaded);
    EXPECT_EQ(loaded.image, MakeBin(12288));
    EXPECT_EQ(loaded.checksum, FileChecksum(MakeBin(12288)));
    EXPECT_EQ(LoadUserInfo(write("b.bin", 131072)).outcome, LoadedUserInfo::Outcome::Loaded);
    // One byte over the NOR size, an empty file, a missing path and a directory: each must stop at
    // the size check with WrongSize, never ReadFailed.
    for (const std::string& path : {write("c.bin", 12289), write("d.bin", 0), (dir / "missing.bin").string(),
                                    dir.string()}) {
        loaded = LoadUserInfo(path);
        EXPECT_EQ(loaded.outcome, LoadedUserInfo::Outcome::WrongSize) << path;
        EXPECT_EQ(loaded.message, "Error size of file,please review you bin file!");
    }
    // HexUpper pads to four digits, so the leading zero stays.
    EXPECT_EQ(ChecksumText(0x0A3F), "0A3F");
    std::filesystem::remove_all(dir);
}

// ---- The upload against a simulated module on a pseudo-terminal ------------------------------

struct UploadCase {
    const char* name;
    FrameForm form;
    size_t binSize;
    ModuleScript script;
    int pageLength;       // what the query returns
    int pagesExpected;    // pages the module acknowledged
    // Can exceed pagesExpected: a refused page reached the module but was not acknowledged.
    int pagesReceived;    // pages that reached the module
    int failedPage;
    std::vector<std::string> messages;
    std::vector<std::string> memoTail;  // the memo's last lines
};

// Each script changes one behaviour from the default module, which answers the query with a page
// length of 4096 and every page with "OK".
std::vector<UploadCase> Cases() {
    const std::string len4096 = "Len=4096";
    ModuleScript refused;
    refused.pageAnswers[2] = {Chunk{0, {'N', 'O'}}};
    ModuleScript split;
    // The query's "OK" is kept because it can still become "OK" and is joined to the next read,
    // giving 4096; the memo logs the two reads as separate lines. Page 1's lone "O" is waited on
    // until "K" arrives.
    split.queryAnswer = {Chunk{0, {'O', 'K'}}, Chunk{100, {0x10, 0x00}}};
    split.pageAnswers[1] = {Chunk{0, {'O'}}, Chunk{100, {'K'}}};
    ModuleScript silentQuery;
    silentQuery.queryAnswer = std::vector<Chunk>{};
    ModuleScript silentPage;
    silentPage.pageAnswers[0] = {};
    ModuleScript shortPage;
    // A lone "O" never becomes judgeable, so page 1 times out: one page acknowledged, two
    // received.
    shortPage.pageAnswers[1] = {Chunk{0, {'O'}}};
    ModuleScript shortQuery;
    // "OK" with only three bytes starts with OK but is shorter than four, so the query polls until
    // time is over and returns 0.
    shortQuery.queryAnswer = {Chunk{0, {'O', 'K', 0x10}}};
    ModuleScript notOkFirst;
    // "NO" is logged, then cleared by CannotBeOk before the later "OK" is appended.
    notOkFirst.queryAnswer = {Chunk{0, {'N', 'O'}}, Chunk{100, Ok(4096)}};
    ModuleScript p384;
    // 12288 / 384 = 32 whole pages.
    p384.pageLength = 0x0180;
    ModuleScript p8192;
    // 8192 is clamped to kMaxPageLength, so three 4096-byte pages go out while outcome.pageLength
    // still reports 8192.
    p8192.pageLength = 0x2000;
    ModuleScript p1000;
    // ceil(12288 / 1000) = 13 pages; the last holds 288 bin bytes and 712 bytes of 0xFF.
    p1000.pageLength = 1000;
    ModuleScript hangup;
    // The case expects pages 0 and 1 through and page 2 to time out.
    hangup.hangUpAfterPage = 1;

    return {
        {"plain frame", FrameForm::Plain, 12288, {}, 4096, 3, 3, -1, {}, {"4F 4B 10 00  : 4", len4096}},
        {"length frame", FrameForm::Length, 12288, {}, 4096, 3, 3, -1, {}, {"4F 4B 10 00  : 4", len4096}},
        {"marked frame, large bin", FrameForm::Marked, 131072, {}, 4096, 32, 32, -1, {},
         {"4F 4B 10 00  : 4", len4096}},
        {"replies in two pieces", FrameForm::Marked, 12288, split, 4096, 3, 3, -1, {},
         {"4F 4B  : 2", "10 00  : 2", len4096}},
        {"refused page", FrameForm::Marked, 12288, refused, 4096, 2, 3, 2, {},
         {len4096, "rx:4E 4F ", "Send error : page 2"}},
        {"silent query", FrameForm::Marked, 12288, silentQuery, 0, 0, 0, -1, {"Time over!"}, {"Len=0"}},
        {"short query reply", FrameForm::Marked, 12288, shortQuery, 0, 0, 0, -1, {"Time over!"},
         {"4F 4B 10  : 3", "Len=0"}},
        {"not OK, then OK", FrameForm::Plain, 12288, notOkFirst, 4096, 3, 3, -1, {},
         {"4E 4F  : 2", "4F 4B 10 00  : 4", len4096}},
        {"silent page", FrameForm::Marked, 12288, silentPage, 4096, 0, 1, 0, {"Time over!"},
         {len4096, "Send error : page 0"}},
        {"short page reply", FrameForm::Marked, 12288, shortPage, 4096, 1, 2, 1, {"Time over!"},
         {len4096, "Send error : page 1"}},
        {"page length 384", FrameForm::Marked, 12288, p384, 384, 32, 32, -1, {}, {"Len=384"}},
        {"page length 8192 sends 4096", FrameForm::Marked, 12288, p8192, 8192, 3, 3, -1, {}, {"Len=8192"}},
        {"page length 1000, last page padded", FrameForm::Marked, 12288, p1000, 1000, 13, 13, -1, {}, {"Len=1000"}},
        {"module gone mid-upload", FrameForm::Marked, 12288, hangup, 4096, 2, 2, 2, {"Time over!"},
         {len4096, "Send error : page 2"}},
    };
}

// Text after the last CRLF is dropped; every memo append in the upload ends with one.
std::vector<std::string> MemoLines(const std::string& memo) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = memo.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(memo.substr(start, end - start));
    }
    return lines;
}

TEST(UserInfoUploadTest, AgainstSimulatedModule) {
    for (const UploadCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Bytes bin = MakeBin(c.binSize);
        UploadRig rig(c.script, c.form, /*timeScale=*/4);
        UploadOutcome outcome = rig.Run(bin);

        EXPECT_EQ(outcome.pageLength, c.pageLength);
        EXPECT_EQ(outcome.pagesSent, c.pagesExpected);
        EXPECT_EQ(outcome.failedPage, c.failedPage);
        EXPECT_EQ(rig.messages, c.messages);
        // Problem() must be empty as well, since QueryMatched alone does not cover the page
        // checks.
        EXPECT_TRUE(rig.module->QueryMatched()) << rig.module->Problem();
        EXPECT_EQ(rig.module->Problem(), "");
        // Every page's CRC was right; the acknowledged pages are the bin, a partial last page filled with 0xFF.
        const int pageLength = std::min(c.pageLength, kMaxPageLength);
        if (c.failedPage < 0 && c.pageLength > 0) {
            Bytes expected = bin;
            // Rounded up to whole pages with 0xFF; with a page length of 1000, 12288 bytes become
            // 13000.
            expected.resize((bin.size() + pageLength - 1) / pageLength * pageLength, 0xFF);
            EXPECT_EQ(rig.module->Image(), expected);
        } else {
            const Bytes image = rig.module->Image();
            EXPECT_EQ(image.size(), static_cast<size_t>(c.pagesReceived) * pageLength);
            // std::equal stops at the image's end, so only that prefix of the bin is compared.
            EXPECT_TRUE(std::equal(image.begin(), image.end(), bin.begin()));
        }
        const std::vector<std::string> lines = MemoLines(rig.memo);
        ASSERT_GE(lines.size(), c.memoTail.size() + 1);
        // A whole upload logs the query, the module's reply and the page length, nothing more.
        if (c.failedPage < 0 && c.pageLength > 0 && c.memoTail.size() == 2) {
            EXPECT_EQ(lines.size(), 3u) << rig.memo;
        }
        EXPECT_EQ(lines[0], HexDump(PageLengthQuery()));
        // Compared from the end, since earlier lines vary with the case.
        EXPECT_TRUE(std::equal(c.memoTail.rbegin(), c.memoTail.rend(), lines.rbegin())) << rig.memo;
        // Every return path of QueryPageLength and SendPage passes through End(), which clears
        // this.
        EXPECT_FALSE(rig.state.awaitingReply);
    }
}

// QueryPageLength returns -1 before Begin, so nothing is written, and UserInfoUpload logs "Len=-1"
// and stops because the length is below 1.
TEST(UserInfoUploadTest, ClosedPortSendsNothing) {
    ModuleScript script;
    UploadRig rig(script, FrameForm::Marked, 10);
    ClosePortHandle(rig.state);
    UploadOutcome outcome = rig.Run(MakeBin(12288));
    EXPECT_EQ(outcome.pageLength, -1);
    EXPECT_EQ(rig.messages, std::vector<std::string>{"Please open the port!"});
    EXPECT_EQ(rig.memo, "Len=-1\r\n");
    EXPECT_EQ(rig.module->BytesReceived(), 0u);
}

// The exchange against a module on a virtual clock. Like the receive worker, it hands over one
// read at a time: a read that is due waits until the exchange has taken the one before.
class VirtualModule {
public:
    // afterMs counts from the write that triggered the reply.
    struct Read {
        int afterMs;
        Bytes bytes;
    };
    // Reads handed over after the write of the given call (0 is the query); default "OK" at once.
    std::map<int, std::vector<Read>> script;

    // The responder numbers the writes and queues the scripted reads at now_ + afterMs. It returns
    // no bytes itself; replies reach the exchange only through Deliver.
    explicit VirtualModule(SharedState& state) : state_(state) {
        auto port = std::make_unique<MemoryPort>();
        port->SetResponder([this](std::span<const uint8_t>) {
            const int call = writes_++;
            auto found = script.find(call);
            const std::vector<Read> reads =
                found != script.end() ? found->second
                                      : std::vector<Read>{{1, call == 0 ? Ok(4096) : Bytes{'O', 'K'}}};
            for (const Read& read : reads) {
                due_.push_back({now_ + read.afterMs, read.bytes});
            }
            return Bytes{};
        });
        port_ = port.get();
        InstallPort(state_, std::move(port));
    }
    std::vector<Bytes> Written() const { return port_->Writes(); }
    // sleepMs advances one millisecond at a time and delivers after each step, so a read lands at
    // its exact due time. Each 1 ms sleep in PumpWait therefore moves time on by one tick.
    UploadClock Clock() {
        return UploadClock{[this] { return now_; }, [this](int ms) {
                               for (int i = 0; i < ms; ++i) {
                                   ++now_;
                                   Deliver();
                               }
                           }};
    }
    int Writes() const { return writes_; }

private:
    // Scans every queued read that is due, keeping the order in which they were queued.
    void Deliver() {
        for (auto it = due_.begin(); it != due_.end();) {
            if (it->first > now_) {
                ++it;
                continue;
            }
            // While no exchange awaits a reply, a due read only raises replyReady and is dropped.
            // Collect ignores it because active_ is false, and Begin clears the flag.
            if (state_.awaitingReply) {
                // A read that is due waits while the previous one is still pending, handing over
                // one read at a time.
                if (ReplyPending(state_)) {
                    ++it;
                    continue;
                }
                std::lock_guard lock(state_.rxLock);
                std::copy(it->second.begin(), it->second.end(), state_.rxBuffer.begin());
                // rxCount tells TakeReply how many of the buffer's bytes belong to this read.
                state_.rxCount = it->second.size();
            }
            state_.replyReady = true;
            it = due_.erase(it);
        }
    }

    SharedState& state_;
    MemoryPort* port_ = nullptr;
    int64_t now_ = 0;
    int writes_ = 0;
    std::vector<std::pair<int64_t, Bytes>> due_;
};

TEST(UserInfoUploadTest, EveryReadHandedOverIsJudged) {
    struct Case {
        const char* name;
        // Keys count writes: 0 is the query and n is page n - 1.
        std::map<int, std::vector<VirtualModule::Read>> script;  // by write call: 0 query, 1 page 0 ...
        size_t binSize;
        int pageLength;
        int failedPage;
        int writes;
        std::vector<std::string> messages;
        const char* refusal = "";  // the memo's end after a refused page
    };
    const Case cases[] = {
        // A refusal and the "OK" a few milliseconds later, both within the query's first wait.
        {"not OK, then OK within one wait", {{0, {{2, {'N', 'O'}}, {10, Ok(4096)}}}}, 12288, 4096, -1, 4, {}},
        // The two halves of a page's "OK" within one 5 ms quick wait.
        {"page OK in two reads 2 ms apart", {{2, {{1, {'O'}}, {3, {'K'}}}}}, 12288, 4096, -1, 4, {}},
        {"page refused in two reads", {{2, {{1, {'O'}}, {3, {'N'}}}}}, 12288, 4096, 1, 3, {},
         "rx:4F 4E \r\nSend error : page 1\r\n"},
        // A first byte that cannot begin "OK" refuses the page at once, without a time-out.
        {"page refused by one byte 4E", {{2, {{1, {0x4E}}}}}, 12288, 4096, 1, 3, {},
         "rx:4E \r\nSend error : page 1\r\n"},
        {"page refused by one byte 15", {{1, {{1, {0x15}}}}}, 12288, 4096, 0, 2, {},
         "rx:15 \r\nSend error : page 0\r\n"},
        // A lone "O" may still become "OK": it is waited on until time is over.
        {"page answered O alone", {{1, {{1, {'O'}}}}}, 12288, 4096, 0, 2, {"Time over!"}},
        {"page silent", {{3, {}}}, 12288, 4096, 2, 4, {"Time over!"}},
        // 131072 / 384 = 341 whole pages and a last one of 128 bytes.
        {"page length 384, large bin", {{0, {{1, Ok(0x0180)}}}}, 131072, 384, -1, 343, {}},
        {"page length 0", {{0, {{1, Ok(0)}}}}, 12288, 0, -1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedState state;
        VirtualModule module(state);
        module.script = c.script;
        std::string memo;
        std::vector<std::string> messages;
        UploadHooks hooks{[&](const std::string& text) { memo += text; },
                          [&](const std::string& text) { messages.push_back(text); }, [] {}, module.Clock()};
        UploadExchange exchange(state, hooks);
        const UploadOutcome outcome = exchange.UserInfoUpload(MakeBin(c.binSize), FrameForm::Plain);
        EXPECT_EQ(outcome.pageLength, c.pageLength) << memo;
        EXPECT_EQ(outcome.failedPage, c.failedPage) << memo;
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(module.Writes(), c.writes);
        const std::string refusal = c.refusal;
        if (!refusal.empty()) {
            ASSERT_GE(memo.size(), refusal.size());
            EXPECT_EQ(memo.substr(memo.size() - refusal.size()), refusal);
        }
    }
}

// Byte i of the bin is i mod 256, so every 4096-byte page is identical and pages 0 and 2 carry the
// same CRC. The query is written with no frame (Plain), and each page is followed by its CRC, high
// byte first.
TEST(UserInfoUploadTest, PageBytesWorkedOutByHand) {
    Bytes bin(12288);
    for (size_t i = 0; i < bin.size(); ++i) {
        bin[i] = static_cast<uint8_t>(i);
    }
    const Bytes query = {0xFF, 0x56, 0x41, 0x4E, 0x54, 0x52, 0x45, 0x4C, 0xDA, 0x98};
    for (uint16_t pageLength : {4096, 1000}) {
        SCOPED_TRACE(pageLength);
        SharedState state;
        VirtualModule module(state);
        module.script[0] = {{1, Ok(pageLength)}};
        UploadHooks hooks{[](const std::string&) {}, [](const std::string&) {}, [] {}, module.Clock()};
        UploadExchange exchange(state, hooks);
        EXPECT_TRUE(exchange.UserInfoUpload(bin, FrameForm::Plain).Completed());
        const std::vector<Bytes> written = module.Written();
        // Query plus 3 pages, or query plus 13 pages.
        ASSERT_EQ(written.size(), pageLength == 4096 ? 4u : 14u);
        EXPECT_EQ(written[0], query);
        // Every 4096-byte page of 00 01 ... FF repeated has the CRC E0 B6.
        Bytes page(bin.begin(), bin.begin() + pageLength);
        if (pageLength == 4096) {
            page.insert(page.end(), {0xE0, 0xB6});
            EXPECT_EQ(written[1], page);
            EXPECT_EQ(written[3], page);
        } else {
            // The last page: the bin's last 288 bytes, 712 bytes of 0xFF, CRC 5B 1A.
            Bytes last(bin.begin() + 12000, bin.end());
            last.resize(1000, 0xFF);
            last.insert(last.end(), {0x5B, 0x1A});
            EXPECT_EQ(written[13], last);
        }
    }
}

// The time of a large upload with the module answering at once, in real time. Prints the figure.
TEST(UserInfoUploadTest, TimeOfLargeUpload) {
    // Skipped unless SERIVO_TIME_UPLOAD is set, since it runs at real speed; SleptMs gives the
    // share of the total spent in pauses.
    if (std::getenv("SERIVO_TIME_UPLOAD") == nullptr) {
        GTEST_SKIP() << "set SERIVO_TIME_UPLOAD=1 to measure";
    }
    ModuleScript script;
    UploadRig rig(script, FrameForm::Marked, 1);
    const auto start = std::chrono::steady_clock::now();
    UploadOutcome outcome = rig.Run(MakeBin(131072));
    const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(outcome.Completed());
    std::printf("upload of 131072 bytes: %.0f ms, %.0f ms of it in pauses (%.0f%%)\n", total, rig.SleptMs(),
                100.0 * rig.SleptMs() / total);
}

}  // namespace
}  // namespace serivo
