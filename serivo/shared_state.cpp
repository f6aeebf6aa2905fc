/*
 * Implements the locked operations on SharedState. Port writes, installing and closing go through
 * portLock; the reply hand-over goes through rxLock; loop copies go through loopLock; the closing
 * flag goes through closingMutex and its condition variable. Workers and the window call these
 * instead of touching the fields directly, so each field changes under its own lock.
 */
#include "serivo/shared_state.h"

#include <algorithm>
#include <chrono>

namespace serivo {

long WritePort(SharedState& state, std::span<const uint8_t> bytes) {
    std::lock_guard lock(state.portLock);
    // Checked under the lock: a sender that comes after a close finds the flag clear.
    if (!state.portOpen || !state.port) {
        return 0;
    }
    return state.port->Write(bytes);
}

// Any previous port is closed before it is replaced. portOpen follows whether a port was given, so
// a null argument leaves the state closed.
void InstallPort(SharedState& state, std::unique_ptr<BytePort> port) {
    std::lock_guard lock(state.portLock);
    if (state.port) {
        state.port->Close();
    }
    state.port = std::move(port);
    state.portOpen = state.port != nullptr;
}

void ClosePortHandle(SharedState& state) {
    std::lock_guard lock(state.portLock);
    state.portOpen = false;
    if (state.port) {
        state.port->Close();
        state.port.reset();
    }
}

std::vector<uint8_t> TakeReply(SharedState& state) {
    std::lock_guard lock(state.rxLock);
    // min keeps the copy inside the buffer even if rxCount were larger. Resetting rxCount to 0
    // makes ReplyPending false, which lets the receive worker hand over again.
    const size_t count = std::min(state.rxCount, state.rxBuffer.size());
    state.rxCount = 0;
    return {state.rxBuffer.begin(), state.rxBuffer.begin() + static_cast<std::ptrdiff_t>(count)};
}

bool ReplyPending(SharedState& state) {
    std::lock_guard lock(state.rxLock);
    return state.rxCount > 0;
}

// A negative ms is clamped to 0, so the call only checks closing. wait_for returns the predicate's
// value, which is true once closing is set, so the result is negated. For example, closing during
// a 50 ms pause returns false at once, while a pause that runs its full 50 ms returns true.
bool PauseUnlessClosing(SharedState& state, int ms) {
    std::unique_lock lock(state.closingMutex);
    return !state.closingChanged.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                                          [&] { return state.closing.load(); });
}

void RequestClose(SharedState& state) {
    {
        // closing is set under closingMutex, so a worker between its predicate check and its wait
        // cannot miss the notify.
        std::lock_guard lock(state.closingMutex);
        state.closing = true;
    }
    state.closingChanged.notify_all();
}

void SetLoopEntries(SharedState& state, std::vector<std::u16string> entries) {
    std::lock_guard lock(state.loopLock);
    state.loopEntries = std::move(entries);
}

void SetLoopOptions(SharedState& state, const FrameOptions& options) {
    std::lock_guard lock(state.loopLock);
    state.loopOptions = options;
}

}  // namespace serivo
