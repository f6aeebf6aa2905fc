// The picture converter behind the main window: the picture list, the preview, and the batch that
// converts one listed picture per timer tick into the picture bin and logs its address entry.
// The window supplies its controls, timer and message boxes through ConverterHost, and the BMP
// decoder (which lives in the window library) as a function, so all of this runs without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "korvix/picture/batch_host.h"
#include "korvix/picture/bitmap.h"
#include "korvix/picture/output_file.h"
#include "korvix/picture/picture_decode.h"
#include "korvix/picture/pixel_formats.h"

namespace korvix::picture {

inline constexpr const char* kMsgInputPicture = "Please input picture!";
inline constexpr const char* kMsgConvertOk = "Convert ok";
inline constexpr const char* kFailToConvert = "Fail to convert ";
inline constexpr const char* kProposedPictureName = "Picture-";

// The batch timer: the first tick 500 ms after a start, then 50 ms after each tick ended.
inline constexpr int kFirstTickMs = 500;
inline constexpr int kNextTickMs = 50;

// The converter controls of the main window, read once per picture.
struct PictureSettings {
    int formatItemIndex = 0;   // "R5G6B5", "R8G8B8", "Black_White"; -1 when none is chosen
    bool argbPng = false;      // "aRGB PNG": PNG pictures become A4R4G4B4 blocks
    int rotationIndex = 0;     // "0 Degree", "R 90 Degree", "L 90 Degree"
    std::string alphaThreshold = "150";
    ScanOptions scan;
};

// What the main window provides besides the common batch pieces.
class ConverterHost : public BatchHost {
public:
    virtual PictureSettings Settings() = 0;
    // Exchanges two entries; the selection stays where it was.
    virtual void ExchangeEntries(int first, int second) = 0;
    virtual std::string MemoText() = 0;
};

using BmpDecoder = std::function<DecodeResult(const std::string& path, Bitmap& out)>;

class PictureConverter {
public:
    // Idle: no batch. Waiting: the timer is armed for the next picture. Converting: inside a tick.
    enum class State { Idle, Waiting, Converting };

    PictureConverter(ConverterHost& host, BmpDecoder decodeBmp);

    // "Input Picture" after its dialog: an empty name does nothing; otherwise lists the folder,
    // selects the chosen picture (entry 0 when it is not listed) and shows it.
    void InputPicture(const std::string& chosenPath);
    // A click or keyboard move in the list: shows the selected entry.
    void ListClick();
    // "Single Convert": the preview on screen, named by the selected entry.
    void SingleConvert();
    // "All Convert": every listed picture in list order.
    void AllConvert();
    // One tick of the batch timer.
    void Tick();
    // "Picture UP" / "Picture Down": exchange the selected entry with its neighbour.
    void MoveUp();
    void MoveDown();

    // Ends a waiting batch (timer stopped); a block being converted is abandoned when its scan
    // returns, without being written. True when a block is being converted at this moment.
    bool StopBatch();

    // Makes the path the current picture and shows it, turned by the rotation choice. Kind 0 keeps
    // the preview. On failure the current picture still names the path; the text says why.
    DecodeResult ShowPicture(const std::string& path);

    State GetState() const { return state_; }
    bool BatchRunning() const { return state_ != State::Idle; }
    bool Converting() const { return state_ == State::Converting; }
    // Clicks that show another picture or change the list are ignored while a block is converted.
    bool ListLocked() const { return Converting(); }

    // The folder of the last listed picture (the window starts it at the current folder).
    const std::string& PictureFolder() const { return pictureFolder_; }
    void SetPictureFolder(std::string folder) { pictureFolder_ = std::move(folder); }
    const std::string& CurrentPath() const { return currentPath_; }
    int CurrentKind() const { return currentKind_; }
    const Bitmap& Preview() const { return preview_; }
    int PicturesDone() const { return done_; }
    int PicturesToConvert() const { return toConvert_; }
    uint64_t RunningOffset() const { return runningOffset_; }
    const OutputFile& Output() const { return output_; }

private:
    DecodeResult Show(const std::string& path);
    bool ChooseOutput();
    void StartTimer(int milliseconds);
    // Converts the preview (or, for A4R4G4B4, the current PNG) into one block.
    bool ConvertBlock(const PictureSettings& settings, std::vector<uint8_t>& block);
    bool ConvertAndAppend();
    void NextOrFinish();
    void Fail();
    std::string SelectedText();
    void Move(int step);
    void EndBatch();
    // Outside a batch no large spare storage is kept: a huge picture shown once holds only its
    // preview.
    void ReleaseSpares();

    ConverterHost& host_;
    BmpDecoder decodeBmp_;
    OutputFile output_;
    State state_ = State::Idle;
    bool abandon_ = false;

    // Storage kept from one picture of a batch to the next: the file's bytes, spare planes and the
    // block.
    DecodeBuffers buffers_;
    std::vector<uint8_t> block_;

    std::string pictureFolder_;
    std::string currentPath_;
    int currentKind_ = 0;
    Bitmap preview_;
    int previewRotation_ = 0;  // the turn the preview was shown with

    int done_ = 0;
    int toConvert_ = 1;
    uint64_t runningOffset_ = 0;
};

}  // namespace korvix::picture
