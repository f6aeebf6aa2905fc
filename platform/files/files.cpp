/*
 * Implements the files layer on raw POSIX descriptors. File owns one descriptor: Open goes through
 * helpers that accept only regular files, then may take a non-blocking flock and truncate, and
 * Close gives up both the descriptor and the lock. Moves hand the descriptor over and leave the
 * source at -1. Reads and writes retry EINTR, and ReadToEnd grows its buffer only for bytes really
 * read. ReplaceFile writes and fsyncs a temporary beside the target, then renames it over. The
 * path helpers split on the last "/", and ListFolder sorts with FolderNameLess.
 */
#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace platform {

// An errno of 0 becomes EIO, so a failure is never reported as success: Errno(0) gives error EIO
// with strerror(EIO) as its reason.
Status Status::Errno(int err) {
    Status s;
    s.error = err == 0 ? EIO : err;
    s.reason = std::strerror(s.error);
    return s;
}

namespace {

// Writes that accept no byte this many times in a row count as stalled (a full disk, a dead device).
constexpr int kMaxStalledWrites = 3;

Status OpenReadOnlyRegular(const std::string& path, int& fd) {
    // O_NONBLOCK so that a FIFO named like a picture never blocks the open; then only regular files
    // are accepted.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return Status::Errno(errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // When fstat itself fails, `st` stays zeroed, so S_ISDIR is false and the error is EINVAL;
        // only a directory gives EISDIR.
        int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        fd = -1;
        return Status::Errno(err);
    }
    // Blocking mode is restored so later reads wait for data normally; if F_GETFL fails, the
    // descriptor stays non-blocking.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return {};
}

// This is the same regular-file check as for reading, but any non-regular file gives EINVAL. A new
// file gets mode 0666, reduced by the umask.
Status OpenForWriting(const std::string& path, int& fd) {
    // O_NONBLOCK so that a FIFO named like an output never blocks; only regular files are kept.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        return Status::Errno(errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return Status::Errno(EINVAL);
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) {
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return {};
}

// Builds a hidden name in the target's own folder, so the later rename stays on one filesystem:
// "/a/b.txt" gives "/a/.b.txt.tmp" plus eight hex digits. The per-thread generator is seeded once
// from random_device, and only its low 32 bits are used.
std::string TempNameBeside(const std::string& path) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp%08llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFu));
    return FolderOfPath(path) + "." + FileNamePart(path) + suffix;
}

}  // namespace

File::~File() { Close(); }

// The moved-from File is left at -1, so its destructor closes nothing.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
    // Without this check, a self-move would close the very descriptor it then keeps.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Status File::Open(const std::string& path, OpenMode mode, bool exclusive) {
    // Any descriptor already held is closed first, so a failed Open leaves the File closed.
    Close();
    if (path.empty()) {
        return Status::Errno(ENOENT);
    }
    int fd = -1;
    Status s = mode == OpenMode::ReadOnly ? OpenReadOnlyRegular(path, fd) : OpenForWriting(path, fd);
    if (!s) {
        return s;
    }
    // The lock never waits: a file already locked through another open fails at once with flock's
    // errno.
    if (exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return Status::Errno(err);
    }
    // Truncation comes after the lock, so with `exclusive` a file locked elsewhere is never
    // emptied.
    if (mode == OpenMode::ReadWriteTruncate && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        return Status::Errno(err);
    }
    // fd_ is set only on full success; every failure path above closes the local descriptor
    // itself.
    fd_ = fd;
    return {};
}

void File::Close() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing also releases the advisory lock
        fd_ = -1;
    }
}

int64_t File::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

Status File::SeekTo(int64_t offset) {
    if (::lseek(fd_, offset, SEEK_SET) < 0) {
        return Status::Errno(errno);
    }
    return {};
}

Status File::SeekToEnd() {
    if (::lseek(fd_, 0, SEEK_END) < 0) {
        return Status::Errno(errno);
    }
    return {};
}

Status File::Truncate(int64_t size) {
    if (::ftruncate(fd_, size) != 0) {
        return Status::Errno(errno);
    }
    return {};
}

Status File::WriteAll(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    int stalled = 0;
    // The loop advances past partial writes. EINTR retries without counting as a stall. Only
    // writes that return 0 count toward kMaxStalledWrites, and any progress resets the count, so
    // three zero-byte writes in a row give EIO.
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Status::Errno(errno);
        }
        if (n == 0) {
            if (++stalled >= kMaxStalledWrites) {
                return Status::Errno(EIO);
            }
            continue;
        }
        stalled = 0;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

int64_t File::Read(void* data, size_t size) {
    for (;;) {
        // Only EINTR is retried; any other failure returns -1 and leaves errno for the caller, as
        // ReadToEnd relies on.
        ssize_t n = ::read(fd_, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n;
    }
}

Status File::ReadToEnd(std::vector<uint8_t>& out, int64_t maxBytes) {
    // The bytes are read straight into `out`: sized once from the file's size, with its old storage
    // reused. At that size a small probe tells the end of the file from a file that grew while it
    // was read, so `out` grows (and is cleared) only for bytes that are really there.
    const int64_t size = Size();
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    // The expected bytes run from the position to the end: size 10000 at position 4000 expects
    // 6000. A failed Size or lseek, or a position at or past the end, gives 0, and then the probe
    // alone finds the bytes.
    const int64_t expected = size > 0 && position >= 0 && position < size ? size - position : 0;
    // maxBytes is checked before resizing, so an oversized file is refused without allocating its
    // size.
    if (expected > maxBytes) {
        out.clear();
        return Status::Errno(EFBIG);
    }
    out.resize(static_cast<size_t>(expected));
    size_t used = 0;
    for (;;) {
        uint8_t probe[4096];
        // Once `out` is filled to its size, reads go into the stack probe instead, so a file that
        // ends as expected costs one 4096-byte read returning 0.
        const bool full = used == out.size();
        const int64_t n = full ? Read(probe, sizeof probe) : Read(out.data() + used, out.size() - used);
        if (n < 0) {
            const int err = errno;
            out.clear();
            return Status::Errno(err);
        }
        if (n == 0) {
            // Shrinks to the bytes actually read, dropping unused growth room.
            out.resize(used);
            return {};
        }
        if (full) {
            if (static_cast<int64_t>(used) + n > maxBytes) {
                out.clear();
                return Status::Errno(EFBIG);
            }
            // Makes room for the probe's bytes, plus 64 KiB, plus half of what is held, capped at
            // maxBytes. For example, 6000 used and a 4096-byte probe give 6000+4096+65536+3000 =
            // 78632.
            const int64_t grown =
                std::min<int64_t>(maxBytes, static_cast<int64_t>(used) + n + 65536 + used / 2);
            out.resize(static_cast<size_t>(grown));
            std::memcpy(out.data() + used, probe, static_cast<size_t>(n));
        }
        used += static_cast<size_t>(n);
    }
}

int64_t CopyFileBytes(File& from, File& to, int64_t count) {
    // One call copies at most this much, as the kernel does for a larger request.
    constexpr int64_t kMaxPerCall = int64_t{1} << 30;
    for (;;) {
        // Null offsets make the kernel use and advance both descriptors' own positions; each call
        // is clipped to 1 GiB, so larger spans need repeated calls.
        const ssize_t n = ::copy_file_range(from.Descriptor(), nullptr, to.Descriptor(), nullptr,
                                            static_cast<size_t>(std::min(count, kMaxPerCall)), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n;
    }
}

void ReserveBytes(std::vector<uint8_t>& bytes, size_t size) {
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const bool fresh = bytes.capacity() < size;
    bytes.reserve(size);
    // Advice is given only when reserve had to allocate new storage and the size is at least 4 MiB
    // (two huge pages).
    if (!fresh || size < 2 * kHugePage) {
        return;
    }
    // Only the whole huge pages inside the storage; the advice changes no byte, so a kernel
    // without huge pages costs nothing but the faults it always took.
    const auto begin = (reinterpret_cast<uintptr_t>(bytes.data()) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(bytes.data()) + bytes.capacity()) & ~(kHugePage - 1);
    if (end > begin) {
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

Status ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, int64_t maxBytes) {
    File f;
    Status s = f.Open(path, OpenMode::ReadOnly, false);
    if (!s) {
        // A failed open leaves `out` empty, just as ReadToEnd does on its own failures.
        out.clear();
        return s;
    }
    return f.ReadToEnd(out, maxBytes);
}

Status WriteNewFile(const std::string& path, std::string_view bytes) {
    // Deleting first creates a new file rather than rewriting the old one, so another hard link to
    // the old file keeps its old bytes.
    Status s = DeletePath(path);
    if (!s) {
        return s;
    }
    File f;
    s = f.Open(path, OpenMode::ReadWriteTruncate);
    if (!s) {
        return s;
    }
    return f.WriteAll(bytes);
}

Status ReplaceFile(const std::string& path, std::string_view bytes) {
    // A path ending in "/" has an empty name part and is refused.
    if (path.empty() || FileNamePart(path).empty()) {
        return Status::Errno(ENOENT);
    }
    std::string temp = TempNameBeside(path);
    {
        File f;
        Status s = f.Open(temp, OpenMode::ReadWriteTruncate);
        if (!s) {
            return s;
        }
        s = f.WriteAll(bytes);
        // The bytes are flushed before the rename, so the name is never made to point at data that
        // is still only in the cache.
        if (s && ::fsync(f.Descriptor()) != 0) {
            s = Status::Errno(errno);
        }
        if (!s) {
            f.Close();
            ::unlink(temp.c_str());
            return s;
        }
    }
    // rename replaces `path` in one step, so readers see either the old content or the new. On
    // failure the temporary is removed and `path` is left as it was.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        Status s = Status::Errno(errno);
        ::unlink(temp.c_str());
        return s;
    }
    return {};
}

Status DeletePath(const std::string& path) {
    // A missing file counts as deleted, so WriteNewFile can call this whether or not the file
    // exists.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Status::Errno(errno);
    }
    return {};
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing;
    // IsRegularFile and IsDirectory do follow links.
    return ::lstat(path.c_str(), &st) == 0;
}

int64_t RegularFileSize(const std::string& path) {
    struct stat st {};
    // access also demands read permission for the real user, so a file that exists but cannot be
    // read gives -1.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

std::string FolderOfPath(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // "a/b/c.txt" gives "a/b/", and "c.txt" gives "".
    return std::string(path.substr(0, slash + 1));
}

std::string FileNamePart(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool FolderNameLess(std::string_view a, std::string_view b) {
    // Upper-casing puts letters before "_" (0x5F), so "abc" sorts before "a_c" because "B" (0x42)
    // < "_". A proper prefix sorts first, and names equal apart from case fall back to byte order,
    // so "B" comes before "b".
    auto upper = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = upper(static_cast<unsigned char>(a[i]));
        unsigned char cb = upper(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca < cb;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

std::vector<FolderEntry> ListFolder(const std::string& folder, bool includeDots, bool* ok) {
    std::vector<FolderEntry> entries;
    // An empty folder means the working folder.
    std::string dirPath = folder.empty() ? std::string(".") : folder;
    DIR* dir = ::opendir(dirPath.c_str());
    if (ok) {
        *ok = dir != nullptr;
    }
    if (!dir) {
        return entries;
    }
    std::string base = dirPath;
    if (base.back() != '/') {
        base += '/';
    }
    while (dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (!includeDots && (name == "." || name == "..")) {
            continue;
        }
        FolderEntry e;
        e.name = name;
        struct stat st {};
        // stat follows links, so a link to a folder is listed as a directory; an entry whose stat
        // fails keeps both flags false.
        if (::stat((base + name).c_str(), &st) == 0) {
            e.isDirectory = S_ISDIR(st.st_mode);
            e.isRegular = S_ISREG(st.st_mode);
        }
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    // NTFS returns "." and ".." before every other name.
    auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
    std::sort(entries.begin(), entries.end(), [&](const FolderEntry& x, const FolderEntry& y) {
        int rx = rank(x.name);
        int ry = rank(y.name);
        return rx != ry ? rx < ry : FolderNameLess(x.name, y.name);
    });
    return entries;
}

}  // namespace platform
