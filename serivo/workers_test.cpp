#include "serivo/workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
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

// The rest of a reply arrives while the worker lets the first piece settle: from the worker's
// second look at the input queue on, the second piece is there.
class ArrivingPort : public MemoryPort {
public:
    explicit ArrivingPort(Bytes rest) : rest_(std::move(rest)) {}
    long QueueCount() override {
        if (++looks_ == 2) {
            Feed(rest_);
        }
        return MemoryPort::QueueCount();
    }

private:
    Bytes rest_;
    int looks_ = 0;
};

TEST_F(WorkerTest, AReplyStillArrivingIsHandedOverWhole) {
    auto port = std::make_unique<ArrivingPort>(Bytes{0x10, 0x00});
    ArrivingPort* arriving = port.get();
    InstallPort(state, std::move(port));
    state.awaitingReply = true;
    arriving->Feed(Bytes{'O', 'K'});
    RecvThread recv(state, callbacks);
    recv.Pass();
    EXPECT_TRUE(state.replyReady);
    EXPECT_EQ(TakeReply(state), (Bytes{'O', 'K', 0x10, 0x00}));
}

// The exchange's thread may be busy when the next bytes come: they wait in the input queue until
// it has taken the read before, which is never overwritten.
TEST_F(WorkerTest, AReadNotYetTakenIsNeverOverwritten) {
    RecvThread recv(state, callbacks);
    state.awaitingReply = true;
    memory->Feed(Bytes{'O'});
    recv.Pass();
    memory->Feed(Bytes{'K'});
    recv.Pass();
    EXPECT_EQ(memory->QueueCount(), 1);
    EXPECT_EQ(TakeReply(state), Bytes{'O'});
    EXPECT_TRUE(TakeReply(state).empty());
    recv.Pass();
    EXPECT_EQ(TakeReply(state), Bytes{'K'});
    EXPECT_TRUE(Events().empty());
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
    ASSERT_TRUE(memory->WaitForWrites(4, 10000));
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
    ASSERT_TRUE(memory->WaitForWrites(1, 10000));
    auto start = std::chrono::steady_clock::now();
    workers.Stop();
    // Far below the pause, with room for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(state.closing);
}

// The window shows a loop entry's refusal in a modal box and processes its messages while the box
// is open. The loop waits for each box to be closed: boxes never open inside one another, come in
// order, and a close while a box is still waiting to be shown ends the worker's wait.
TEST_F(WorkerTest, LoopWaitsForEachMessageBoxToBeClosed) {
    struct Case {
        std::u16string refused;
        std::string message;
    };
    std::u16string tooLong;
    for (size_t i = 0; i < kMaxFrameSize; ++i) {
        tooLong += u"01";
    }
    const Case cases[] = {
        {u"ABC DE", "Error1 command!"},
        {tooLong, EncodeMessage(EncodeStatus::TooLong)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        events.clear();
        state.closing = false;
        auto port = std::make_unique<MemoryPort>();
        memory = port.get();
        InstallPort(state, std::move(port));
        // The user-interface thread: a queue of posted work that this test runs.
        std::mutex queueMutex;
        std::condition_variable queued;
        std::deque<std::function<void()>> queue;
        callbacks.post = [&](std::function<void()> work) {
            {
                std::lock_guard lock(queueMutex);
                queue.push_back(std::move(work));
            }
            queued.notify_all();
        };
        auto runQueue = [&](const std::function<bool()>& stop, int ms) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!stop() && std::chrono::steady_clock::now() < deadline) {
                std::unique_lock lock(queueMutex);
                if (!queued.wait_until(lock, deadline, [&] { return !queue.empty(); })) {
                    break;
                }
                std::function<void()> work = std::move(queue.front());
                queue.pop_front();
                lock.unlock();
                work();
            }
        };
        int open = 0;
        int deepest = 0;
        int shown = 0;
        callbacks.showMessage = [&](const std::string& message) {
            Record("message " + message);
            ++shown;
            deepest = std::max(deepest, ++open);
            if (open == 1) {
                runQueue([&] { return deepest > 1; }, 100);  // the box's own message loop
            }
            --open;
        };
        SetLoopEntries(state, {u"0102", c.refused});
        state.loopIndex = 0;
        state.loopPeriodMs = 0;
        state.loopRunning = true;
        Workers workers(state, callbacks);
        workers.StartOnce();
        runQueue([&] { return shown >= 3; }, 10000);
        EXPECT_EQ(shown, 3);
        EXPECT_EQ(deepest, 1);
        // The next box is posted and not shown: the close must not wait for it.
        runQueue([&] { return Events().size() >= 11; }, 10000);
        {
            std::unique_lock lock(queueMutex);
            queued.wait_for(lock, 10s, [&] { return !queue.empty(); });
        }
        auto stopped = std::async(std::launch::async, [&] { workers.Stop(); });
        const bool joined = stopped.wait_for(10s) == std::future_status::ready;
        EXPECT_TRUE(joined) << "the worker still waits for its box";
        // What is still queued is shown after the close: no box is lost.
        runQueue(
            [&] {
                std::lock_guard lock(queueMutex);
                return queue.empty() && stopped.wait_for(0s) == std::future_status::ready;
            },
            60000);
        const std::string box = "message " + c.message;
        std::vector<std::string> expected;
        for (int i = 0; i < 4; ++i) {
            expected.insert(expected.end(), {"focus 0", "focus 1", box});
        }
        std::vector<std::string> got = Events();
        got.resize(std::min(got.size(), expected.size()));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(memory->Writes().size(), 4u);
        state.loopRunning = false;
    }
}

TEST(HexDumpTest, TwoDigitsAndABlankPerByte) {
    EXPECT_EQ(HexDump(Bytes{0x01, 0xA0}), "01 A0 ");
    EXPECT_EQ(HexDump(Bytes{}), "");
    EXPECT_EQ(HexDump(Bytes{0x00, 0xFF, 0x0F}), "00 FF 0F ");
}

}  // namespace
}  // namespace serivo
