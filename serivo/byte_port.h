// The byte-stream port that the encoder, the workers and the upload run against: the serial
// device in the program, an in-memory port in the tests.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace serivo {

class BytePort {
public:
    virtual ~BytePort() = default;

    virtual bool IsOpen() const = 0;
    // Writes every byte in one call; returns the count written, -1 on error.
    virtual long Write(std::span<const uint8_t> bytes) = 0;
    // Returns at once with the bytes that are waiting (at most out.size()); when none are
    // waiting, waits up to timeoutMs for the first byte. Returns the count read (0 after the
    // time-out), -1 on error.
    virtual long Read(std::span<uint8_t> out, int timeoutMs) = 0;
    // Number of bytes waiting in the input queue; -1 on error.
    virtual long QueueCount() = 0;
    // Drops what is waiting in the input and/or output queue.
    virtual bool Purge(bool input, bool output) = 0;
    virtual void Close() = 0;
};

// A port in memory: what the program writes is recorded call by call; what the module would
// send is fed in by the test. An optional responder answers each write like a module would.
class MemoryPort : public BytePort {
public:
    // Gets the bytes of one write call and returns the module's answer (empty for none).
    using Responder = std::function<std::vector<uint8_t>(std::span<const uint8_t>)>;

    bool IsOpen() const override;
    long Write(std::span<const uint8_t> bytes) override;
    long Read(std::span<uint8_t> out, int timeoutMs) override;
    long QueueCount() override;
    bool Purge(bool input, bool output) override;
    void Close() override;

    // Bytes arriving from the module.
    void Feed(std::span<const uint8_t> bytes);
    void SetResponder(Responder responder);
    // Every write call so far, in order.
    std::vector<std::vector<uint8_t>> Writes() const;
    // All written bytes, concatenated.
    std::vector<uint8_t> AllWritten() const;
    // Blocks until at least `calls` write calls were made or timeoutMs passed; true when reached.
    bool WaitForWrites(size_t calls, int timeoutMs) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool open_ = true;
    std::deque<uint8_t> input_;
    std::vector<std::vector<uint8_t>> writes_;
    Responder responder_;
};

}  // namespace serivo
