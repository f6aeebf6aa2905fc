// Reading the address lists that the converters write beside picture, GIF and digit-set bins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvix/flashimage/bin_list.h"

namespace korvix::flashimage {

// Longest line kept; later characters of a line are dropped.
inline constexpr size_t kAddressLineLimit = 1024;
// Address lists larger than this are refused as unreadable.
inline constexpr int64_t kAddressListByteLimit = 256LL * 1024 * 1024;
// So are lists of more lines than this (far more than a head holds pictures, even for a GIF
// list with two line feeds an entry).
inline constexpr size_t kAddressListLineLimit = 512 * 1024;

// One parsed line. count is 4 when the line holds an entry, else 0 (and the rest is empty).
struct AddressEntry {
    int count = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t offset = 0;
    int32_t size = 0;
    std::string comment;  // the line after its first "}", unchanged
};

// Address list beside a bin: the folder + the name cut before its first ".bin" + "-Addr.txt".
std::string AddressListPathOf(const std::string& folder, std::string_view binName);

// The kept lines of an address list: LF ends a line, TAB adds four spaces, bytes 0x20 to 0x7F stay,
// every other byte (CR, control bytes, 0x80 to 0xFF) is dropped; a line keeps at most 1024
// characters; empty lines are dropped; a last line without LF is kept when not empty.
// Stored compactly, so a list costs about its file's size whatever its lines: the file's own
// storage keeps the bytes that stay (TABs still as TABs) one line after another, with 4 bytes for
// where each line ends; a line gets its spaces when it is read.
class AddressListLines {
public:
    AddressListLines() = default;
    // Takes over the bytes of a file of at most kAddressListByteLimit.
    explicit AddressListLines(std::vector<uint8_t> fileBytes);

    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // Kept line i, TABs as spaces.
    std::string operator[](size_t i) const;

private:
    std::vector<uint8_t> kept_;
    std::vector<uint32_t> ends_;  // the end of each line in kept_
};
static_assert(kAddressListByteLimit < (int64_t{1} << 32), "line ends are 32 bits");

// The kept lines of a copy of the bytes.
AddressListLines SplitAddressListLines(std::string_view bytes);

// Reads the list into `lines`. 0 when the file held at least one byte; 1 when it is empty, missing
// or cannot be opened; -1 when reading failed after it was opened (or it is too large or has too
// many lines), after the message "Open fail!" was added to `messages`.
int ReadAddressList(const std::string& path, AddressListLines& lines, MessageList& messages);

// Parses one kept line. An entry begins with "{" at the first character; the characters 0-9, A-F,
// a-f, X and x form number texts, each ended by "," or "}", every other character is skipped.
// A line whose first "}" comes before four numbers are ended holds no entry and converts nothing,
// so two-number slot entries and comments never raise an error. The four texts of an entry are
// converted by ParseNumberText, which throws platform::EConvertError for an empty or non-decimal
// text.
AddressEntry ParseAddressEntry(std::string_view line);

}  // namespace korvix::flashimage
