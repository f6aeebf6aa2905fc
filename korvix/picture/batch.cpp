/*
 * Drives the picture list, the preview and a timer-paced batch through the host. Show decodes a
 * listed picture into preview_, using buffers_ as working storage, then turns it and hands it to
 * the host. A convert command picks the output file, resets the counters and arms the timer
 * (Waiting). Each Tick converts one block, appends it, logs its address entry, then shows the next
 * entry and re-arms, or ends and writes the address list. Row progress pumps window messages, so
 * StopBatch and list clicks can arrive mid-block; abandon_ and ListLocked handle them.
 */
#include "korvix/picture/batch.h"

#include <exception>
#include <utility>

#include "korvix/picture/picture_list.h"
#include "korvix/picture/rotation.h"
#include "platform/text/text.h"

namespace korvix::picture {

PictureConverter::PictureConverter(ConverterHost& host, BmpDecoder decodeBmp)
    : host_(host), decodeBmp_(std::move(decodeBmp)) {}

// Only a running conversion blocks this; while Waiting the list can be replaced, which
// NextOrFinish checks for.
void PictureConverter::InputPicture(const std::string& chosenPath) {
    if (chosenPath.empty() || Converting()) {
        return;
    }
    currentPath_ = chosenPath;
    FolderListing listing = ListFolderFiles(chosenPath);
    pictureFolder_ = listing.folder;
    host_.SetEntries(listing.entries);
    if (!listing.entries.empty()) {
        // Entry 0 is selected when the chosen path is not among the listed entries.
        int chosen = 0;
        for (size_t i = 0; i < listing.entries.size(); ++i) {
            if (listing.entries[i] == chosenPath) {
                chosen = int(i);
                break;
            }
        }
        host_.SelectEntry(chosen);
    }
    if (!Show(chosenPath)) {
        host_.ShowMessage(kMsgFailToOpen);
        return;
    }
    host_.SetProgress(0);
}

void PictureConverter::ListClick() {
    if (ListLocked()) {
        return;
    }
    const int selected = host_.SelectedEntry();
    // A selection out of range reports the same failure as an unreadable picture.
    if (selected < 0 || selected >= host_.EntryCount() || !Show(host_.Entry(selected))) {
        host_.ShowMessage(kMsgFailToOpen);
    }
}

DecodeResult PictureConverter::ShowPicture(const std::string& path) {
    if (Converting()) {
        return DecodeResult::Fail("a picture is being converted");
    }
    return Show(path);
}

// currentPath_ is set before decoding, so it names the path even when the decode fails. A path of
// kind none returns success and leaves the preview untouched.
DecodeResult PictureConverter::Show(const std::string& path) {
    currentPath_ = path;
    currentKind_ = PictureKind(path);
    if (currentKind_ == kKindNone) {
        return {};
    }
    const PictureSettings settings = host_.Settings();
    // The decoders swap their result into the preview only on success, so a picture that cannot
    // be read leaves the preview as it was; the preview's old plane stays in the buffers.
    DecodeResult result;
    try {
        if (currentKind_ == kKindPng) {
            result = LoadPngPicture(path, settings.formatItemIndex, settings.alphaThreshold, preview_, buffers_);
        } else if (currentKind_ == kKindJpeg) {
            result = LoadJpegPicture(path, preview_, buffers_);
        } else {
            result = decodeBmp_ ? decodeBmp_(path, buffers_.colour) : DecodeResult::Fail("no BMP decoder");
            if (result) {
                // The old preview's storage goes into buffers_.colour as the spare for the next
                // decode.
                std::swap(preview_, buffers_.colour);
            }
        }
    } catch (const platform::EConvertError& error) {
        return DecodeResult::Fail(error.what());
    }
    if (!result) {
        return result;
    }
    RotateBitmap(preview_, settings.rotationIndex, buffers_.colour);
    // Recorded so that an A4R4G4B4 conversion turns the PNG the way the preview was turned, even
    // if the rotation setting changes later.
    previewRotation_ = settings.rotationIndex;
    host_.ShowPreview(preview_);
    // During a batch the spares are kept for the next picture.
    if (!BatchRunning()) {
        ReleaseSpares();
    }
    return {};
}

void PictureConverter::EndBatch() {
    state_ = State::Idle;
    ReleaseSpares();
}

namespace {

// Spare storage up to this size is kept between batches (a full-HD picture's planes are 8 MB);
// larger storage, left by a huge picture, goes back to the system.
constexpr size_t kMaxKeptSpareBytes = 32 * 1024 * 1024;

template <class T>
void DropIfLarge(std::vector<T>& v) {
    // A vector of 40 MiB of bytes is dropped, while an 8 MB one is kept. Swapping with an empty
    // vector frees the storage, which clear() would keep.
    if (v.capacity() * sizeof(T) > kMaxKeptSpareBytes) {
        std::vector<T>().swap(v);
    }
}

}  // namespace

void PictureConverter::ReleaseSpares() {
    DropIfLarge(buffers_.file);
    DropIfLarge(buffers_.colour.pixels);
    DropIfLarge(buffers_.plane);
    DropIfLarge(buffers_.packed);
    DropIfLarge(buffers_.rows);
    DropIfLarge(block_);
}

bool PictureConverter::ChooseOutput() {
    const std::optional<std::string> name = host_.AskOutputFile(kProposedPictureName, kOutputFilter);
    // A cancelled dialog reaches the output file as no name chosen. Any message is shown even when
    // the code is kOutputOk.
    const OutputResult chosen = output_.ChooseOutputFile(name.has_value(), name.value_or(std::string()));
    if (!chosen.message.empty()) {
        host_.ShowMessage(chosen.message);
    }
    return chosen.code == kOutputOk;
}

void PictureConverter::StartTimer(int milliseconds) {
    // Set before arming, because Tick ignores any tick that finds no Waiting state.
    state_ = State::Waiting;
    host_.StartTimer(milliseconds);
}

void PictureConverter::SingleConvert() {
    if (BatchRunning()) {
        return;  // one batch at a time
    }
    if (host_.EntryCount() == 0) {
        host_.ShowMessage(kMsgInputPicture);
        return;
    }
    if (!ChooseOutput()) {
        return;
    }
    // Converts the preview already on screen, without calling Show, as a batch of one.
    done_ = 0;
    toConvert_ = 1;
    host_.ClearMemo();
    runningOffset_ = 0;
    StartTimer(kFirstTickMs);
}

void PictureConverter::AllConvert() {
    if (BatchRunning()) {
        return;  // one batch at a time
    }
    const int count = host_.EntryCount();
    if (count == 0) {
        host_.ShowMessage(kMsgInputPicture);
        return;
    }
    if (!ChooseOutput()) {
        return;
    }
    done_ = 0;
    toConvert_ = count;
    host_.ClearMemo();
    host_.SelectEntry(0);
    // If entry 0 cannot be shown, the state stays Idle and no timer is armed.
    const DecodeResult first = Show(host_.Entry(0));
    if (!first) {
        host_.ShowErrorBox(first.error);
        return;
    }
    runningOffset_ = 0;
    StartTimer(kFirstTickMs);
}

void PictureConverter::Tick() {
    // The timer is stopped first, so one tick converts one picture. StartTimer re-arms it for the
    // next.
    host_.StopTimer();
    if (state_ != State::Waiting) {
        return;  // the batch ended while the tick was pending
    }
    state_ = State::Converting;
    // Cleared on each tick, so a stop that applied to an earlier block does not carry over.
    abandon_ = false;
    if (ConvertAndAppend()) {
        NextOrFinish();
    }
}

bool PictureConverter::ConvertBlock(const PictureSettings& settings, std::vector<uint8_t>& block) {
    const PixelFormat format = FormatChoice(currentKind_, settings.argbPng, settings.formatItemIndex);
    // The converters fill every byte of the block, so it is only sized; its storage serves every
    // picture of the batch.
    block.resize(size_t(BlockSize(format, preview_.width, preview_.height, settings.scan.rowPadding)));
    // The pump runs once per row; after a stop request the rest of the block runs through unpumped.
    auto progress = [this](int position) {
        // Pumping messages lets a stop click reach StopBatch while the block is scanned. Once
        // abandoned, the pump stops, so no further clicks run during this block.
        host_.SetProgress(position);
        if (!abandon_) {
            host_.ProcessMessages();
        }
    };
    if (format != PixelFormat::A4R4G4B4) {
        return ConvertBitmap(format, preview_, settings.scan, block, progress);
    }
    // The PNG is turned like its preview was, so the block matches the preview's size.
    const Argb4444Result result = ConvertArgb4444(currentPath_, settings.alphaThreshold, previewRotation_,
                                                  settings.scan, block, buffers_, progress);
    if (result.status == Argb4444Status::NoAlpha && !abandon_) {
        host_.ShowMessage(result.message);
    }
    // NoAlpha still counts as converted, because the block was filled fully opaque.
    return result.status != Argb4444Status::Failed;
}

bool PictureConverter::ConvertAndAppend() {
    const PictureSettings settings = host_.Settings();
    std::vector<uint8_t>& block = block_;
    bool converted = false;
    try {
        converted = ConvertBlock(settings, block);
    } catch (const std::exception&) {
        converted = false;  // a threshold that is no number, or no memory for the block
    }
    // An abandoned block is never written, even when its scan finished.
    if (abandon_) {
        EndBatch();
        return false;
    }
    if (!converted) {
        Fail();
        return false;
    }
    const OutputResult written = output_.AppendToOutputFile(block);
    if (written.code != kOutputOk) {
        host_.ShowMessage(written.message);
        Fail();
        return false;
    }
    // The block's start in the output file: with 4-byte blocks, the first starts at 0 and the
    // second at 4.
    const uint64_t offset = runningOffset_;
    runningOffset_ += block.size();
    host_.AddMemoLine(AddressEntry(preview_.width, preview_.height, offset, block.size(), SelectedText()));
    host_.SetProgress(100);
    ++done_;
    return true;
}

void PictureConverter::NextOrFinish() {
    if (done_ < toConvert_) {
        // done_ indexes the next entry, because pictures are converted in list order.
        if (done_ >= host_.EntryCount()) {
            Fail();  // the list was replaced by a shorter one during the batch
            return;
        }
        host_.SelectEntry(done_);
        if (!Show(host_.Entry(done_))) {
            Fail();
            return;
        }
        StartTimer(kNextTickMs);
        return;
    }
    // The batch ends before the memo is written out as the address list, so a write failure leaves
    // nothing running.
    EndBatch();
    const OutputResult written = output_.WriteAddressList(host_.MemoText());
    if (written.code != kOutputOk) {
        host_.ShowMessage(written.message);
        return;
    }
    host_.ShowMessage(kMsgConvertOk);
}

void PictureConverter::Fail() {
    EndBatch();
    host_.AddMemoLine(kFailToConvert + SelectedText());
}

std::string PictureConverter::SelectedText() {
    const int selected = host_.SelectedEntry();
    // An empty text when nothing is selected.
    return selected >= 0 && selected < host_.EntryCount() ? host_.Entry(selected) : std::string();
}

bool PictureConverter::StopBatch() {
    host_.StopTimer();
    // Mid-block, only a flag is set. ConvertAndAppend ends the batch once the scan returns.
    if (state_ == State::Converting) {
        abandon_ = true;
        return true;
    }
    EndBatch();
    return false;
}

void PictureConverter::MoveUp() { Move(-1); }

void PictureConverter::MoveDown() { Move(+1); }

void PictureConverter::Move(int step) {
    if (ListLocked()) {
        return;
    }
    const int count = host_.EntryCount();
    const int selected = host_.SelectedEntry();
    // For example, with 3 entries and entry 2 selected, a step of +1 gives 3, which is out of
    // range, so nothing moves.
    const int other = selected + step;
    if (count < 2 || selected < 0 || selected >= count || other < 0 || other >= count) {
        return;
    }
    host_.ExchangeEntries(selected, other);
    // ExchangeEntries keeps the selection in place, so it is moved along with the entry here.
    host_.SelectEntry(other);
}

}  // namespace korvix::picture
