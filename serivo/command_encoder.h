// Command lines to bytes: hexadecimal byte pairs, quoted text and "/" comments, closed by a
// CRC-16/XMODEM and wrapped in one of three frame forms, then written to the port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "serivo/shared_state.h"

namespace serivo {

// Largest frame the module takes; a longer command is refused before anything is written.
inline constexpr size_t kMaxFrameSize = 4096;
inline constexpr uint8_t kFrameStart = 0xAA;
inline constexpr uint8_t kFrameEnd[4] = {0xE4, 0x1B, 0x11, 0xEE};

inline constexpr const char* kPleaseOpenComm = "Please open the Comm!";
inline constexpr const char* kPleaseOpenPort = "Please open the port!";

enum class EncodeStatus {
    Ok,
    Empty,    // the line gives no bytes: the notice window, nothing sent
    Error1,   // odd hex token at a blank
    Error2,   // odd hex token before "/"
    Error3,   // odd hex token at the end of the line
    TooLong,  // the frame would pass kMaxFrameSize
};

// The message box text of a failed status ("Error1 command!" ...); empty for Ok and Empty.
std::string EncodeMessage(EncodeStatus status);

struct Encoded {
    EncodeStatus status = EncodeStatus::Ok;
    std::vector<uint8_t> data;  // the encoded bytes, without CRC
};

// The line in the ANSI code page: quoted bytes go out unchanged.
Encoded EncodeAnsi(std::string_view ansiLine);
// The line as UTF-16: a quoted unit is two bytes (high first) when d0d7 is set and the first
// encoded byte is 0xD0-0xD7, or when it is above 0xFF; one byte otherwise.
Encoded EncodeUnicode(std::u16string_view line, bool d0d7);

// Two characters to a byte, the terminal's way: an invalid first character gives a high
// nibble of 0, an invalid second character makes the whole byte 0.
uint8_t TerminalHexPair(uint8_t first, uint8_t second);

enum class FrameForm {
    Plain,   // data, CRC high, CRC low
    Marked,  // 0xAA, data, CRC, E4 1B 11 EE
    Length,  // (n + 2) low byte first, data, CRC
};
// CheckBoxCAN wins over CheckBoxSE.
FrameForm SelectFrameForm(const FrameOptions& options);
// Appends the CRC of `data` and wraps it.
std::vector<uint8_t> BuildFrame(std::span<const uint8_t> data, FrameForm form);

struct Framed {
    EncodeStatus status = EncodeStatus::Ok;
    std::vector<uint8_t> frame;  // empty unless status is Ok
    uint16_t crc = 0;
};
// Encodes, checks the frame size and frames. Empty data gives status Empty.
Framed FrameEncoded(const Encoded& encoded, FrameForm form);
// The start/end-marked frame of a line by the Unicode rules ("Send All Once ").
Framed EncodeMarkedFrame(std::u16string_view line, bool d0d7);

enum class SendStatus { Sent, PortClosed, Refused, Empty };
struct SendResult {
    SendStatus status = SendStatus::Sent;
    std::string message;  // text to show for PortClosed and Refused
};

// Pauses a number of milliseconds during the reply wait: the window also processes its
// pending messages, the loop worker only pauses.
using Pause = std::function<void(int ms)>;

// Encodes, frames by the options, writes with one WritePort call, then waits up to 10 x 1 ms
// for a reply so a prompt answer is shown before the next command.
SendResult SendCommandAnsi(SharedState& state, std::string_view ansiLine, const FrameOptions& options,
                           const Pause& pause);
// As above by the Unicode rules; a closed port gives "Please open the port!".
SendResult SendCommandUnicode(SharedState& state, std::u16string_view line, const FrameOptions& options,
                              const Pause& pause);

struct CrcText {
    EncodeStatus status = EncodeStatus::Ok;
    std::string message;  // "Crc value : 0x13 0x73", or the error text
};
// The CRC of a line by the ANSI rules, as the "CRC Value" message; nothing is sent.
CrcText ShowCommandCrc(std::string_view ansiLine);

// "Send All Once ": sets loopIndex to 0, builds every entry's marked frame, reports each
// refused entry through `report` (and leaves it out), calls `pump` after each entry, and
// writes all frames in one WritePort call. Returns the count of bytes collected.
size_t SendAllOnce(SharedState& state, const std::vector<std::u16string>& entries, bool d0d7,
                   const std::function<void(const std::string&)>& report, const std::function<void()>& pump);

}  // namespace serivo
