#include "serivo/workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serivo/command_encoder.h"
#include "serivo/hex_dump.h"

namespace serivo {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Records what the workers post for the window, in order, as readable events.
class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto port = std::make_unique<MemoryPort>();
        memory = port.get();
        InstallPort(state, std::move(port));
        callbacks.post = [this](std::function<void()> work) { work(); };
        callbacks.showReceived = [this](const std::string& line) { Record("rx " + line); };
        callbacks.selectLoopEntry = [this](int i) { Record("select " + std::to_string(i)); };
        callbacks.focusLoopEntry = [this](int i) { Record("focus " + std::to_string(i)); };
        callbacks.showMessage = [this](const std::string& m) { Record("message " + m); };
        callbacks.showNotice = [this] { Record("notice"); };
    }
    void Record(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex);
        return events;
    }
    static Bytes Marked(Bytes data) { return BuildFrame(data, FrameForm::Marked); }

    SharedState state;
    MemoryPort* memory = nullptr;
    WorkerCallbacks callbacks;
    std::mutex mutex;
    std::vector<std::string> events;
};

TEST_F(WorkerTest, ReceivedBytesGoToTheMemoUnlessAnExchangeWaits) {
    RecvThread recv(state, callbacks);
    memory->Feed(Bytes{0x01, 0xA0, 0xFF});
    recv.Pass();
    EXPECT_EQ(Events(), (std::vector<std::string>{"rx 01 A0 FF "}));
    EXPECT_TRUE(state.replyReady);

    state.replyReady = false;
    state.awaitingReply = true;
    memory->Feed(Bytes{'O', 'K'});
    recv.Pass();
    EXPECT_TRUE(state.replyReady);
    EXPECT_EQ(TakeReply(state), (Bytes{'O', 'K'}));
    EXPECT_EQ(Events().size(), 1u);
}

TEST_F(WorkerTest, ABurstLargerThanTheBufferIsDroppedUnread) {
    RecvThread recv(state, callbacks);
    memory->Feed(Bytes(kRxBufferSize + 1, 0x55));
    recv.Pass();
    EXPECT_EQ(memory->QueueCount(), 0);
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(state.replyReady);
    // Exactly a full buffer is still read and shown.
    memory->Feed(Bytes(kRxBufferSize, 0x55));
    recv.Pass();
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].size(), 3 + 3 * kRxBufferSize);
}

TEST_F(WorkerTest, ClosedPortIsNotPolled) {
    RecvThread recv(state, callbacks);
    state.portOpen = false;
    memory->Feed(Bytes{0x01});
    recv.Pass();
    EXPECT_EQ(memory->QueueCount(), 1);
}

TEST_F(WorkerTest, LoopSendsTheSendableEntriesInOrderAndSkipsTheRest) {
    SetLoopEntries(state, {u"AA", u"AA BB", u" ", u"0102"});
    SetLoopOptions(state, FrameOptions{});
    state.loopPeriodMs = 5;
    state.loopRunning = true;
    Workers workers(state, callbacks);
    workers.StartOnce();
    ASSERT_TRUE(memory->WaitForWrites(4, 5000));
    workers.Stop();
    std::vector<Bytes> writes = memory->Writes();
    const Bytes aabb = Marked({0xAA, 0xBB});
    const Bytes one02 = Marked({0x01, 0x02});
    ASSERT_GE(writes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(writes[i], i % 2 == 0 ? aabb : one02) << i;
    }
    std::vector<std::string> got = Events();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "focus 1");
    EXPECT_EQ(got[1], "focus 3");
}

TEST_F(WorkerTest, LoopPassOptionsAndErrors) {
    SendThread send(state, callbacks);
    // Quote marks are below "0": the quoted text needs three characters of its own to count.
    SetLoopEntries(state, {u"01 02", u"ABC DE", u"/ comment", u"\"ABC\""});
    SetLoopOptions(state, FrameOptions{true, true, false});
    for (int i = 0; i < 4; ++i) {
        send.Pass();
    }
    EXPECT_EQ(state.loopIndex, 0);
    std::vector<Bytes> writes = memory->Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (Bytes{0x04, 0x00, 0x01, 0x02, 0x13, 0x73}));
    EXPECT_EQ(writes[1], BuildFrame(Bytes{'A', 'B', 'C'}, FrameForm::Length));
    EXPECT_EQ(Events(), (std::vector<std::string>{"focus 0", "focus 1", "message Error1 command!", "focus 2",
                                                  "notice", "focus 3"}));
}

TEST_F(WorkerTest, NothingSendableSendsNothingAndSearchesOnNextPass) {
    SendThread send(state, callbacks);
    std::vector<std::u16string> blanks(200, u" ");
    SetLoopEntries(state, blanks);
    send.Pass();
    EXPECT_EQ(state.loopIndex, 128);
    send.Pass();
    EXPECT_EQ(state.loopIndex, 56);
    EXPECT_TRUE(memory->Writes().empty());
    EXPECT_TRUE(Events().empty());
    // An index past the end of a refilled list waits for a reset.
    SetLoopEntries(state, {u"0102"});
    send.Pass();
    EXPECT_TRUE(memory->Writes().empty());
    state.loopIndex = 0;
    send.Pass();
    EXPECT_EQ(memory->Writes().size(), 1u);
}

TEST_F(WorkerTest, EveryTenthEntryScrollsAheadFirst) {
    SendThread send(state, callbacks);
    std::vector<std::u16string> entries(35, u" ");
    entries[10] = u"0102";
    entries[20] = u"0304";
    SetLoopEntries(state, entries);
    state.loopIndex = 5;
    send.Pass();
    send.Pass();
    EXPECT_EQ(Events(), (std::vector<std::string>{"select 30", "focus 10", "select 34", "focus 20"}));
}

TEST_F(WorkerTest, ClosingEndsALongLoopPauseAtOnce) {
    SetLoopEntries(state, {u"0102"});
    state.loopPeriodMs = 60000;
    state.loopRunning = true;
    Workers workers(state, callbacks);
    workers.StartOnce();
    ASSERT_TRUE(memory->WaitForWrites(1, 5000));
    auto start = std::chrono::steady_clock::now();
    workers.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_TRUE(state.closing);
}

TEST(HexDumpTest, TwoDigitsAndABlankPerByte) {
    EXPECT_EQ(HexDump(Bytes{0x01, 0xA0}), "01 A0 ");
    EXPECT_EQ(HexDump(Bytes{}), "");
    EXPECT_EQ(HexDump(Bytes{0x00, 0xFF, 0x0F}), "00 FF 0F ");
}

}  // namespace
}  // namespace serivo
