#include "serivo/upload.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "serivo/crc.h"
#include "serivo/hex_dump.h"

namespace serivo {

namespace {

// The module's key word for the page-length query.
constexpr char kQueryKeyword[] = "VANTREL";
constexpr int kPolls = 16;
constexpr int kPollWaitMs = 100;
// A page's reply usually comes at once: it is looked for every 5 ms first.
constexpr int kPageQuickWaits = 40;
constexpr int kPageQuickWaitMs = 5;
constexpr int kPauseAfterPageMs = 100;

bool StartsWithOk(const std::vector<uint8_t>& reply) {
    return reply.size() >= 2 && reply[0] == 'O' && reply[1] == 'K';
}

// A reply that cannot become "OK" any more, whatever follows.
bool CannotBeOk(const std::vector<uint8_t>& reply) {
    return (!reply.empty() && reply[0] != 'O') || (reply.size() >= 2 && reply[1] != 'K');
}

}  // namespace

bool IsUserInfoSize(size_t size) {
    return size == kUserInfoNorSize || size == kUserInfoNandSize;
}

LoadedUserInfo LoadUserInfo(const std::string& path) {
    LoadedUserInfo loaded;
    const int64_t size = platform::RegularFileSize(path);
    if (size < 0 || !IsUserInfoSize(static_cast<size_t>(size))) {
        loaded.message = kErrorSizeOfFile;
        return loaded;
    }
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, static_cast<int64_t>(kUserInfoNandSize) + 1)) {
        loaded.outcome = LoadedUserInfo::Outcome::ReadFailed;
        loaded.message = kUploadOpenFail;
        return loaded;
    }
    // The file may have changed between the size check and the read.
    if (!IsUserInfoSize(bytes.size())) {
        loaded.message = kErrorSizeOfFile;
        return loaded;
    }
    loaded.outcome = LoadedUserInfo::Outcome::Loaded;
    loaded.checksum = FileChecksum(bytes);
    loaded.image = std::move(bytes);
    return loaded;
}

std::string ChecksumText(uint16_t checksum) {
    return platform::HexUpper(checksum, 4);
}

std::vector<uint8_t> PageLengthQuery() {
    std::vector<uint8_t> query(1 + sizeof kQueryKeyword - 1, 0xFF);
    std::copy(kQueryKeyword, kQueryKeyword + sizeof kQueryKeyword - 1, query.begin() + 1);
    const uint16_t crc = CommandCrc(query);
    query.push_back(static_cast<uint8_t>(crc >> 8));
    query.push_back(static_cast<uint8_t>(crc & 0xFF));
    return query;
}

std::vector<uint8_t> FramedPageLengthQuery(FrameForm form) {
    const std::vector<uint8_t> query = PageLengthQuery();
    // The frame closes the data with its CRC, which is the query's last two bytes.
    return BuildFrame(std::span(query).first(8), form);
}

UploadClock UploadClock::Real() {
    return UploadClock{
        [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        },
        [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
    };
}

UploadExchange::UploadExchange(SharedState& state, UploadHooks& hooks) : state_(state), hooks_(hooks) {}

void UploadExchange::Begin() {
    // Cleared before the write so that no reply is missed between the write and the flag, and
    // no byte of an earlier reply is taken for this one.
    state_.replyReady = false;
    {
        std::lock_guard lock(state_.rxLock);
        state_.rxCount = 0;
    }
    reply_.clear();
    active_ = true;
    state_.awaitingReply = true;
}

void UploadExchange::End() {
    state_.awaitingReply = false;
    active_ = false;
}

void UploadExchange::TimeOver() {
    // The exchange ends before the box opens: the box is modal and messages go on meanwhile, and
    // what the module sends then is no reply any more but belongs in the receive memo.
    End();
    hooks_.showMessage(kTimeOver);
}

bool UploadExchange::Collect() {
    if (!active_ || !state_.replyReady) {
        return false;
    }
    state_.replyReady = false;
    // Taken: a second look at the same hand-over finds nothing, and the worker hands over its next read.
    const std::vector<uint8_t> read = TakeReply(state_);
    if (read.empty()) {
        return false;
    }
    if (querying_) {
        hooks_.appendMemo(HexDump(read) + " : " + std::to_string(read.size()) + "\r\n");
        // A page-length reply is judged read by read: what came before and cannot become "OK"
        // is not joined to a later reply.
        if (CannotBeOk(reply_)) {
            reply_.clear();
        }
    }
    reply_.insert(reply_.end(), read.begin(), read.end());
    return true;
}

void UploadExchange::PumpWait(int ms) {
    const int64_t start = hooks_.clock.nowMs();
    for (;;) {
        Collect();
        hooks_.processMessages();
        if (hooks_.clock.nowMs() - start >= ms) {
            return;
        }
        hooks_.clock.sleepMs(1);
    }
}

int UploadExchange::QueryPageLength(FrameForm form) {
    if (!state_.portOpen) {
        hooks_.showMessage(kPleaseOpenPort);
        return -1;
    }
    Begin();
    querying_ = true;
    WritePort(state_, FramedPageLengthQuery(form));
    hooks_.appendMemo(HexDump(PageLengthQuery()) + "\r\n");
    PumpWait(kPollWaitMs);
    auto pageLengthReply = [this] {
        Collect();
        if (StartsWithOk(reply_) && reply_.size() >= 4) {
            return true;
        }
        // A reply that is not "OK" has been logged; the query waits on for a further one.
        if (CannotBeOk(reply_)) {
            reply_.clear();
        }
        return false;
    };
    for (int poll = 0; poll <= kPolls; ++poll) {
        if (pageLengthReply()) {
            querying_ = false;
            End();
            return reply_[2] << 8 | reply_[3];
        }
        // After the last poll's wait the reply is looked at once more, then time is over.
        if (poll < kPolls) {
            PumpWait(kPollWaitMs);
            hooks_.processMessages();
        }
    }
    querying_ = false;
    TimeOver();
    return 0;
}

int UploadExchange::SendPage(std::span<const uint8_t> page) {
    if (!state_.portOpen) {
        hooks_.showMessage(kPleaseOpenPort);
        return kPagePortClosed;
    }
    std::vector<uint8_t> bytes(page.begin(), page.end());
    const uint16_t crc = CommandCrc(page);
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    bytes.push_back(static_cast<uint8_t>(crc & 0xFF));
    Begin();
    WritePort(state_, bytes);
    // A reply can be judged once it holds two bytes, or sooner when its first byte cannot begin
    // "OK"; a lone "O" is waited on.
    auto judgeable = [this] { return reply_.size() >= 2 || CannotBeOk(reply_); };
    // Each quick wait collects every millisecond, so a reply that comes in two reads is gathered
    // promptly (the receive worker hands over one read at a time, each once the last was taken).
    for (int wait = 0; wait < kPageQuickWaits && !judgeable(); ++wait) {
        PumpWait(kPageQuickWaitMs);
    }
    for (int poll = 0; poll <= kPolls; ++poll) {
        Collect();
        if (judgeable()) {
            const bool ok = StartsWithOk(reply_);
            if (!ok) {
                hooks_.appendMemo("rx:" + HexDump(reply_) + "\r\n");
            }
            End();
            return ok ? kPageOk : kPageRefused;
        }
        // After the last poll's wait the reply is looked at once more, then time is over.
        if (poll < kPolls) {
            PumpWait(kPollWaitMs);
            hooks_.processMessages();
        }
    }
    TimeOver();
    return kPageTimeOver;
}

UploadOutcome UploadExchange::UserInfoUpload(std::span<const uint8_t> image, FrameForm form) {
    UploadOutcome outcome;
    outcome.pageLength = QueryPageLength(form);
    hooks_.appendMemo("Len=" + std::to_string(outcome.pageLength) + "\r\n");
    const size_t pageLength = static_cast<size_t>(std::min(outcome.pageLength, kMaxPageLength));
    if (outcome.pageLength < 1) {
        return outcome;
    }
    const size_t pages = (image.size() + pageLength - 1) / pageLength;
    std::vector<uint8_t> page(pageLength);
    for (size_t index = 0; index < pages; ++index) {
        // A last, partial page is offered whole, filled up with 0xFF like erased flash.
        const auto bytes = image.subspan(index * pageLength, std::min(pageLength, image.size() - index * pageLength));
        std::fill(std::copy(bytes.begin(), bytes.end(), page.begin()), page.end(), uint8_t{0xFF});
        const int result = SendPage(page);
        if (result != kPageOk) {
            hooks_.appendMemo("Send error : page " + std::to_string(index) + "\r\n");
            outcome.failedPage = static_cast<int>(index);
            outcome.pageResult = result;
            return outcome;
        }
        ++outcome.pagesSent;
        // The module writes the page to flash before it takes the next one.
        PumpWait(kPauseAfterPageMs);
    }
    return outcome;
}

}  // namespace serivo
