#include "korvix/combine/combined_bin.h"

#include "korvix/picture/output_file.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace korvix::combine {

namespace {

// Gaps, and slot bytes the kernel does not copy, pass through one buffer of at most this size, so a
// large gap or slot is never held whole; small enough to stay in the processor's cache while the
// kernel copies it into the file.
constexpr int64_t kChunkBytes = 128 << 10;

// One file under two names: through a link or a ".." path, or a hard link. A name that does not
// exist yet is compared by its resolved folder.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code errorA;
    std::error_code errorB;
    if (fs::exists(a, errorA) && fs::exists(b, errorB)) {
        std::error_code error;
        return fs::equivalent(a, b, error);
    }
    const fs::path resolvedA = fs::weakly_canonical(fs::absolute(a, errorA), errorA);
    const fs::path resolvedB = fs::weakly_canonical(fs::absolute(b, errorB), errorB);
    return !errorA && !errorB && resolvedA == resolvedB;
}

enum class CopyFailure { None, Read, Write };

// Writes gaps and slot bytes into the combined bin: slot bytes copied inside the kernel where it
// can, the rest through one reused buffer.
class BinWriter {
  public:
    BinWriter(platform::File& out, int64_t totalBytes, SlotCopy slotCopy)
        : out_(out),
          buffer_(static_cast<size_t>(std::clamp<int64_t>(totalBytes, 1, kChunkBytes))),
          kernelCopy_(slotCopy == SlotCopy::Kernel) {}

    bool Fill(uint8_t value, int64_t count) {
        std::memset(buffer_.data(), value, Piece(count));
        while (count > 0) {
            const size_t piece = Piece(count);
            if (!out_.WriteAll(buffer_.data(), piece)) {
                return false;
            }
            count -= static_cast<int64_t>(piece);
        }
        return true;
    }

    // Copies `count` bytes of `from`; bytes the file no longer has are written as 0x00. What the
    // kernel leaves (the end of the file, files it cannot copy between, an error) goes through the
    // buffer, which tells a failed read from a failed write.
    CopyFailure Copy(platform::File& from, int64_t count) {
        while (kernelCopy_ && count > 0) {
            const int64_t copied = platform::CopyFileBytes(from, out_, count);
            if (copied <= 0) {
                break;
            }
            count -= copied;
        }
        bool atEnd = false;
        while (count > 0) {
            const size_t piece = Piece(count);
            size_t got = 0;
            while (!atEnd && got < piece) {
                const int64_t n = from.Read(buffer_.data() + got, piece - got);
                if (n < 0) {
                    return CopyFailure::Read;
                }
                atEnd = n == 0;
                got += static_cast<size_t>(n);
            }
            std::memset(buffer_.data() + got, 0, piece - got);
            if (!out_.WriteAll(buffer_.data(), piece)) {
                return CopyFailure::Write;
            }
            count -= static_cast<int64_t>(piece);
        }
        return CopyFailure::None;
    }

  private:
    size_t Piece(int64_t count) const {
        return static_cast<size_t>(std::min<int64_t>(count, buffer_.size()));
    }

    platform::File& out_;
    std::vector<uint8_t> buffer_;
    bool kernelCopy_;
};

std::string MemoText(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) {
        text.append(entry).append("\n");
    }
    return text;
}

}  // namespace

WorkingCopy ReadWorkingCopy(const SlotTexts& slots) {
    WorkingCopy copy;
    for (int i = 0; i < kSlotCount; ++i) {
        copy[i].path = slots[i].path;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        copy[i].start = TextToInt(slots[i].start);
        copy[i].length = TextToInt(slots[i].length);
    }
    return copy;
}

std::vector<PlacedSlot> PlaceSlots(const WorkingCopy& copy) {
    std::vector<PlacedSlot> placed;
    int64_t end = 0;
    for (int i = 0; i < kSlotCount && !copy[i].path.empty(); ++i) {
        PlacedSlot slot;
        slot.path = copy[i].path;
        if (i > 0) {
            const int64_t typedEnd = int64_t{copy[i - 1].start} + copy[i - 1].length;
            slot.gap = std::max<int64_t>(0, int64_t{copy[i].start} - typedEnd);
        }
        slot.offset = end + slot.gap;
        // Lengths come from file sizes; a negative one (never from the window) contributes nothing.
        slot.length = std::max<int64_t>(0, copy[i].length);
        end = slot.offset + slot.length;
        placed.push_back(std::move(slot));
    }
    return placed;
}

int64_t CombinedSize(const std::vector<PlacedSlot>& placed) {
    return placed.empty() ? 0 : placed.back().offset + placed.back().length;
}

std::string SlotEntry(int64_t offset, int64_t length, std::string_view path) {
    std::string entry = "{0x";
    entry.append(platform::HexUpper(static_cast<uint64_t>(offset), 8)).append(", 0x");
    entry.append(platform::HexUpper(static_cast<uint64_t>(length), 8)).append("}, //");
    return entry.append(picture::OneLine(path));
}

CombineResult CombineBins(const WorkingCopy& copy, const std::string& outputName,
                          const std::function<void()>& pause, SlotCopy slotCopy) {
    CombineResult result;
    auto stop = [&result](std::string message) {
        result.messages.push_back(std::move(message));
        return result;
    };
    // The converters' output-file choice: an empty name "Error file's name", ".bin" appended when
    // the file name lacks it. Its start message is not shown here.
    picture::OutputFile output;
    const picture::OutputResult choice = output.ChooseOutputFile(true, outputName);
    if (choice.code != picture::kOutputOk) {
        return stop(choice.message);
    }
    const std::string binPath = output.Path();
    const std::string listPath = picture::AddressListPath(binPath);
    const std::vector<PlacedSlot> placed = PlaceSlots(copy);
    const int64_t totalBytes = CombinedSize(placed);
    if (totalBytes > kCombinedSizeLimit) {
        return stop(kMsgPass2GB);
    }
    // Neither the bin nor its list may overwrite a file the combine still has to read.
    for (const PlacedSlot& slot : placed) {
        for (const std::string& written : {binPath, listPath}) {
            if (SameFile(written, slot.path)) {
                return stop(kMsgCantOpen + written);
            }
        }
    }

    if (pause) {
        pause();
    }
    platform::File out;
    if (!out.Open(binPath, platform::OpenMode::ReadWriteTruncate)) {
        return stop(kMsgCantOpen + binPath);
    }
    // The old list no longer describes the bin. One that cannot be removed cannot be written
    // either, and the list step reports that.
    (void)platform::DeletePath(listPath);
    result.memoEmptied = true;

    BinWriter writer(out, totalBytes, slotCopy);
    for (const PlacedSlot& slot : placed) {
        if (pause) {
            pause();
        }
        platform::File file;
        if (!OpenSlotFile(file, slot.path)) {
            return stop(kMsgCantOpen + slot.path);
        }
        result.entries.push_back(SlotEntry(slot.offset, slot.length, slot.path));
        if (!writer.Fill(0xFF, slot.gap)) {
            return stop(picture::kMsgNotAccessible);
        }
        const CopyFailure failure = writer.Copy(file, slot.length);
        if (failure == CopyFailure::Read) {
            return stop(kMsgCantOpen + slot.path);
        }
        if (failure == CopyFailure::Write) {
            return stop(picture::kMsgNotAccessible);
        }
    }
    out.Close();

    const picture::OutputResult written = output.WriteAddressList(MemoText(result.entries));
    if (!written.message.empty()) {
        result.messages.push_back(written.message);
    }
    result.messages.push_back(kMsgCombineOver);
    return result;
}

}  // namespace korvix::combine
