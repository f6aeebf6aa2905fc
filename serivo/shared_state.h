// The state that the receive and loop workers share with the terminal window.
//
// Locking: `portLock` is held around every read (with its queue count), every write, and the
// installing and closing of the port, so the port is never closed under a transfer in progress.
// `rxLock` guards `rxBuffer` and `rxCount` while a reply is handed to a waiting exchange.
// `loopLock` guards the copy of the loop list that the window keeps in step for the loop worker.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "serivo/byte_port.h"

namespace serivo {

// Size of the receive buffer: a larger burst waiting at once is purged unread.
inline constexpr size_t kRxBufferSize = 4096;
// Default loop period before the first "Start Loop".
inline constexpr int kDefaultLoopPeriodMs = 50;

// The three sending options of the window: `CheckBoxCAN`, `CheckBoxSE`, `CheckBoxDUNI`.
struct FrameOptions {
    bool lengthFrame = false;  // CheckBoxCAN: length-prefixed frame (wins over markedFrame)
    bool markedFrame = true;   // CheckBoxSE: start/end-marked frame
    bool d0d7Unicode = true;   // CheckBoxDUNI: Unicode encoder and the D0-D7 rule
};

// Runs a piece of window work on the user-interface thread (queued, in order).
using Poster = std::function<void(std::function<void()>)>;

struct SharedState {
    // Port. `port` is replaced and closed only under `portLock`.
    std::mutex portLock;
    std::unique_ptr<BytePort> port;
    std::atomic<bool> portOpen{false};
    std::string openPortName;     // device path of the last successful open (user-interface thread)
    bool openPortListed = false;  // that path was in the port list (user-interface thread)

    // Reply hand-over between the receive worker and an exchange waiting on the UI thread.
    std::atomic<bool> awaitingReply{false};
    std::atomic<bool> replyReady{false};
    std::mutex rxLock;
    std::array<uint8_t, kRxBufferSize> rxBuffer{};
    size_t rxCount = 0;

    // Looping.
    std::atomic<bool> loopRunning{false};
    std::atomic<int> loopIndex{0};
    std::atomic<int> loopPeriodMs{kDefaultLoopPeriodMs};
    std::mutex loopLock;
    std::vector<std::u16string> loopEntries;  // copy of the loop list, kept by the window
    FrameOptions loopOptions;                 // copy of the three check boxes, kept by the window

    // Program end: set once by the Close button; every worker pause ends at once.
    std::atomic<bool> closing{false};
    std::mutex closingMutex;
    std::condition_variable closingChanged;
};

// Writes all bytes in one write call when the port is open; does nothing otherwise.
// Returns the count written, 0 when the port is closed, -1 on a write error. The window pumps
// its pending messages before calling it on the user-interface thread.
long WritePort(SharedState& state, std::span<const uint8_t> bytes);

// Installs a freshly opened port and sets `portOpen` (under `portLock`).
void InstallPort(SharedState& state, std::unique_ptr<BytePort> port);
// Clears `portOpen` and closes the port (under `portLock`); a closed port is left alone.
void ClosePortHandle(SharedState& state);

// Takes the bytes of the last hand-over to a waiting exchange (under `rxLock`). A read that has
// not been taken is never overwritten: the receive worker leaves further bytes in the port's input
// queue until it has been.
std::vector<uint8_t> TakeReply(SharedState& state);
// A hand-over waits to be taken.
bool ReplyPending(SharedState& state);

// Pauses `ms` milliseconds, or less when the program closes meanwhile. False when closing.
bool PauseUnlessClosing(SharedState& state, int ms);
// Sets `closing` and wakes every paused worker.
void RequestClose(SharedState& state);

// Replaces the loop worker's copy of the loop list and of the sending options.
void SetLoopEntries(SharedState& state, std::vector<std::u16string> entries);
void SetLoopOptions(SharedState& state, const FrameOptions& options);

}  // namespace serivo
