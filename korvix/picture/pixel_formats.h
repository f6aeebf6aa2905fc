// Pixel formats of the display module and the scans that turn a bitmap into one pixel block.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "korvix/picture/bitmap.h"
#include "korvix/picture/picture_decode.h"

namespace korvix::picture {

enum class ChannelOrder { RGB, BGR };

// The settings of one conversion, read once when the picture's conversion starts.
struct ScanOptions {
    ChannelOrder channelOrder = ChannelOrder::RGB;  // BGR swaps red and blue (R5G6B5, R8G8B8 only)
    bool reverseX = false;    // columns of every row right to left
    bool reverseY = false;    // rows bottom to top
    bool rowPadding = false;  // every row filled with 0xFF to 4 pixels (32 pixels for one-bit rows)
};

// Channel order from the "RGB" radio group: item 1 is BGR, any other index RGB.
constexpr ChannelOrder ChannelOrderFromIndex(int itemIndex) {
    return itemIndex == 1 ? ChannelOrder::BGR : ChannelOrder::RGB;
}

enum class PixelFormat { R5G6B5, R8G8B8, BlackWhite, A4R4G4B4 };

// Progress of a scan: a bar position 0..100, reported once per row (never per pixel). Holds a
// plain function pointer and its context, like a function reference: build it in the call's
// argument list (or from a callable that outlives it) and do not keep it beyond the call.
class ProgressSink {
public:
    using Function = void (*)(void* context, int position);

    ProgressSink() = default;
    ProgressSink(Function function, void* context) : function_(function), context_(context) {}
    template <class F>
        requires(!std::same_as<std::remove_cvref_t<F>, ProgressSink> && std::invocable<F&, int>)
    ProgressSink(F&& callable)  // NOLINT: implicit on purpose, like a function reference
        : function_([](void* c, int p) { (*static_cast<std::remove_reference_t<F>*>(c))(p); }),
          context_(const_cast<void*>(static_cast<const void*>(&callable))) {}

    void operator()(int position) const {
        if (function_ != nullptr) {
            function_(context_, position);
        }
    }

private:
    Function function_ = nullptr;
    void* context_ = nullptr;
};

// Byte count of a pixel block of w x h pixels (0 for an empty picture). With rowPadding, 16- and
// 24-bit rows hold a multiple of 4 pixels and one-bit rows a multiple of 4 bytes.
int64_t BlockSize(PixelFormat format, int width, int height, bool rowPadding);

// The format of one picture: A4R4G4B4 for a PNG (picture kind 1) when "aRGB PNG" is checked,
// otherwise by the format combo's item index: 0 R5G6B5, 1 R8G8B8, anything else Black_White.
PixelFormat FormatChoice(int pictureKind, bool argbPngChecked, int formatItemIndex);

// The scanning converters. `block` must hold exactly BlockSize(format, width, height, rowPadding)
// bytes; they fill all of it and return true, or return false and write nothing when it does not.
// Progress: 0 first, then (k+1)*rowBytes*98/blockSize after each row k; nothing for an empty block.
bool ConvertR5G6B5(const Bitmap& source, const ScanOptions& options, std::span<uint8_t> block,
                   ProgressSink progress = {});
bool ConvertR8G8B8(const Bitmap& source, const ScanOptions& options, std::span<uint8_t> block,
                   ProgressSink progress = {});
bool ConvertBlackWhite(const Bitmap& source, const ScanOptions& options, std::span<uint8_t> block,
                       ProgressSink progress = {});

// Dispatch on the format for the three bitmap formats (A4R4G4B4 reads the PNG: see picture_decode.h).
bool ConvertBitmap(PixelFormat format, const Bitmap& source, const ScanOptions& options,
                   std::span<uint8_t> block, ProgressSink progress = {});

enum class Argb4444Status {
    Converted,  // block filled from the PNG's colours and alpha
    NoAlpha,    // PNG without alpha channel: block filled with its colours, alpha 0xF; message set
    Failed,     // file unreadable or block of the wrong size: block not written; message says why
};

struct Argb4444Result {
    Argb4444Status status = Argb4444Status::Converted;
    std::string message;  // "The png don't have Alpha" for NoAlpha, the reason for Failed
};

inline constexpr const char* kMsgPngWithoutAlpha = "The png don't have Alpha";

// A4R4G4B4 from the PNG itself (alpha, red, green, blue from the top nibble down, low byte first;
// channelOrder has no effect). The PNG is first turned by `rotationIndex` like the preview
// (RotateBitmap's rule, colour and alpha alike), then scanned with reverseX/reverseY, so `block`
// must hold BlockSize(A4R4G4B4, rotated width, rotated height, rowPadding) bytes.
Argb4444Result ConvertArgb4444(const DecodedPng& png, int rotationIndex, const ScanOptions& options,
                               std::span<uint8_t> block, ProgressSink progress = {});
// Decodes the current picture's PNG file first. The threshold text is read as LoadPngPicture
// reads it (throws platform::EConvertError when it is not a number); its value is not used.
Argb4444Result ConvertArgb4444(const std::string& pngPath, std::string_view thresholdText, int rotationIndex,
                               const ScanOptions& options, std::span<uint8_t> block,
                               ProgressSink progress = {});
// The same, decoding into the batch's buffers.
Argb4444Result ConvertArgb4444(const std::string& pngPath, std::string_view thresholdText, int rotationIndex,
                               const ScanOptions& options, std::span<uint8_t> block, DecodeBuffers& buffers,
                               ProgressSink progress = {});

}  // namespace korvix::picture
