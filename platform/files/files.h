// Files layer: the few file operations the programs need, on POSIX descriptors.
// Paths are native UTF-8 bytes end to end; "/" separates folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Result of a file operation: error 0 means success, otherwise errno (or EIO for a stalled write)
// and the OS's reason as text.
struct Status {
    int error = 0;
    std::string reason;
    bool ok() const { return error == 0; }
    explicit operator bool() const { return ok(); }
    static Status Errno(int err);
};

enum class OpenMode {
    ReadOnly,          // an existing regular file; never blocks on a FIFO or device
    ReadWriteCreate,   // read and write, created when missing, content kept
    ReadWriteTruncate, // read and write, created when missing, emptied
};

// An open file. Owns its descriptor; with `exclusive`, it also holds an advisory lock so that
// our own programs never write one file from two places at once ("no sharing").
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    Status Open(const std::string& path, OpenMode mode, bool exclusive = true);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    int64_t Size() const;  // -1 on error
    Status SeekTo(int64_t offset);
    Status SeekToEnd();
    Status Truncate(int64_t size);
    // Writes every byte; retries EINTR; a write that makes no progress is an error, never a spin.
    Status WriteAll(const void* data, size_t size);
    Status WriteAll(std::string_view bytes) { return WriteAll(bytes.data(), bytes.size()); }
    // Reads up to `size` bytes; returns the count read, 0 at the end, -1 on error.
    int64_t Read(void* data, size_t size);
    // Reads from the current position to the end.
    Status ReadToEnd(std::vector<uint8_t>& out, int64_t maxBytes = INT64_MAX);
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

// Copies up to `count` bytes from `from`'s position to `to`'s position inside the kernel, moving both
// positions, so the bytes never pass through a buffer of ours. Returns the count copied (0 at the end
// of `from`), or -1 when the kernel copied nothing: files it cannot copy between, or an error, which
// the caller meets again when it copies the rest through a buffer.
int64_t CopyFileBytes(File& from, File& to, int64_t count);

// Gives `bytes` room for `size` bytes without touching it. Room of megabytes is asked to be backed
// by huge pages: the kernel then hands it out in one page fault per 2 MiB where 4 KiB pages take
// 512, and a fault costs far more than the bytes it brings (on a virtual machine most of all).
void ReserveBytes(std::vector<uint8_t>& bytes, size_t size);

// Whole-file helpers.
Status ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, int64_t maxBytes = INT64_MAX);
// Deletes the file (a missing one is fine) and writes it anew with exactly these bytes.
Status WriteNewFile(const std::string& path, std::string_view bytes);
// Writes a temporary file in the same folder and renames it over `path`, so a failed save loses nothing.
Status ReplaceFile(const std::string& path, std::string_view bytes);
Status DeletePath(const std::string& path);  // a missing file is success

bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);
bool PathExists(const std::string& path);
// Size of a regular file; -1 when it is missing, unreadable or not a regular file.
int64_t RegularFileSize(const std::string& path);

// The text of a path up to and including its last "/" (searched down to the first character, so
// "/x.bin" gives "/"); empty when there is none.
std::string FolderOfPath(std::string_view path);
// The part after the last "/" (the whole path when there is none).
std::string FileNamePart(std::string_view path);

struct FolderEntry {
    std::string name;
    bool isDirectory = false;
    bool isRegular = false;
};

// Lists a folder sorted the way NTFS returns names: compared after upper-casing (ASCII letters),
// ordinally, ties by bytes. "." and ".." are included only when asked for. An unreadable folder
// gives an empty list and `ok` false.
std::vector<FolderEntry> ListFolder(const std::string& folder, bool includeDots = false, bool* ok = nullptr);
// The NTFS-like name order used by ListFolder.
bool FolderNameLess(std::string_view a, std::string_view b);

}  // namespace platform
