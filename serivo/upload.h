// Upload of the UserInfo bin to the module: a page-length query, then the bin page by page, each
// page closed by its CRC-16/XMODEM and acknowledged "OK". Runs on the user-interface thread; the
// receive worker hands the module's replies over through the shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "serivo/command_encoder.h"
#include "serivo/shared_state.h"

namespace serivo {

// The two sizes of a UserInfo bin: the image head of a NOR image, or of a NAND image.
inline constexpr size_t kUserInfoNorSize = 0x3000;
inline constexpr size_t kUserInfoNandSize = 0x20000;
// Longest page the module is sent, whatever page length it asks for.
inline constexpr int kMaxPageLength = 4096;

inline constexpr const char* kErrorSizeOfFile = "Error size of file,please review you bin file!";
inline constexpr const char* kTimeOver = "Time over!";
inline constexpr const char* kUploadOpenFail = "Open fail!";

bool IsUserInfoSize(size_t size);

// A bin read for "Load UserInfo bin".
struct LoadedUserInfo {
    enum class Outcome { Loaded, WrongSize, ReadFailed };
    Outcome outcome = Outcome::WrongSize;
    std::vector<uint8_t> image;  // the bin when loaded
    uint16_t checksum = 0;       // its CRC-16/ARC
    std::string message;         // text to show when not loaded
};
// Checks the file's size before reading it whole; only 12288- and 131072-byte files are taken.
LoadedUserInfo LoadUserInfo(const std::string& path);

// The checksum as shown beside the file name: four upper-case hexadecimal digits.
std::string ChecksumText(uint16_t checksum);

// The 10 bytes of the page-length query: 0xFF, "VANTREL" and their CRC, high byte first.
std::vector<uint8_t> PageLengthQuery();
// The query as written: framed like a command by the sending options.
std::vector<uint8_t> FramedPageLengthQuery(FrameForm form);

// The tick count and pause of the waits; the tests run them faster than real time.
struct UploadClock {
    std::function<int64_t()> nowMs;
    std::function<void(int ms)> sleepMs;
    static UploadClock Real();
};

// What the window does for the upload: the receive memo, message boxes and its message pump.
struct UploadHooks {
    std::function<void(const std::string&)> appendMemo;
    std::function<void(const std::string&)> showMessage;
    std::function<void()> processMessages;
    UploadClock clock = UploadClock::Real();
};

// SendPage results.
enum PageResult : int { kPageOk = 0, kPageRefused = 1, kPageTimeOver = 2, kPagePortClosed = -1 };

struct UploadOutcome {
    int pageLength = 0;    // what the query returned: the page length, 0 after "Time over!", -1 port closed
    int pagesSent = 0;     // pages acknowledged
    int failedPage = -1;   // index of the page that failed, -1 for none
    int pageResult = kPageOk;
    bool Completed() const { return pageLength > 0 && failedPage < 0; }
};

// One exchange with the module. `awaitingReply` is set only while a query or a page waits for its
// reply; the reply may arrive in pieces, which are collected until enough bytes are there to judge.
class UploadExchange {
public:
    UploadExchange(SharedState& state, UploadHooks& hooks);

    // Waits until the tick count has advanced by at least `ms`, processing pending messages.
    void PumpWait(int ms);
    // The page length of the module's "OK" reply (0 to 65535); 0 after "Time over!"; -1 when the
    // port is closed.
    int QueryPageLength(FrameForm form);
    // Sends one page with its CRC; returns a PageResult.
    int SendPage(std::span<const uint8_t> page);
    // The query, then every page of `image` in order; logs to the memo.
    UploadOutcome UserInfoUpload(std::span<const uint8_t> image, FrameForm form);

private:
    void Begin();
    void End();
    // Ends the exchange and shows "Time over!".
    void TimeOver();
    // Takes a read the receive worker handed over, if any, into `reply_`; logs it for the query.
    bool Collect();

    SharedState& state_;
    UploadHooks& hooks_;
    std::vector<uint8_t> reply_;
    bool active_ = false;
    bool querying_ = false;  // the page-length query: reads are logged and judged one by one
};

}  // namespace serivo
