/*
 * Drives the GIF window. InputGif and ListClick list a folder's GIFs and show frame 0 of one of
 * them through Preview. SingleConvert and AllConvert choose the output in StartRun, set the range
 * nextGif_ to endGif_, and arm the timer. Each Tick converts one GIF, and ConvertFrame draws every
 * frame onto the shared canvas_, turns it when asked, converts it into block_, appends it to the
 * bin and logs its entry at runningOffset_. After the last GIF, Finish writes memo_ as the address
 * list, and a failed GIF goes through Fail instead.
 */
#include "korvix/gif/gif_converter.h"

#include "korvix/gif/frame_canvas.h"
#include "korvix/picture/batch.h"
#include "korvix/picture/picture_list.h"
#include "korvix/picture/rotation.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

#include <exception>
#include <optional>

namespace korvix::gif {

using picture::kFailToConvert;
using picture::kMsgFailToOpen;

picture::PixelFormat GifFormatChoice(int formatItemIndex) {
    return formatItemIndex == 1 ? picture::PixelFormat::R8G8B8 : picture::PixelFormat::R5G6B5;
}

std::string FileNameOfPath(std::string_view path) { return platform::FileNamePart(path); }

std::string FrameEntry(int width, int height, uint64_t offset, uint64_t size, std::string_view gifName,
                       int frameIndex) {
    // For gifName "a.gif" and frameIndex 1 the comment is "a.gif-Frames1". The trailing "\n" stays
    // in memo_, so the list gets "\n\r\n".
    const std::string comment = std::string(gifName) + "-Frames" + std::to_string(frameIndex);
    return picture::AddressEntry(width, height, offset, size, comment) + "\n";
}

std::string GifAddressListBytes(const std::vector<std::string>& memoLines) {
    std::string text;
    for (const std::string& line : memoLines) {
        text.append(line).append("\r\n");
    }
    return platform::Utf8ToAnsi(text);
}

GifConverter::GifConverter(GifHost& host) : host_(host) {}

void GifConverter::InputGif(const std::string& chosenPath) {
    if (chosenPath.empty() || Running()) {
        return;
    }
    const picture::FolderListing listing = picture::ListGifFiles(chosenPath);
    gifFolder_ = listing.folder;
    host_.SetEntries(listing.entries);
    if (listing.entries.empty()) {
        host_.ShowMessage(kMsgFailToOpen);
        return;
    }
    // Entry 0 unless the chosen file's own name is listed.
    const std::string name = FileNameOfPath(chosenPath);
    int selected = 0;
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        if (listing.entries[i] == name) {
            selected = int(i);
        }
    }
    host_.SelectEntry(selected);
    // If the preview fails, the message is shown and the progress bar keeps its old value.
    if (!Preview(gifFolder_ + listing.entries[size_t(selected)])) {
        host_.ShowMessage(kMsgFailToOpen);
        return;
    }
    host_.SetProgress(0);
}

void GifConverter::ListClick() {
    if (Running()) {
        return;
    }
    const int selected = host_.SelectedEntry();
    // SelectedEntry may be -1 or out of range, so the bounds are checked before Entry is read.
    if (selected < 0 || selected >= host_.EntryCount() || !Preview(gifFolder_ + host_.Entry(selected))) {
        host_.ShowMessage(kMsgFailToOpen);
        return;
    }
    host_.SetProgress(0);
}

DecodeResult GifConverter::ShowGifPreview(const std::string& path) {
    if (Running()) {
        return DecodeResult::Fail("a run is under way");
    }
    return Preview(path);
}

DecodeResult GifConverter::Preview(const std::string& path) {
    const int rotation = host_.Settings().rotationIndex;
    // A failed decode returns before ResizeCanvas, so the canvas keeps exactly what it held.
    if (DecodeResult result = reader_.ReadFirstFrame(path, frame_); !result) {
        return result;
    }
    ResizeCanvas(canvas_, reader_.ScreenWidth(), reader_.ScreenHeight());
    DrawFrame(canvas_, frame_);
    // Unturned, the canvas itself is shown (the window copies what it shows).
    if (!picture::IsQuarterTurn(rotation)) {
        host_.ShowPreview(canvas_);
        return {};
    }
    picture::RotateBitmapInto(canvas_, rotation, rotated_);
    host_.ShowPreview(rotated_);
    return {};
}

bool GifConverter::StartRun() {
    if (Running()) {
        return false;  // one run at a time
    }
    if (host_.EntryCount() == 0) {
        host_.ShowMessage(kMsgInputGif);
        return false;
    }
    host_.ClearMemo();
    // The memo is cleared before the dialog, so a cancelled start still empties the log.
    memo_.clear();
    const std::optional<std::string> name = host_.AskOutputFile(kProposedGifName, picture::kOutputFilter);
    const picture::OutputResult chosen =
        output_.ChooseOutputFile(name.has_value(), name.value_or(std::string()));
    // Any non-empty message is shown whatever the code is; a successful choice shows its start
    // message this way.
    if (!chosen.message.empty()) {
        host_.ShowMessage(chosen.message);
    }
    return chosen.code == picture::kOutputOk;
}

void GifConverter::StartTimer(int milliseconds) {
    state_ = State::Waiting;
    host_.StartTimer(milliseconds);
}

void GifConverter::SingleConvert() {
    if (!StartRun()) {
        return;
    }
    // If nothing is selected, nextGif_ is -1, so EntryAt gives an empty name and the first tick
    // fails the run.
    nextGif_ = host_.SelectedEntry();
    endGif_ = nextGif_ + 1;
    host_.SetProgress(0);
    runningOffset_ = 0;
    StartTimer(picture::kFirstTickMs);
}

void GifConverter::AllConvert() {
    if (!StartRun()) {
        return;
    }
    nextGif_ = 0;
    endGif_ = host_.EntryCount();
    // Frame 0 of the first GIF lands on the canvas once more before the run.
    if (!Preview(gifFolder_ + host_.Entry(0))) {
        host_.ShowMessage(kMsgFailToOpen);
        return;
    }
    host_.SetProgress(0);
    runningOffset_ = 0;
    StartTimer(picture::kFirstTickMs);
}

void GifConverter::Tick() {
    // The timer is stopped first, so each arm gives at most one conversion; StartTimer arms it
    // again for the next GIF.
    host_.StopTimer();
    if (state_ != State::Waiting) {
        return;  // the run ended while the tick was pending
    }
    // Converting stays set while progress pumps messages, so a Tick delivered during the pump
    // returns and starts are refused.
    state_ = State::Converting;
    if (!ConvertGif()) {
        return;
    }
    ++nextGif_;
    if (nextGif_ < endGif_) {
        StartTimer(picture::kNextTickMs);
        return;
    }
    Finish();
}

bool GifConverter::ConvertGif() {
    const GifSettings settings = host_.Settings();
    const std::string name = EntryAt(nextGif_);
    // The index line is logged before Open, so a GIF that fails still leaves, for example, "//1"
    // above its fail line.
    AddLine("//" + std::to_string(nextGif_));
    if (name.empty() || !reader_.Open(gifFolder_ + name)) {
        Fail(name);
        return false;
    }
    for (int i = 0; i < reader_.FrameCount(); ++i) {
        if (!ConvertFrame(settings, name, i)) {
            Fail(name);
            return false;
        }
    }
    reader_.Close();
    return true;
}

bool GifConverter::ConvertFrame(const GifSettings& settings, const std::string& name, int frameIndex) {
    host_.SetProgress(0);
    if (!reader_.NextFrame(frame_)) {
        return false;
    }
    // The screen size is the same for every frame of a GIF, so after the first frame the resize
    // returns at once. Frames draw over each other, so transparent pixels show earlier frames.
    ResizeCanvas(canvas_, reader_.ScreenWidth(), reader_.ScreenHeight());
    DrawFrame(canvas_, frame_);
    const picture::Bitmap* turned = &canvas_;
    if (picture::IsQuarterTurn(settings.rotationIndex)) {
        picture::RotateBitmapInto(canvas_, settings.rotationIndex, rotated_);
        turned = &rotated_;
    }
    const picture::PixelFormat format = GifFormatChoice(settings.formatItemIndex);
    auto progress = [this](int position) {
        host_.SetProgress(position);
        host_.ProcessMessages();
    };
    // An allocation failure is caught and turned into false, so the caller's Fail line is the only
    // trace and no message is shown.
    try {
        const auto size =
            size_t(picture::BlockSize(format, turned->width, turned->height, settings.scan.rowPadding));
        block_.reserve(size);  // exactly this, when it grows
        block_.resize(size);
    } catch (const std::exception&) {
        return false;  // no memory for the block
    }
    // The progress callback pumps window messages, so re-entrant calls happen inside this
    // conversion.
    if (!picture::ConvertBitmap(format, *turned, settings.scan, block_, progress)) {
        return false;
    }
    const picture::OutputResult written = output_.AppendToOutputFile(block_);
    if (written.code != picture::kOutputOk) {
        host_.ShowMessage(written.message);
        return false;
    }
    // The offset is the sum of the earlier blocks of this run: 4-byte blocks of a.gif give 0 and
    // 4, and b.gif then starts at 8.
    const std::string entry =
        FrameEntry(turned->width, turned->height, runningOffset_, block_.size(), name, frameIndex);
    memo_.push_back(entry);
    // The memo control shows the entry without its line feed.
    host_.AddMemoLine(entry.substr(0, entry.size() - 1));
    runningOffset_ += block_.size();
    host_.SetProgress(100);
    host_.ProcessMessages();
    return true;
}

void GifConverter::Finish() {
    // Idle is set before the list is written, so a failed write still ends the run.
    state_ = State::Idle;
    const picture::OutputResult written = output_.WriteAddressListBytes(GifAddressListBytes(memo_));
    if (written.code != picture::kOutputOk) {
        host_.ShowMessage(written.message);
        return;
    }
    host_.ShowMessage(picture::kMsgConvertOk);
}

void GifConverter::Fail(const std::string& name) {
    // Setting Idle makes a pending Tick return early. No list is written, because Finish is
    // reached only after every GIF succeeds.
    reader_.Close();
    state_ = State::Idle;
    AddLine(kFailToConvert + name);
}

void GifConverter::AddLine(const std::string& line) {
    memo_.push_back(line);
    host_.AddMemoLine(line);
}

std::string GifConverter::EntryAt(int index) {
    return index >= 0 && index < host_.EntryCount() ? host_.Entry(index) : std::string();
}

}  // namespace korvix::gif
