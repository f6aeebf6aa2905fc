/*
 * Implements the in-memory port. One mutex guards the open flag, the input queue, the write log
 * and the responder, and one condition variable is signalled whenever input arrives, a write is
 * logged or the port closes. Reads wait on that variable for input or closing, and tests wait on
 * it for a number of writes. A closed port answers Write, Read and QueueCount with -1, but Feed
 * still queues bytes.
 */
#include "serivo/byte_port.h"

#include <algorithm>
#include <chrono>

namespace serivo {

bool MemoryPort::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

long MemoryPort::Write(std::span<const uint8_t> bytes) {
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        if (!open_) {
            return -1;
        }
        writes_.emplace_back(bytes.begin(), bytes.end());
        // The copy taken under the lock is the one called, so a SetResponder on another thread
        // cannot swap it mid-call.
        responder = responder_;
    }
    changed_.notify_all();
    // The responder runs outside the lock so it may feed the port.
    if (responder) {
        std::vector<uint8_t> answer = responder(bytes);
        if (!answer.empty()) {
            Feed(answer);
        }
    }
    return static_cast<long>(bytes.size());
}

long MemoryPort::Read(std::span<uint8_t> out, int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (!open_) {
        return -1;
    }
    // The wait ends early on input or close. After a time-out with nothing queued, count is 0. If
    // the port closes during the wait, the bytes already queued are still returned, not -1.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !input_.empty() || !open_; });
    size_t count = std::min(out.size(), input_.size());
    std::copy_n(input_.begin(), count, out.begin());
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<long>(count);
}

long MemoryPort::QueueCount() {
    std::lock_guard lock(mutex_);
    return open_ ? static_cast<long>(input_.size()) : -1;
}

// Only an input queue exists here, so output purging does nothing; the result tells whether the
// port is open.
bool MemoryPort::Purge(bool input, bool /*output*/) {
    std::lock_guard lock(mutex_);
    if (input) {
        input_.clear();
    }
    return open_;
}

void MemoryPort::Close() {
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    changed_.notify_all();
}

void MemoryPort::Feed(std::span<const uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        input_.insert(input_.end(), bytes.begin(), bytes.end());
    }
    changed_.notify_all();
}

void MemoryPort::SetResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

std::vector<std::vector<uint8_t>> MemoryPort::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<uint8_t> MemoryPort::AllWritten() const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> all;
    for (const auto& write : writes_) {
        all.insert(all.end(), write.begin(), write.end());
    }
    return all;
}

// Each logged write notifies; any other wake-up just re-checks the count.
bool MemoryPort::WaitForWrites(size_t calls, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return writes_.size() >= calls; });
}

}  // namespace serivo
