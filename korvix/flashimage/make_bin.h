// "Make Bin": builds the image head from the command list and the bins of the bin folder, then
// writes the UserInfo bin, the image address list beside it and the flash image (the head followed
// by the Picture, Gif, Number, Font, Wav and Cursor bins). The window answers the save dialogs and
// shows the messages through the hooks; everything else runs on plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvix/flashimage/bin_list.h"
#include "korvix/flashimage/bin_placement.h"
#include "korvix/flashimage/image_head.h"

namespace korvix::flashimage {

// Result codes of MakeBin.
inline constexpr int kMakeBinOk = 0;
inline constexpr int kMakeBinCancelled = -1;     // a save dialog was cancelled: no message
inline constexpr int kMakeBinNoData = 1;         // empty bin list or too short command list
inline constexpr int kMakeBinModuleInfo = 2;     // "Module info error!"
inline constexpr int kMakeBinPlacement = 3;      // an address list could not be read, or a limit
inline constexpr int kMakeBinCompile = 4;        // the command records were refused
inline constexpr int kMakeBinBadName = 5;        // "Error file's name"
inline constexpr int kMakeBinCreateFailed = 6;   // "open Creat file error!\n" (UserInfo bin or list)
inline constexpr int kMakeBinImageFailed = 7;    // "Can't open " + the flash image or one of its bins

// Message texts of the run (with "Module info error!", "Error file's name" and
// "open Creat file error!\n" of the module info and command list file).
inline constexpr std::string_view kNoPictureDataMessage = "There aren't any picture data!";
inline constexpr std::string_view kNoInfoDataMessage = "There aren't any info data!";
inline constexpr std::string_view kCantOpenPrefix = "Can't open ";
inline constexpr std::string_view kMakeBinOkMessage = "OK";

// The fewest command list lines a run accepts.
inline constexpr size_t kMinCommandLines = 5;

// Proposed names of the two save dialogs and the filter the flash image dialog sets.
inline constexpr std::string_view kUserInfoProposedName = "UserInfo";
inline constexpr std::string_view kFlashImageProposedName = "Dorvane_Flash";
inline constexpr std::string_view kBinFilter = "*.bin";

// What a save dialog is asked with. An empty start folder means the current folder; without a
// filter the dialog keeps the filter it last had.
struct SaveDialogRequest {
    std::string proposedName;
    std::string startFolder;
    std::optional<std::string> filter;
};
// The dialog's answer: the file name it returned (possibly empty), or nullopt when cancelled.
using SaveDialogAnswer = std::function<std::optional<std::string>(const SaveDialogRequest&)>;
using MessageSink = std::function<void(const std::string&)>;
using SleepFunction = std::function<void(int milliseconds)>;

// Settings of one run, read from the window when "Make Bin" starts.
struct MakeBinSettings {
    size_t headSize = kHeadSizeNor;
    BinSet bins;
    std::vector<std::string> commandLines;  // the command list's entries, UTF-8
    BuildClock clock;                       // the local date and time for the build stamp
};

struct MakeBinHooks {
    SaveDialogAnswer askSaveName;
    MessageSink showMessage;  // every message in the order it arises, before the next dialog
    SleepFunction sleep;      // the short waits before the flash image and each bin are opened
};

// Builder state that lives between runs: the head buffer, the placement results and the folder of
// the last UserInfo bin written (start folder of both dialogs).
struct MakeBinState {
    ImageHead head;
    PlacementState placement;
    std::string imageFolder;
};

// The three output names for the dialog answers (rules on the file-name part of the path only).
// UserInfo bin: the answer with ".bin" appended when its name holds no ".bin". Image address list:
// the answer with ".txt" appended when its name holds no ".txt", and once more when it would equal
// the UserInfo bin's name. Flash image: the answer with ".bin" appended as for the UserInfo bin.
std::string UserInfoBinName(std::string_view answer);
std::string ImageAddressListName(std::string_view answer);
std::string FlashImageName(std::string_view answer);

// One bin of the flash image, in the order the image holds them.
struct ImageBin {
    std::string name;
    int64_t size = 0;  // as measured for the placement; 0 or -1 adds nothing
};
// The Picture, Gif, Number, Font, Wav and Cursor bins of the list, kind by kind and in list order
// within a kind, with their sizes. Gif and Number bins after the 16th of their kind are in it too:
// they get no records, but the placement counts their sizes.
std::vector<ImageBin> FlashImageBins(const BinSet& bins);

// Runs "Make Bin". Returns one of the codes above. A malformed number in an address entry or a
// command line throws platform::EConvertError before any file is written (messages that arose
// before it have been shown).
int MakeBin(const MakeBinSettings& settings, MakeBinState& state, const MakeBinHooks& hooks);

}  // namespace korvix::flashimage
