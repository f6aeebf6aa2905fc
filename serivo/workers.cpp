#include "serivo/workers.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/text/text.h"
#include "serivo/command_encoder.h"
#include "serivo/hex_dump.h"

namespace serivo {

namespace {

// Tries of one loop pass before it gives up until the next period.
constexpr int kLoopSearchTries = 128;
// Extra 2 ms pauses the receive worker allows a reply that is still arriving.
constexpr int kSettleTries = 8;

void JoinThread(std::thread& thread) {
    if (thread.joinable()) {
        thread.join();
    }
}

}  // namespace

bool IsSendableLoopEntry(std::u16string_view entry) {
    return std::count_if(entry.begin(), entry.end(), [](char16_t u) { return u >= u'0'; }) > 2;
}

RecvThread::~RecvThread() {
    RequestClose(state_);
    JoinThread(thread_);
}

void RecvThread::Start() { thread_ = std::thread(&RecvThread::Execute, this); }

void RecvThread::Join() { JoinThread(thread_); }

void RecvThread::Execute() {
    while (!state_.closing) {
        Pass();
        if (!PauseUnlessClosing(state_, 1)) {
            break;
        }
    }
}

bool RecvThread::QueueGrew(long& waiting) {
    std::lock_guard lock(state_.portLock);
    if (!state_.portOpen || !state_.port) {
        return false;
    }
    long now = state_.port->QueueCount();
    bool grew = now > waiting && now <= static_cast<long>(kRxBufferSize);
    waiting = std::max(waiting, now);
    return grew;
}

void RecvThread::Pass() {
    // A waiting exchange that has not yet taken the last read (its thread may be busy) gets the
    // next bytes once it has; meanwhile they wait in the port's input queue.
    if (!state_.portOpen || (state_.awaitingReply && ReplyPending(state_))) {
        return;
    }
    long waiting;
    {
        std::lock_guard lock(state_.portLock);
        if (!state_.portOpen || !state_.port) {
            return;
        }
        waiting = state_.port->QueueCount();
    }
    PauseUnlessClosing(state_, 1);
    if (waiting <= 0) {
        return;
    }
    if (waiting > static_cast<long>(kRxBufferSize)) {
        // A burst larger than the receive buffer is dropped unread.
        std::lock_guard lock(state_.portLock);
        if (state_.portOpen && state_.port) {
            state_.port->Purge(true, false);
        }
        return;
    }
    // Let the rest of a short reply arrive, so a reply sent in pieces is handed over whole;
    // while bytes are still coming in, wait a little longer.
    PauseUnlessClosing(state_, 2);
    for (int i = 0; i < kSettleTries && QueueGrew(waiting); ++i) {
        PauseUnlessClosing(state_, 2);
    }
    std::array<uint8_t, kRxBufferSize> bytes;
    long count;
    {
        std::lock_guard lock(state_.portLock);
        if (!state_.portOpen || !state_.port) {
            return;
        }
        // Bytes are waiting, so the read returns at once.
        count = state_.port->Read(bytes, 0);
    }
    if (count < 0) {
        return;  // the device has gone; the next port scan closes it
    }
    std::span<const uint8_t> got(bytes.data(), static_cast<size_t>(count));
    if (state_.awaitingReply) {
        std::lock_guard lock(state_.rxLock);
        std::copy(got.begin(), got.end(), state_.rxBuffer.begin());
        state_.rxCount = got.size();
    } else if (callbacks_.post && callbacks_.showReceived) {
        callbacks_.post([show = callbacks_.showReceived, line = HexDump(got)] { show(line); });
    }
    state_.replyReady = true;
}

SendThread::~SendThread() {
    RequestClose(state_);
    JoinThread(thread_);
}

void SendThread::Start() { thread_ = std::thread(&SendThread::Execute, this); }

void SendThread::Join() { JoinThread(thread_); }

void SendThread::Post(std::function<void()> work) {
    if (callbacks_.post) {
        callbacks_.post(std::move(work));
    }
}

void SendThread::PostAndWait(std::function<void()> work) {
    if (!callbacks_.post) {
        return;
    }
    // Set on the user-interface thread once the work has run (also when it threw); guarded by
    // closingMutex, so the wait below and the close wait on one condition.
    auto done = std::make_shared<bool>(false);
    callbacks_.post([&state = state_, done, work = std::move(work)] {
        struct MarkDone {
            SharedState& state;
            bool& done;
            ~MarkDone() {
                {
                    std::lock_guard lock(state.closingMutex);
                    done = true;
                }
                state.closingChanged.notify_all();
            }
        } markDone{state, *done};
        work();
    });
    std::unique_lock lock(state_.closingMutex);
    state_.closingChanged.wait(lock, [&] { return *done || state_.closing.load(); });
}

void SendThread::Execute() {
    while (!state_.closing) {
        if (state_.loopRunning && state_.portOpen) {
            Pass();
            PauseUnlessClosing(state_, 1);
            PauseUnlessClosing(state_, state_.loopPeriodMs);
        }
        if (!PauseUnlessClosing(state_, 1)) {
            break;
        }
    }
}

void SendThread::Pass() {
    std::u16string entry;
    FrameOptions options;
    int found = -1;
    int count;
    {
        std::lock_guard lock(state_.loopLock);
        count = static_cast<int>(state_.loopEntries.size());
        int index = state_.loopIndex;
        // At or past the end (the list was refilled shorter): nothing until the index is reset.
        if (count == 0 || index < 0 || index >= count) {
            return;
        }
        for (int tries = 0; tries < kLoopSearchTries; ++tries) {
            if (IsSendableLoopEntry(state_.loopEntries[static_cast<size_t>(index)])) {
                found = index;
                entry = state_.loopEntries[static_cast<size_t>(index)];
                break;
            }
            index = (index + 1) % count;
        }
        options = state_.loopOptions;
        if (found < 0) {
            state_.loopIndex = index;  // the next pass searches on from here
            return;
        }
        state_.loopIndex = found;
    }
    if (found > 0 && found % 10 == 0) {
        // Scroll the list ahead of the entry being sent.
        int ahead = std::min(found + 20, count - 1);
        if (callbacks_.selectLoopEntry) {
            Post([select = callbacks_.selectLoopEntry, ahead] { select(ahead); });
        }
        for (int i = 0; i < 5; ++i) {
            PauseUnlessClosing(state_, 1);
        }
    }
    if (callbacks_.focusLoopEntry) {
        Post([focus = callbacks_.focusLoopEntry, found] { focus(found); });
    }
    Pause pause = [this](int ms) { PauseUnlessClosing(state_, ms); };
    SendResult result =
        options.d0d7Unicode
            ? SendCommandUnicode(state_, entry, options, pause)
            : SendCommandAnsi(state_, platform::Utf16ToCodePage(entry, platform::AnsiCodePage()), options, pause);
    if (!result.message.empty() && callbacks_.showMessage) {
        // The box is modal and the window processes messages while it is open: the loop waits
        // for it to be closed, so boxes never open inside one another however short the period.
        PostAndWait([show = callbacks_.showMessage, message = result.message] { show(message); });
    } else if (result.status == SendStatus::Empty && callbacks_.showNotice) {
        Post(callbacks_.showNotice);
    }
    // Advance unless "Send All Once " reset the index meanwhile.
    int expected = found;
    state_.loopIndex.compare_exchange_strong(expected, (found + 1) % count);
}

Workers::Workers(SharedState& state, WorkerCallbacks callbacks)
    : state_(state), recv_(state, callbacks), send_(state, std::move(callbacks)) {}

Workers::~Workers() { Stop(); }

void Workers::StartOnce() {
    if (threadsStarted_) {
        return;
    }
    threadsStarted_ = true;
    recv_.Start();
    send_.Start();
}

void Workers::Stop() {
    RequestClose(state_);
    recv_.Join();
    send_.Join();
}

}  // namespace serivo
