#include "korvix/picture/output_file.h"

#include "platform/files/files.h"
#include "platform/text/text.h"

#include <algorithm>

namespace korvix::picture {

namespace {

constexpr std::string_view kBin = ".bin";

OutputResult NotAccessible() { return {kOutputNotAccessible, kMsgNotAccessible}; }
OutputResult NoOutputPath() { return {kOutputNoFile, kMsgFileDoesNotExist}; }
OutputResult Passes4Gb() { return {kOutputPasses4Gb, kMsgBinPasses4Gb}; }

// The run's first block: the bin starts anew, and an older list no longer describes it. The list
// goes first and the bin is emptied only then, so that a list which cannot be removed (a folder
// under its name, a name too long) leaves both files as they were.
OutputResult StartAnew(const std::string& path, size_t blockSize, platform::File& bin) {
    if (!FitsAddressSpace(0, blockSize)) {
        return Passes4Gb();
    }
    const bool binExisted = platform::PathExists(path);
    if (!bin.Open(path, platform::OpenMode::ReadWriteCreate)) {
        return NotAccessible();
    }
    if (!platform::DeletePath(AddressListPath(path))) {
        bin.Close();
        if (!binExisted) {
            (void)platform::DeletePath(path);  // best effort: the failure is reported either way
        }
        return NotAccessible();
    }
    if (!bin.Truncate(0)) {
        return NotAccessible();
    }
    return {kOutputOk, ""};
}

// A later block lands at the bin's end, which is its offset.
OutputResult OpenAtEnd(const std::string& path, size_t blockSize, platform::File& bin) {
    if (!bin.Open(path, platform::OpenMode::ReadWriteCreate)) {
        return NotAccessible();
    }
    const int64_t end = bin.Size();
    if (end < 0 || !bin.SeekToEnd()) {
        return NotAccessible();
    }
    if (!FitsAddressSpace(uint64_t(end), blockSize)) {
        return Passes4Gb();
    }
    return {kOutputOk, ""};
}

// The save dialog's result and name rules; `path` is set only when the code is 0.
OutputResult CheckChosenName(bool dialogAccepted, const std::string& fileName, std::string& path) {
    if (!dialogAccepted) {
        return {kOutputCancelled, ""};
    }
    // A name that is only a folder ("dir/") names no file either.
    if (fileName.empty() || platform::FileNamePart(fileName).empty()) {
        return {kOutputNoFile, kMsgErrorFileName};
    }
    path = WithBinExtension(fileName);
    return {kOutputOk, ""};
}

}  // namespace

// Address entries give offsets and sizes in 8 hexadecimal digits.
constexpr uint64_t kBinAddressSpace = uint64_t{1} << 32;

bool FitsAddressSpace(uint64_t offset, uint64_t size) {
    return offset < kBinAddressSpace && size < kBinAddressSpace && size <= kBinAddressSpace - offset;
}

std::string WithBinExtension(const std::string& path) {
    if (platform::FileNamePart(path).find(kBin) != std::string::npos) {
        return path;
    }
    return path + std::string(kBin);
}

std::string AddressListPath(const std::string& binPath) {
    std::string name = platform::FileNamePart(binPath);
    const size_t cut = name.find(kBin);
    if (cut != std::string::npos) {
        name.resize(cut);
    }
    return platform::FolderOfPath(binPath) + name + "-Addr.txt";
}

std::string OneLine(std::string_view text) {
    std::string line(text);
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

std::string AddressEntry(int width, int height, uint64_t offset, uint64_t size, std::string_view comment) {
    constexpr uint64_t kEightDigits = kBinAddressSpace - 1;
    std::string entry = "{";
    entry.append(std::to_string(width)).append(", ").append(std::to_string(height));
    entry.append(", 0x").append(platform::HexUpper(offset & kEightDigits, 8));
    entry.append(", 0x").append(platform::HexUpper(size & kEightDigits, 8)).append("},//");
    return entry.append(OneLine(comment));
}

std::string AddressListBytes(std::string_view memoText) {
    // Lines break at CR LF, CR or LF, as a memo splits its text; a break at the very end adds no
    // empty line.
    std::string text;
    text.reserve(memoText.size() + memoText.size() / 32 + 2);
    size_t i = 0;
    while (i < memoText.size()) {
        const size_t end = memoText.find_first_of("\r\n", i);
        const size_t stop = end == std::string_view::npos ? memoText.size() : end;
        text.append(memoText.substr(i, stop - i));
        text += "\r\n";
        if (stop == memoText.size()) {
            break;
        }
        i = stop + 1;
        if (memoText[stop] == '\r' && i < memoText.size() && memoText[i] == '\n') {
            ++i;
        }
    }
    return platform::Utf8ToAnsi(text);
}

OutputResult OutputFile::ChooseOutputFile(bool dialogAccepted, const std::string& fileName) {
    std::string path;
    OutputResult chosen = CheckChosenName(dialogAccepted, fileName, path);
    if (chosen.code != kOutputOk) {
        return chosen;
    }
    SetPath(path);
    return {kOutputOk, kMsgStartConvert};
}

OutputResult WriteFontBin(bool dialogAccepted, const std::string& fileName, std::span<const uint8_t> bytes) {
    std::string path;
    OutputResult chosen = CheckChosenName(dialogAccepted, fileName, path);
    if (chosen.code != kOutputOk) {
        return chosen;
    }
    platform::File bin;
    if (!bin.Open(path, platform::OpenMode::ReadWriteCreate)) {
        return {kOutputNotAccessible, kMsgOpenCreatError};
    }
    const int64_t oldSize = bin.Size();
    if (oldSize < 0 || !bin.SeekToEnd() || !bin.WriteAll(bytes.data(), bytes.size())) {
        if (oldSize >= 0) {
            (void)bin.Truncate(oldSize);  // best effort: the failure is reported either way
        }
        return NotAccessible();
    }
    return {kOutputOk, ""};
}

void OutputFile::SetPath(const std::string& path) {
    path_ = path;
    BeginRun();
}

OutputResult OutputFile::AppendToOutputFile(std::span<const uint8_t> block) {
    if (path_.empty()) {
        return NoOutputPath();
    }
    platform::File bin;
    const OutputResult opened = firstBlockWritten_ ? OpenAtEnd(path_, block.size(), bin)
                                                   : StartAnew(path_, block.size(), bin);
    if (opened.code != kOutputOk) {
        return opened;
    }
    firstBlockWritten_ = true;
    if (!bin.WriteAll(block.data(), block.size())) {
        return NotAccessible();
    }
    return {kOutputOk, ""};
}

OutputResult OutputFile::WriteAddressList(std::string_view memoText) const {
    return WriteAddressListBytes(AddressListBytes(memoText));
}

OutputResult OutputFile::WriteAddressListBytes(std::string_view bytes) const {
    if (path_.empty()) {
        return NoOutputPath();
    }
    if (!platform::WriteNewFile(AddressListPath(path_), bytes)) {
        return NotAccessible();
    }
    return {kOutputOk, ""};
}

}  // namespace korvix::picture
