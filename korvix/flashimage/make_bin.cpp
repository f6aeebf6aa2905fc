/*
 * Runs the Make Bin sequence. It first checks that there are bins and enough command lines. It
 * then rebuilds the head from module info, bin placement and compiled commands, asks for a name,
 * and writes the head as the UserInfo bin together with its address list. It asks again and writes
 * the flash image as the head followed by each image bin, copied whole. A private Run object
 * carries the caller's settings, persistent state and hooks through these steps; each step returns
 * kMakeBinOk or the code that ends the run. The bin sizes measured around placement are what the
 * final copy checks each bin against.
 */
#include "korvix/flashimage/make_bin.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "korvix/flashimage/command_compiler.h"
#include "korvix/flashimage/command_list_file.h"
#include "korvix/flashimage/module_info.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace korvix::flashimage {
namespace {

// A bin whose size changed between the two measurements around the placement.
constexpr int64_t kSizeChanged = -2;
// The waits before the flash image is created and before each bin is opened.
constexpr int kOpenWaitMs = 50;
// Largest read per copy step: 1 << 20 is 1,048,576 bytes, so a 5,000-byte bin is read in one step
// with a 5,000-byte buffer.
constexpr size_t kCopyChunk = 1 << 20;

// Searches only the file-name part, so a folder named out.bin does not count. The match is
// case-sensitive, so x.BIN does not hold .bin.
bool NameHolds(std::string_view path, std::string_view word) {
    return platform::FileNamePart(path).find(word) != std::string::npos;
}

// Appends suffix only when the name part holds it nowhere, not just at its end: img gives img.bin,
// but img.bin.old is returned unchanged.
std::string WithSuffixUnlessHeld(std::string_view answer, std::string_view suffix) {
    std::string name(answer);
    if (!NameHolds(answer, suffix)) {
        name += suffix;
    }
    return name;
}

// True when both paths name one file: the same inode (hard links and symbolic links included),
// or the same path once "." and ".." are resolved.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A failed equivalent, for example when either path does not exist yet, falls through to the
    // path comparison instead of answering false.
    if (fs::equivalent(fs::path(a), fs::path(b), ec) && !ec) {
        return true;
    }
    // The canonical comparison catches a path such as x/../Bootloader.bin with no folder x, where
    // equivalent fails but the path still resolves to an input bin.
    const fs::path ca = fs::weakly_canonical(fs::absolute(fs::path(a), ec), ec);
    if (ec) {
        // An error on either side counts as not the same file, so the caller goes on to create the
        // output.
        return false;
    }
    const fs::path cb = fs::weakly_canonical(fs::absolute(fs::path(b), ec), ec);
    return !ec && ca == cb;
}

// Checks every listed name, including bins that never go into the flash image, such as a
// bootloader.
bool IsListedInputBin(const std::string& path, const BinSet& bins) {
    return std::any_of(bins.names.begin(), bins.names.end(),
                       [&](const std::string& name) { return SameFile(path, bins.PathOf(name)); });
}

// Deletes an earlier output and creates the file anew, empty. Refuses a listed input bin and
// anything that is not a regular file (a folder, a FIFO or a device is never deleted).
platform::Status CreateOutputFile(const std::string& path, const BinSet& bins, platform::File& file,
                                  const std::function<void()>& afterDelete = {}) {
    // The regular-file test applies only when something already exists at path, so a new name
    // passes. Callers treat the EEXIST status like any other failed create.
    if (IsListedInputBin(path, bins) || (platform::PathExists(path) && !platform::IsRegularFile(path))) {
        return platform::Status::Errno(EEXIST);
    }
    (void)platform::DeletePath(path);  // a failed delete shows up as a failed create
    // Runs between the delete and the open; WriteFlashImage passes its wait here.
    if (afterDelete) {
        afterDelete();
    }
    // Truncating mode makes an older, longer file end at the new length even when the delete did
    // not remove it.
    return file.Open(path, platform::OpenMode::ReadWriteTruncate);
}

// The result is false when CreateOutputFile refuses the path or the open fails, and also when the
// write fails.
platform::Status WriteOutputFile(const std::string& path, std::string_view bytes, const BinSet& bins) {
    platform::File file;
    platform::Status status = CreateOutputFile(path, bins, file);
    if (status) {
        status = file.WriteAll(bytes);
    }
    return status;
}

// Views the head's bytes as characters for the text-based writes, without copying them.
std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// One run of Make Bin. It holds references to the caller's settings, state and hooks, which must
// outlive it, plus the image bins measured at placement and the flash image's name for messages.
class Run {
public:
    Run(const MakeBinSettings& settings, MakeBinState& state, const MakeBinHooks& hooks)
        : settings_(settings), state_(state), hooks_(hooks) {}

    int Execute();

private:
    int BuildHead();
    int PlaceBins();
    int WriteUserInfo();
    int WriteFlashImage();
    int CopyBin(platform::File& image, const ImageBin& bin);
    void Show(std::string_view text) const;
    void Wait() const;
    std::optional<std::string> Ask(std::string_view proposed, std::optional<std::string> filter) const;

    const MakeBinSettings& settings_;
    MakeBinState& state_;
    const MakeBinHooks& hooks_;
    // Filled by PlaceBins and read by CopyBin, in flash image order; a size of kSizeChanged marks
    // a bin whose size moved during placement.
    std::vector<ImageBin> imageBins_;
    std::string imageName_;
};

// A missing hook is skipped, so a run with no showMessage shows nothing.
void Run::Show(std::string_view text) const {
    if (hooks_.showMessage) {
        hooks_.showMessage(std::string(text));
    }
}

void Run::Wait() const {
    if (hooks_.sleep) {
        hooks_.sleep(kOpenWaitMs);
    }
}

// With no dialog hook every ask counts as cancelled. Both dialogs start in state_.imageFolder,
// which WriteUserInfo sets before the second ask.
std::optional<std::string> Run::Ask(std::string_view proposed, std::optional<std::string> filter) const {
    if (!hooks_.askSaveName) {
        return std::nullopt;
    }
    return hooks_.askSaveName(SaveDialogRequest{std::string(proposed), state_.imageFolder, std::move(filter)});
}

// Both missing-data checks run before returning, so both messages can appear together. After that
// the first failing step ends the run, and no dialog opens until the head is fully built.
int Run::Execute() {
    bool missing = false;
    if (settings_.bins.names.empty()) {
        Show(kNoPictureDataMessage);
        missing = true;
    }
    if (settings_.commandLines.size() < kMinCommandLines) {
        Show(kNoInfoDataMessage);
        missing = true;
    }
    if (missing) {
        return kMakeBinNoData;
    }
    if (int code = BuildHead(); code != kMakeBinOk) {
        return code;
    }
    if (int code = WriteUserInfo(); code != kMakeBinOk) {
        return code;
    }
    return WriteFlashImage();
}

int Run::BuildHead() {
    // A fresh head and empty range tables keep anything from an earlier run out of this build.
    state_.head.Reset(settings_.headSize);
    ResetRangeTables(state_.placement);
    // Module info comes first; its failure stops the run before placement reads any address list.
    if (ReadModuleInfo(settings_.commandLines, state_.head) != 0) {
        Show(kModuleInfoErrorMessage);
        return kMakeBinModuleInfo;
    }
    if (int code = PlaceBins(); code != kMakeBinOk) {
        return code;
    }
    MessageList messages;
    // Compilation uses the gif ranges and digit sets that PlaceBins has just filled, so it must
    // follow placement.
    const int compiled = CompileCommands(settings_.commandLines, state_.head, state_.placement.gifRanges,
                                         state_.placement.digitSets, messages);
    // Compiler messages are shown even when compilation fails, before the failure code is
    // returned.
    for (const std::string& message : messages) {
        Show(message);
    }
    if (compiled != 0) {
        return kMakeBinCompile;
    }
    // The stamp is written only after a successful compile, from the clock given in the settings.
    StoreBuildStamp(state_.head, settings_.clock);
    return kMakeBinOk;
}

// Places the bins, measuring every image bin just before and just after, so that the copy into
// the flash image can insist on the very size the head's addresses were computed from.
int Run::PlaceBins() {
    // First measurement, taken before placement computes its addresses.
    imageBins_ = FlashImageBins(settings_.bins);
    MessageList messages;
    int placed = kPlaceDone;
    // If placement throws, the messages gathered so far are still shown before rethrowing.
    try {
        placed = PlaceAllBins(settings_.bins, state_.head, state_.placement, messages);
    } catch (...) {
        for (const std::string& message : messages) {
            Show(message);
        }
        throw;
    }
    for (const std::string& message : messages) {
        Show(message);
    }
    if (placed != kPlaceDone) {
        return kMakeBinPlacement;
    }
    // Second measurement: any bin whose size now differs is marked kSizeChanged, so CopyBin
    // refuses it. For example, a Wav bin measured at 100 bytes and then at 120 gets -2.
    for (ImageBin& bin : imageBins_) {
        if (BinFileSize(settings_.bins.PathOf(bin.name)) != bin.size) {
            bin.size = kSizeChanged;
        }
    }
    return kMakeBinOk;
}

int Run::WriteUserInfo() {
    // No filter is passed, so the dialog keeps whichever filter it last had.
    const std::optional<std::string> answer = Ask(kUserInfoProposedName, std::nullopt);
    if (!answer) {
        return kMakeBinCancelled;
    }
    // An answer that names only a folder has an empty file-name part and is refused before any
    // file is touched.
    if (platform::FileNamePart(*answer).empty()) {
        Show(kErrorFileNameMessage);
        return kMakeBinBadName;
    }
    const std::string binName = UserInfoBinName(*answer);
    // The folder is stored before writing, so it becomes the next start folder even if the write
    // then fails.
    state_.imageFolder = platform::FolderOfPath(binName);
    if (!WriteOutputFile(binName, AsText(state_.head.Bytes()), settings_.bins)) {
        Show(kCreateFileErrorMessage);
        return kMakeBinCreateFailed;
    }
    // The list is built as UTF-8 and converted to the ANSI code page before it is written.
    const std::string listText = platform::Utf8ToAnsi(ImageAddressListText(state_.placement));
    if (!WriteOutputFile(ImageAddressListName(*answer), listText, settings_.bins)) {
        Show(kCreateFileErrorMessage);
        return kMakeBinCreateFailed;
    }
    return kMakeBinOk;
}

int Run::WriteFlashImage() {
    const std::optional<std::string> answer = Ask(kFlashImageProposedName, std::string(kBinFilter));
    if (!answer) {
        return kMakeBinCancelled;
    }
    if (platform::FileNamePart(*answer).empty()) {
        Show(kErrorFileNameMessage);
        return kMakeBinBadName;
    }
    // Kept in imageName_ so that CopyBin can name the image when a write into it fails.
    imageName_ = FlashImageName(*answer);
    platform::File image;
    // The wait falls between deleting an old image and creating the new one. A refused create and
    // a failed head write give the same message naming the image.
    if (!CreateOutputFile(imageName_, settings_.bins, image, [this] { Wait(); }) ||
        !image.WriteAll(AsText(state_.head.Bytes()))) {
        Show(std::string(kCantOpenPrefix) + imageName_);
        return kMakeBinImageFailed;
    }
    // The first bin that fails ends the run and leaves the image as written up to that point.
    for (const ImageBin& bin : imageBins_) {
        if (int code = CopyBin(image, bin); code != kMakeBinOk) {
            return code;
        }
    }
    image.Close();
    Show(kMakeBinOkMessage);
    return kMakeBinOk;
}

// Appends one bin to the flash image. A bin that cannot be opened, or whose size is no longer
// the one its addresses were computed from, stops the run; the image then ends after the last
// bin copied whole.
int Run::CopyBin(platform::File& image, const ImageBin& bin) {
    if (bin.size == 0 || bin.size == -1) {
        return kMakeBinOk;  // placed with no size: nothing of it is in the head, nothing goes in
    }
    const std::string path = settings_.bins.PathOf(bin.name);
    // Each bin gets its wait before the open, including a bin that is then refused for its size.
    Wait();
    platform::File input;
    // The image length before this bin; a read or write that fails partway cuts the image back to
    // here.
    const int64_t start = image.Size();
    // Refuses a bin marked kSizeChanged, a bin that will not open, and a bin whose size now
    // differs from its placed size, for example 100 bytes placed but 120 found.
    if (bin.size < 0 || !input.Open(path, platform::OpenMode::ReadOnly) || input.Size() != bin.size) {
        Show(std::string(kCantOpenPrefix) + path);
        return kMakeBinImageFailed;
    }
    // The buffer is the bin size capped at kCopyChunk: a 300-byte bin gets 300 bytes, while a 3
    // MiB bin gets 1 MiB and takes three reads.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(bin.size, kCopyChunk)));
    int64_t left = bin.size;
    while (left > 0) {
        const int64_t want = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
        // A read of zero or less while bytes are still owed means the file shrank or failed, and
        // the partial bin is cut off.
        const int64_t got = input.Read(buffer.data(), static_cast<size_t>(want));
        if (got <= 0) {
            (void)image.Truncate(start);
            Show(std::string(kCantOpenPrefix) + path);
            return kMakeBinImageFailed;
        }
        if (!image.WriteAll(buffer.data(), static_cast<size_t>(got))) {
            (void)image.Truncate(start);
            Show(std::string(kCantOpenPrefix) + imageName_);
            return kMakeBinImageFailed;
        }
        left -= got;
    }
    return kMakeBinOk;
}

}  // namespace

std::string UserInfoBinName(std::string_view answer) { return WithSuffixUnlessHeld(answer, ".bin"); }

// Appends .txt once more when the suffix rule left the list name equal to the bin name. For
// example, a.bin.txt holds both words, so the bin keeps a.bin.txt and the list becomes
// a.bin.txt.txt.
std::string ImageAddressListName(std::string_view answer) {
    std::string name = WithSuffixUnlessHeld(answer, ".txt");
    if (name == UserInfoBinName(answer)) {
        name += ".txt";
    }
    return name;
}

std::string FlashImageName(std::string_view answer) { return WithSuffixUnlessHeld(answer, ".bin"); }

// The outer loop runs over kinds and the inner one over the list, so kImageKinds fixes the kind
// order while list order holds within each kind. A name of no kind is left out, and each size is
// measured here.
std::vector<ImageBin> FlashImageBins(const BinSet& bins) {
    std::vector<ImageBin> result;
    for (std::string_view kind : kImageKinds) {
        for (const std::string& name : bins.names) {
            if (IsOfKind(name, kind)) {
                result.push_back(ImageBin{name, BinFileSize(bins.PathOf(name))});
            }
        }
    }
    return result;
}

// Each call builds its own Run, which holds the references only for the duration of the call.
int MakeBin(const MakeBinSettings& settings, MakeBinState& state, const MakeBinHooks& hooks) {
    return Run(settings, state, hooks).Execute();
}

}  // namespace korvix::flashimage
