// Test rig for the upload: a simulated display module on the master side of a pseudo-terminal,
// the terminal's serial port on its slave side, the receive worker handing the replies over, and
// a clock that runs the exchange's waits faster than real time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/serial_port.h"
#include "serivo/serial_port_adapter.h"
#include "serivo/shared_state.h"
#include "serivo/upload.h"
#include "serivo/workers.h"

namespace serivo::testing_support {

using Bytes = std::vector<uint8_t>;

// CRC-16/XMODEM worked bit by bit, independent of the code under test.
inline uint16_t BitwiseXmodem(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

// The query as the module expects it for each frame form, built by hand.
inline Bytes ExpectedQuery(FrameForm form) {
    Bytes q = {0xFF, 'V', 'A', 'N', 'T', 'R', 'E', 'L'};
    const uint16_t crc = BitwiseXmodem(q.data(), q.size());
    q.push_back(static_cast<uint8_t>(crc >> 8));
    q.push_back(static_cast<uint8_t>(crc));
    if (form == FrameForm::Length) {
        q.insert(q.begin(), {0x0A, 0x00});
    } else if (form == FrameForm::Marked) {
        q.insert(q.begin(), 0xAA);
        q.insert(q.end(), {0xE4, 0x1B, 0x11, 0xEE});
    }
    return q;
}

// A piece of an answer, sent after a pause (real milliseconds).
struct Chunk {
    int delayMs = 0;
    Bytes bytes;
};

// The terminal's port, counting the bytes the receive worker has read from it.
class CountingPort : public BytePort {
public:
    CountingPort(std::unique_ptr<BytePort> port, std::atomic<size_t>& read) : port_(std::move(port)), read_(read) {}
    bool IsOpen() const override { return port_->IsOpen(); }
    long Write(std::span<const uint8_t> bytes) override { return port_->Write(bytes); }
    long Read(std::span<uint8_t> out, int timeoutMs) override {
        const long n = port_->Read(out, timeoutMs);
        read_ += static_cast<size_t>(std::max(n, 0L));
        return n;
    }
    long QueueCount() override { return port_->QueueCount(); }
    bool Purge(bool input, bool output) override { return port_->Purge(input, output); }
    void Close() override { port_->Close(); }

private:
    std::unique_ptr<BytePort> port_;
    std::atomic<size_t>& read_;
};

struct ModuleScript {
    uint16_t pageLength = 4096;
    std::optional<std::vector<Chunk>> queryAnswer;  // default: "OK" and the page length
    std::map<int, std::vector<Chunk>> pageAnswers;  // default: "OK"; an empty answer is silence
    int hangUpAfterPage = -1;                       // closes the line after answering this page
};

// The module: reads the query, checks its bytes, then takes pages of the page length (at most
// 4096) with their CRC, checks each CRC and keeps the image. Given the count of bytes the terminal
// has read, it sends a further piece of an answer, and hangs up, only once the terminal has read
// all it was sent, so pieces reach it as separate reads however busy the machine is.
class SimulatedModule {
public:
    SimulatedModule(int masterFd, ModuleScript script, FrameForm form, const std::atomic<size_t>* terminalRead = nullptr)
        : fd_(masterFd), script_(std::move(script)), query_(ExpectedQuery(form)), terminalRead_(terminalRead) {
        thread_ = std::thread([this] { Run(); });
    }
    ~SimulatedModule() { Stop(); }

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    bool QueryMatched() const { return queryMatched_; }
    std::string Problem() const {
        std::lock_guard lock(mutex_);
        return problem_;
    }
    Bytes Image() const {
        std::lock_guard lock(mutex_);
        return image_;
    }
    size_t BytesReceived() const { return received_; }

private:
    void Fail(const std::string& why) {
        std::lock_guard lock(mutex_);
        if (problem_.empty()) {
            problem_ = why;
        }
    }
    // Waits (generously) until the terminal has read every byte sent so far.
    void WaitUntilRead() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (terminalRead_ != nullptr && *terminalRead_ < sent_ && !stop_ &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Send(const std::vector<Chunk>& answer) {
        for (size_t i = 0; i < answer.size(); ++i) {
            const Chunk& chunk = answer[i];
            if (i > 0) {
                WaitUntilRead();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(chunk.delayMs));
            if (::write(fd_, chunk.bytes.data(), chunk.bytes.size()) != static_cast<ssize_t>(chunk.bytes.size())) {
                Fail("answer not written");
            }
            sent_ += chunk.bytes.size();
        }
    }
    void Run() {
        Bytes pending;
        const size_t pageLength = std::min<size_t>(script_.pageLength, kMaxPageLength);
        int page = 0;
        bool queryDone = false;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 2) <= 0 || !(p.revents & POLLIN)) {
                continue;
            }
            uint8_t buffer[8192];
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                continue;
            }
            received_ += static_cast<size_t>(got);
            pending.insert(pending.end(), buffer, buffer + got);
            if (!queryDone && pending.size() >= query_.size()) {
                queryMatched_ = std::equal(query_.begin(), query_.end(), pending.begin());
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(query_.size()));
                queryDone = true;
                const uint16_t n = script_.pageLength;
                Send(script_.queryAnswer.value_or(
                    std::vector<Chunk>{Chunk{0, {'O', 'K', static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}}}));
            }
            while (queryDone && pending.size() >= pageLength + 2) {
                const uint16_t crc = BitwiseXmodem(pending.data(), pageLength);
                if (pending[pageLength] != (crc >> 8) || pending[pageLength + 1] != (crc & 0xFF)) {
                    Fail("CRC of page " + std::to_string(page));
                }
                {
                    std::lock_guard lock(mutex_);
                    image_.insert(image_.end(), pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pageLength));
                }
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pageLength + 2));
                auto scripted = script_.pageAnswers.find(page);
                Send(scripted != script_.pageAnswers.end() ? scripted->second
                                                           : std::vector<Chunk>{Chunk{0, {'O', 'K'}}});
                if (page == script_.hangUpAfterPage) {
                    // The answer is read before the line goes.
                    WaitUntilRead();
                    ::close(fd_);
                    fd_ = -1;
                    return;
                }
                ++page;
            }
        }
    }

    int fd_;
    ModuleScript script_;
    Bytes query_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> queryMatched_{false};
    std::atomic<size_t> received_{0};
    const std::atomic<size_t>* terminalRead_;
    size_t sent_ = 0;
    mutable std::mutex mutex_;
    Bytes image_;
    std::string problem_;
};

// Opens a pseudo-terminal master for the module; `slavePath` names the side the terminal opens.
inline int OpenPtyMaster(std::string& slavePath) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        return -1;
    }
    termios tio{};
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
    slavePath = ::ptsname(master);
    return master;
}

// A whole upload set up: module, port, receive loop, and the hooks that record the memo and the
// messages. With `timeScale` 10 the exchange's waits pass ten times faster than real time.
class UploadRig {
public:
    UploadRig(const ModuleScript& script, FrameForm form, int timeScale) : form_(form), scale_(timeScale) {
        std::string slavePath;
        const int master = OpenPtyMaster(slavePath);
        auto port = std::make_unique<platform::SerialPort>();
        if (master < 0 || !port->Open(slavePath, 115200).ok()) {
            throw std::runtime_error("no pseudo-terminal");
        }
        module = std::make_unique<SimulatedModule>(master, script, form, &terminalRead_);
        InstallPort(state, std::make_unique<CountingPort>(std::make_unique<SerialPortAdapter>(std::move(port)),
                                                          terminalRead_));
        WorkerCallbacks callbacks;
        callbacks.post = [](std::function<void()> work) { work(); };
        recv_ = std::make_unique<RecvThread>(state, callbacks);
        recv_->Start();
        const auto start = std::chrono::steady_clock::now();
        hooks.appendMemo = [this](const std::string& text) { memo += text; };
        hooks.showMessage = [this](const std::string& text) { messages.push_back(text); };
        hooks.processMessages = [] {};
        hooks.clock.nowMs = [this, start] {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
            return static_cast<int64_t>(us.count() * scale_ / 1000);
        };
        hooks.clock.sleepMs = [this](int ms) {
            const auto before = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000 / scale_));
            slept_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
        };
    }
    ~UploadRig() { StopAll(); }

    UploadOutcome Run(const Bytes& bin) {
        UploadExchange exchange(state, hooks);
        UploadOutcome outcome = exchange.UserInfoUpload(bin, form_);
        // Let any stray write reach the module before it is asked what it got.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        StopAll();
        return outcome;
    }
    void StopAll() {
        RequestClose(state);
        recv_->Join();
        module->Stop();
    }
    // Real time spent in the exchange's pauses.
    double SleptMs() const { return slept_; }

    SharedState state;
    UploadHooks hooks;
    std::unique_ptr<SimulatedModule> module;
    std::string memo;
    std::vector<std::string> messages;

private:
    FrameForm form_;
    int scale_;
    double slept_ = 0;
    std::atomic<size_t> terminalRead_{0};
    std::unique_ptr<RecvThread> recv_;
};

}  // namespace serivo::testing_support
