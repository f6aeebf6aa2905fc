// The GIF converter behind the GIF window: the GIF list of one folder, the preview of a GIF's first
// frame, and the run that converts every frame of one GIF per timer tick into the GIF frame bin and
// logs its address entries. The window supplies its controls, timer and boxes through GifHost.
#pragma once

#include "korvix/gif/gif_decoder.h"
#include "korvix/picture/batch_host.h"
#include "korvix/picture/bitmap.h"
#include "korvix/picture/output_file.h"
#include "korvix/picture/pixel_formats.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::gif {

inline constexpr const char* kMsgInputGif = "Please input gif files!";
inline constexpr const char* kProposedGifName = "Gif-";

// The converter controls of the GIF window, read once at the start of each GIF.
struct GifSettings {
    int formatItemIndex = 0;  // "R5G6B5", "R8G8B8"; -1 when none is chosen
    int rotationIndex = 0;    // "0 Degree", "R 90 Degree", "L 90 Degree"
    picture::ScanOptions scan;
};

// Item 1 ("R8G8B8") gives R8G8B8; any other state (item 0, or none chosen) R5G6B5.
picture::PixelFormat GifFormatChoice(int formatItemIndex);

class GifHost : public picture::BatchHost {
public:
    virtual GifSettings Settings() = 0;
};

// The file name after the path's last "/": the whole name, so a long name still finds its entry.
std::string FileNameOfPath(std::string_view path);

// The address entry of frame i of a GIF: "{W, H, 0xOFFSET, 0xSIZE},//" name "-Frames" i, ended by
// a line feed of its own, so that in the address list it is followed by LF, CR, LF.
std::string FrameEntry(int width, int height, uint64_t offset, uint64_t size, std::string_view gifName,
                       int frameIndex);
// The address list's bytes: every memo line followed by CR LF, in the ANSI code page.
std::string GifAddressListBytes(const std::vector<std::string>& memoLines);

class GifConverter {
public:
    // Idle: no run. Waiting: the timer is armed for the next GIF. Converting: inside a tick.
    enum class State { Idle, Waiting, Converting };

    explicit GifConverter(GifHost& host);

    // "Input Picture" after its dialog: an empty name does nothing; otherwise lists the folder,
    // selects the chosen GIF (entry 0 when it is not listed) and previews the selected entry.
    void InputGif(const std::string& chosenPath);
    // A click or keyboard move in the list: previews the selected entry.
    void ListClick();
    // "Single Convert": every frame of the selected GIF.
    void SingleConvert();
    // "All Convert": every frame of every listed GIF, in list order.
    void AllConvert();
    // One tick of the run timer: one GIF.
    void Tick();

    // Draws frame 0 of the GIF onto the frame canvas and shows the canvas turned by the rotation
    // choice. Refused while a run is under way (the run owns the canvas).
    DecodeResult ShowGifPreview(const std::string& path);

    State GetState() const { return state_; }
    // From a start until the run ends, starts, "Input Picture" and list clicks are refused.
    bool Running() const { return state_ != State::Idle; }

    const std::string& GifFolder() const { return gifFolder_; }
    const picture::Bitmap& Canvas() const { return canvas_; }
    // The memo as the address list will hold it (frame entries with their own line feed).
    const std::vector<std::string>& MemoLines() const { return memo_; }
    uint64_t RunningOffset() const { return runningOffset_; }
    const picture::OutputFile& Output() const { return output_; }

private:
    DecodeResult Preview(const std::string& path);
    bool StartRun();
    void StartTimer(int milliseconds);
    bool ConvertGif();
    bool ConvertFrame(const GifSettings& settings, const std::string& name, int frameIndex);
    void Finish();
    void Fail(const std::string& name);
    void AddLine(const std::string& line);
    std::string EntryAt(int index);

    GifHost& host_;
    picture::OutputFile output_;
    State state_ = State::Idle;

    std::string gifFolder_;
    picture::Bitmap canvas_;   // the frame canvas, for the life of the window
    picture::Bitmap rotated_;  // the turned frame, reused for every frame
    GifReader reader_;
    GifFrame frame_;
    std::vector<uint8_t> block_;
    std::vector<std::string> memo_;

    int nextGif_ = 0;
    int endGif_ = 0;
    uint64_t runningOffset_ = 0;
};

}  // namespace korvix::gif
