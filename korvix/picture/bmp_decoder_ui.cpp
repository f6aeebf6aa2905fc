// BMP decoding: bit-field files in our own code, every other layout through Qt's image reader,
// from memory, with the format forced to BMP.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "korvix/picture/bmp_bitfields.h"
#include "korvix/picture/bmp_header.h"
#include "korvix/picture/bmp_reader.h"
#include "korvix/picture/picture_decode.h"

namespace korvix::picture {

namespace {

// Qt's own allocation limit (128 MB by default) would refuse big pictures that our pixel cap
// accepts; set it above the cap so the cap, checked first, is the rule.
constexpr int kReaderLimitMb = int(kMaxPicturePixels * 4 / (1024 * 1024)) + 16;

// Qt's BMP reader stops at the end of the data and still reports success, leaving the rows it
// did not read uninitialised, and reads from the wrong place when the data offset lies past the
// end. This buffer (unbuffered, so every read asks for exactly what the reader wants) notes both,
// so a truncated or cut file is refused instead of becoming a wrong picture.
class CheckedBuffer : public QBuffer {
public:
    using QBuffer::QBuffer;
    bool Ended() const { return ended_; }
    bool seek(qint64 position) override {
        const bool ok = position >= 0 && position <= size() && QBuffer::seek(position);
        ended_ = ended_ || !ok;
        return ok;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = QBuffer::readData(data, maxSize);
        ended_ = ended_ || n < maxSize;
        return n;
    }

private:
    bool ended_ = false;
};

// A top-down file (rows stored first to last) has a negative height in its header, which the
// reader reports as it stands; the picture is as tall either way.
int PictureHeight(int stored) {
    return stored == std::numeric_limits<int>::min() ? 0 : std::abs(stored);
}

// Reads into a fresh zero-filled picture of `format`; `replaced` tells whether the reader made a
// picture of its own instead. The reader allocates one only when the given one differs in size or
// format, and makes it before the given one is freed, so its storage is elsewhere.
DecodeResult ReadInto(QImageReader& reader, QSize size, QImage::Format format, QImage& image, bool& replaced) {
    image = QImage(size, format);
    if (image.isNull()) {
        return DecodeResult::Fail("not enough memory for the picture");
    }
    std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
    const uchar* const zeroed = image.constBits();
    if (!reader.read(&image) || image.isNull()) {
        return DecodeResult::Fail(reader.errorString().toStdString());
    }
    replaced = image.constBits() != zeroed || image.format() != format || image.size() != size;
    return {};
}

}  // namespace

DecodeResult ReadZeroFilled(QImageReader& reader, QSize size, QImage& image) {
    bool replaced = false;
    if (DecodeResult r = ReadInto(reader, size, reader.imageFormat(), image, replaced); !r || !replaced) {
        return r;
    }
    const QImage::Format made = image.format();
    image = QImage();
    QIODevice* device = reader.device();
    if (!device->seek(0)) {
        return DecodeResult::Fail("BMP data ends early");
    }
    QImageReader again(device, reader.format());
    again.setDecideFormatFromContent(false);
    if (DecodeResult r = ReadInto(again, size, made, image, replaced); !r) {
        return r;
    }
    if (replaced) {
        image = QImage();
        return DecodeResult::Fail("the BMP reader does not decode into a zero-filled picture");
    }
    return {};
}

DecodeResult DecodeBmpFile(const std::string& path, Bitmap& out) {
    std::vector<uint8_t> bytes;
    DecodeResult r = ReadPictureFile(path, bytes);
    if (!r) {
        return r;
    }
    // Headers the reader refuses are refused here, before the zero-filled picture is allocated
    // (a colour table of more than 256 entries would otherwise cost the whole picture first).
    const std::optional<BmpHeader> header = ReadBmpHeader(bytes);
    if (!header) {
        return DecodeResult::Fail("not a readable BMP file");
    }
    // Qt's reader widens a field of fewer than 8 bits by a shift and loses one of more.
    if (header->bitFields) {
        return DecodeBitFieldBmp(bytes, *header, out);
    }
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    CheckedBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader::setAllocationLimit(kReaderLimitMb);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    const QSize stored = reader.size();
    const QSize size(stored.width(), PictureHeight(stored.height()));
    if (!size.isValid() || size.isEmpty()) {
        return DecodeResult::Fail("not a readable BMP file");
    }
    if (int64_t(size.width()) * int64_t(size.height()) > kMaxPicturePixels) {
        return DecodeResult::Fail("picture has too many pixels");
    }
    // The reader allocates the whole picture before it reads the data, which may be far too
    // short for it; such a file is refused first.
    if (std::string refused = CheckBmpData(bytes); !refused.empty()) {
        return DecodeResult::Fail(std::move(refused));
    }
    QImage image;
    if (r = ReadZeroFilled(reader, size, image); !r) {
        return r;
    }
    if (buffer.Ended()) {
        return DecodeResult::Fail("BMP data ends early");
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    Bitmap decoded(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        Colour* row = decoded.Row(y);
        for (int x = 0; x < image.width(); ++x) {
            row[x] = MakeColour(uint8_t(qRed(line[x])), uint8_t(qGreen(line[x])), uint8_t(qBlue(line[x])));
        }
    }
    out = std::move(decoded);
    return {};
}

}  // namespace korvix::picture
