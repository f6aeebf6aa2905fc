/*
 * Turns a typed command line into bytes, wraps them in a frame with a CRC and writes the frame to
 * the port. The byte-string and UTF-16 encoders share one parser: space-separated hex pairs,
 * quoted text copied as it is, and a slash that ends the line, with the status telling which rule
 * failed. FrameEncoded adds the frame form chosen from the options and refuses frames over
 * kMaxFrameSize. The send functions clear the reply flags, write the frame and allow up to ten
 * pauses for replyReady.
 */
#include "serivo/command_encoder.h"

#include "platform/text/text.h"
#include "serivo/crc.h"

#include <cstdio>

namespace serivo {

namespace {

// The hex token waiting to become bytes; holds each character's low byte.
class HexToken {
public:
    void Add(uint8_t c) { chars_.push_back(c); }
    void Discard() { chars_.clear(); }
    // Converts a pending token of even length; false (token kept) when its length is odd.
    bool FlushInto(std::vector<uint8_t>& data) {
        if (chars_.size() % 2 != 0) {
            return false;
        }
        for (size_t i = 0; i < chars_.size(); i += 2) {
            data.push_back(TerminalHexPair(chars_[i], chars_[i + 1]));
        }
        chars_.clear();
        return true;
    }

private:
    std::vector<uint8_t> chars_;
};

Encoded Failed(EncodeStatus status) { return Encoded{status, {}}; }

// One syntax for both encoders. `joinsToken` says whether a unit outside quotes joins the hex
// token; `quote` appends one quoted unit to the encoded data.
template <typename Unit, typename JoinsToken, typename Quote>
Encoded EncodeLine(std::basic_string_view<Unit> line, JoinsToken joinsToken, Quote quote) {
    Encoded out;
    HexToken token;
    size_t i = 0;
    while (i < line.size()) {
        // The unit is compared unsigned, so a char above 0x7F is not taken as negative.
        const auto unit = static_cast<std::make_unsigned_t<Unit>>(line[i]);
        if (unit == ' ') {
            // A space ends the token; an odd count there is Error1, as in "ABC 01".
            if (!token.FlushInto(out.data)) {
                return Failed(EncodeStatus::Error1);
            }
        } else if (unit == '/') {
            // A comment ends the line.
            return token.FlushInto(out.data) ? out : Failed(EncodeStatus::Error2);
        } else if (unit == '"') {
            // Quoted text drops a pending token unconverted; its characters pass unfiltered.
            token.Discard();
            // Copies up to the closing quote or the end of the line; the ++i after the loop steps
            // past the closing quote. A quote with no closing quote runs to the end of the line.
            for (++i; i < line.size() && line[i] != Unit('"'); ++i) {
                quote(out.data, static_cast<std::make_unsigned_t<Unit>>(line[i]));
            }
        } else if (joinsToken(unit)) {
            // Only the low byte is kept, so a UTF-16 unit above 0xFF joins the token as its low
            // byte.
            token.Add(static_cast<uint8_t>(unit & 0xFF));
        }
        ++i;
    }
    // An odd token left at the end of the line is Error3.
    return token.FlushInto(out.data) ? out : Failed(EncodeStatus::Error3);
}

Encoded MarkEmpty(Encoded encoded) {
    if (encoded.status == EncodeStatus::Ok && encoded.data.empty()) {
        encoded.status = EncodeStatus::Empty;
    }
    return encoded;
}

// Length form adds two length bytes and the two CRC bytes; Marked adds the start byte, the CRC and
// kFrameEnd; Plain adds only the CRC.
size_t FrameOverhead(FrameForm form) {
    switch (form) {
        case FrameForm::Length:
            return 4;
        case FrameForm::Marked:
            return 1 + 2 + sizeof(kFrameEnd);
        case FrameForm::Plain:
            break;
    }
    return 2;
}

SendResult SendFramed(SharedState& state, const Framed& framed, const Pause& pause) {
    if (framed.status == EncodeStatus::Empty) {
        return {SendStatus::Empty, {}};
    }
    if (framed.status != EncodeStatus::Ok) {
        return {SendStatus::Refused, EncodeMessage(framed.status)};
    }
    // Both flags stay clear, so the receive worker shows any reply in the receive memo.
    state.replyReady = false;
    state.awaitingReply = false;
    WritePort(state, framed.frame);
    // Waits at most ten pause(1) calls for replyReady; the send counts as done either way.
    for (int i = 0; i < 10 && !state.replyReady; ++i) {
        pause(1);
    }
    state.awaitingReply = false;
    return {SendStatus::Sent, {}};
}

}  // namespace

std::string EncodeMessage(EncodeStatus status) {
    switch (status) {
        case EncodeStatus::Error1:
            return "Error1 command!";
        case EncodeStatus::Error2:
            return "Error2 command!";
        case EncodeStatus::Error3:
            return "Error3 command!";
        case EncodeStatus::TooLong:
            return "Command too long: a frame holds at most " + std::to_string(kMaxFrameSize) + " bytes!";
        case EncodeStatus::Ok:
        case EncodeStatus::Empty:
            break;
    }
    return {};
}

// A non-hex second character makes the whole byte 0, and a non-hex first character counts as 0 in
// the high nibble: "G1" gives 0x01 and "1G" gives 0x00.
uint8_t TerminalHexPair(uint8_t first, uint8_t second) {
    int low = platform::HexDigitValue(static_cast<char>(second));
    if (low < 0) {
        return 0;
    }
    int high = platform::HexDigitValue(static_cast<char>(first));
    return static_cast<uint8_t>((high < 0 ? 0 : high) * 16 + low);
}

Encoded EncodeAnsi(std::string_view ansiLine) {
    // Bytes 0x80-0xFF outside quotes are ignored like control characters.
    auto joins = [](unsigned char c) { return c >= 32 && c < 0x80; };
    auto quote = [](std::vector<uint8_t>& data, unsigned char c) { data.push_back(c); };
    return MarkEmpty(EncodeLine(ansiLine, joins, quote));
}

Encoded EncodeUnicode(std::u16string_view line, bool d0d7) {
    auto joins = [](char16_t u) { return u >= 32; };
    auto quote = [d0d7](std::vector<uint8_t>& data, char16_t u) {
        // When d0d7 is on and the first data byte lies in 0xD0-0xD7, every quoted unit is written
        // as two bytes, high byte first; otherwise only units above 0xFF are. For example, 'A'
        // after a first byte of 0xD2 gives 0x00 0x41.
        bool wide = (d0d7 && !data.empty() && data[0] >= 0xD0 && data[0] <= 0xD7) || u > 0xFF;
        if (wide) {
            data.push_back(static_cast<uint8_t>(u >> 8));
        }
        data.push_back(static_cast<uint8_t>(u & 0xFF));
    };
    return MarkEmpty(EncodeLine(line, joins, quote));
}

FrameForm SelectFrameForm(const FrameOptions& options) {
    // Length form wins when both options are set.
    if (options.lengthFrame) {
        return FrameForm::Length;
    }
    return options.markedFrame ? FrameForm::Marked : FrameForm::Plain;
}

std::vector<uint8_t> BuildFrame(std::span<const uint8_t> data, FrameForm form) {
    const uint16_t crc = CommandCrc(data);
    std::vector<uint8_t> frame;
    frame.reserve(data.size() + FrameOverhead(form));
    if (form == FrameForm::Length) {
        // The length counts the data and the CRC, low byte first.
        const size_t length = data.size() + 2;
        // For example, 3 data bytes give a length of 5, written as 0x05 0x00.
        frame.push_back(static_cast<uint8_t>(length & 0xFF));
        frame.push_back(static_cast<uint8_t>((length >> 8) & 0xFF));
    } else if (form == FrameForm::Marked) {
        frame.push_back(kFrameStart);
    }
    frame.insert(frame.end(), data.begin(), data.end());
    // The CRC follows the data high byte first, the opposite order from the length.
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    if (form == FrameForm::Marked) {
        frame.insert(frame.end(), std::begin(kFrameEnd), std::end(kFrameEnd));
    }
    return frame;
}

Framed FrameEncoded(const Encoded& encoded, FrameForm form) {
    if (encoded.status != EncodeStatus::Ok) {
        return {encoded.status, {}, 0};
    }
    // The limit includes the overhead, so in Length form the longest accepted data is
    // kMaxFrameSize - 4 bytes.
    if (encoded.data.size() + FrameOverhead(form) > kMaxFrameSize) {
        return {EncodeStatus::TooLong, {}, 0};
    }
    // The CRC kept beside the frame covers only the data, not the length or the marks.
    return {EncodeStatus::Ok, BuildFrame(encoded.data, form), CommandCrc(encoded.data)};
}

Framed EncodeMarkedFrame(std::u16string_view line, bool d0d7) {
    return FrameEncoded(EncodeUnicode(line, d0d7), FrameForm::Marked);
}

SendResult SendCommandAnsi(SharedState& state, std::string_view ansiLine, const FrameOptions& options,
                           const Pause& pause) {
    return SendFramed(state, FrameEncoded(EncodeAnsi(ansiLine), SelectFrameForm(options)), pause);
}

SendResult SendCommandUnicode(SharedState& state, std::u16string_view line, const FrameOptions& options,
                              const Pause& pause) {
    // Only this path checks the port flag before encoding; SendCommandAnsi goes straight to
    // SendFramed.
    if (!state.portOpen) {
        return {SendStatus::PortClosed, kPleaseOpenPort};
    }
    return SendFramed(state, FrameEncoded(EncodeUnicode(line, options.d0d7Unicode), SelectFrameForm(options)),
                      pause);
}

CrcText ShowCommandCrc(std::string_view ansiLine) {
    Encoded encoded = EncodeAnsi(ansiLine);
    if (encoded.status != EncodeStatus::Ok) {
        return {encoded.status, EncodeMessage(encoded.status)};
    }
    const uint16_t crc = CommandCrc(encoded.data);
    char text[32];
    // For example, a CRC of 0x1234 shows as "Crc value : 0x12 0x34".
    std::snprintf(text, sizeof text, "Crc value : 0x%02X 0x%02X", crc >> 8, crc & 0xFF);
    return {EncodeStatus::Ok, text};
}

// Every entry is encoded as a Marked frame whatever the options, and all frames are written in one
// call. Empty entries are skipped silently, and entries that fail are reported and skipped. pump
// runs after each entry. The result is the number of bytes written, 0 when nothing was written.
size_t SendAllOnce(SharedState& state, const std::vector<std::u16string>& entries, bool d0d7,
                   const std::function<void(const std::string&)>& report, const std::function<void()>& pump) {
    state.loopIndex = 0;
    std::vector<uint8_t> all;
    for (const auto& entry : entries) {
        Framed framed = EncodeMarkedFrame(entry, d0d7);
        if (framed.status == EncodeStatus::Ok) {
            all.insert(all.end(), framed.frame.begin(), framed.frame.end());
        } else if (framed.status != EncodeStatus::Empty && report) {
            report(EncodeMessage(framed.status));
        }
        if (pump) {
            pump();
        }
    }
    if (!all.empty()) {
        WritePort(state, all);
    }
    return all.size();
}

}  // namespace serivo
