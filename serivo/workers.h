// The receive worker and the loop worker. Neither touches a window: everything the window must
// do is posted to the user-interface thread, in order, through `WorkerCallbacks::post`.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "serivo/shared_state.h"

namespace serivo {

// Window work of the workers. Each callback runs on the user-interface thread: the workers hand
// it to `post` and never call it themselves. Posted work may use the shared state, so work that
// has not run when the state goes must be dropped unrun (the window's queue goes with it).
struct WorkerCallbacks {
    Poster post;
    // A received line for the receive memo (the HexDump of the bytes read): the memo empties
    // itself first when it holds more than 13 lines, then appends the line and CR LF.
    std::function<void(const std::string& hexLine)> showReceived;
    // Selects a loop-list entry and redraws the list (the scroll ahead of every tenth entry).
    std::function<void(int index)> selectLoopEntry;
    // Selects the loop-list entry being sent and gives the list the input focus.
    std::function<void(int index)> focusLoopEntry;
    // A loop entry was refused (syntax error, too long, closed port): a message box. The loop
    // worker waits until it has returned (the box was closed) before it goes on.
    std::function<void(const std::string& message)> showMessage;
    // A loop entry gave no bytes: the notice window.
    std::function<void()> showNotice;
};

// Polls the open port about once a millisecond; hands what it reads to a waiting exchange
// (under rxLock) or posts it to the receive memo.
class RecvThread {
public:
    RecvThread(SharedState& state, WorkerCallbacks callbacks) : state_(state), callbacks_(std::move(callbacks)) {}
    ~RecvThread();
    RecvThread(const RecvThread&) = delete;
    RecvThread& operator=(const RecvThread&) = delete;

    void Start();
    // Waits until the worker has left its loop (after RequestClose).
    void Join();
    // One pass of the receive loop; public so tests can drive it.
    void Pass();

private:
    void Execute();
    // Looks at the input queue again: true when more than `waiting` bytes are there now.
    bool QueueGrew(long& waiting);

    SharedState& state_;
    WorkerCallbacks callbacks_;
    std::thread thread_;
};

// Sends the next sendable loop-list entry once per loop period while looping is on.
class SendThread {
public:
    SendThread(SharedState& state, WorkerCallbacks callbacks) : state_(state), callbacks_(std::move(callbacks)) {}
    ~SendThread();
    SendThread(const SendThread&) = delete;
    SendThread& operator=(const SendThread&) = delete;

    void Start();
    void Join();
    // One loop pass: the search for a sendable entry and its send.
    void Pass();

private:
    void Execute();
    void Post(std::function<void()> work);
    // Posts the work and waits until it has run on the user-interface thread, or the program closes.
    void PostAndWait(std::function<void()> work);

    SharedState& state_;
    WorkerCallbacks callbacks_;
    std::thread thread_;
};

// An entry is sendable when more than two of its code units are at or above "0".
bool IsSendableLoopEntry(std::u16string_view entry);

// Both workers: created at the first successful open, ended when the program closes.
class Workers {
public:
    Workers(SharedState& state, WorkerCallbacks callbacks);
    ~Workers();  // stops them
    // Starts both workers the first time; later calls do nothing.
    void StartOnce();
    bool Started() const { return threadsStarted_; }
    // Sets `closing`, wakes every pause and waits until both workers have left their loops.
    void Stop();

private:
    SharedState& state_;
    RecvThread recv_;
    SendThread send_;
    bool threadsStarted_ = false;
};

}  // namespace serivo
