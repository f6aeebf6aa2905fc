/*
 * Opens a serial device for raw 8N1 byte exchange and does blocking I/O on it. Open takes the
 * device exclusively and runs Configure, which sets raw mode, the baud rate by named speed or by
 * free rate, and DTR off. It then sets TIOCEXCL and only after that clears O_NONBLOCK; any failure
 * closes the descriptor and names the step that failed. Read waits with poll and then reads what
 * is there, WriteAll loops until every byte is out, and Close releases exclusivity before closing.
 */
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/serial/custom_baud.h"

namespace platform {

namespace {

struct NamedSpeed {
    int baud;
    speed_t speed;
};

// Baud rates that have a termios speed constant; any other rate goes through the free setting.
constexpr NamedSpeed kNamedSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

bool NamedSpeedOf(int baud, speed_t& speed) {
    for (const auto& named : kNamedSpeeds) {
        if (named.baud == baud) {
            speed = named.speed;
            return true;
        }
    }
    return false;
}

// Raw 8N1: no byte of a frame may be changed or swallowed (0x0A, 0x0D, 0x11, 0x13 included).
void MakeRaw(termios& tio) {
    cfmakeraw(&tio);
    // These repeat and extend what cfmakeraw sets: with XON/XOFF flow control and CR/NL
    // translation off, 0x11, 0x13, 0x0D and 0x0A pass unchanged.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | ICRNL | INLCR | IGNCR | IGNBRK | BRKINT | PARMRK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // No parity, one stop bit and no hardware flow control; without HUPCL, closing the port does
    // not drop the modem lines.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    // CLOCAL ignores carrier detect, and CREAD enables the receiver.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // A read returns what is waiting, or waits up to 1 s for the first byte.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 10;
}

SerialOpenResult Failed(SerialOpenStep step, int err) { return {step, Status::Errno(err)}; }

SerialOpenResult Configure(int fd, int baud) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return Failed(SerialOpenStep::GetState, errno);
    }
    MakeRaw(tio);
    // A rate without a constant keeps B38400 here, and the free setting below then sets both
    // speeds to the requested rate.
    speed_t speed = B38400;
    const bool named = NamedSpeedOf(baud, speed);
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 || tcsetattr(fd, TCSANOW, &tio) != 0) {
        return Failed(SerialOpenStep::SetState, errno);
    }
    if (!named) {
        // A zero or negative rate fails with EINVAL; a rate such as 250000 has no constant and
        // goes through SetCustomBaudRate.
        int err = baud > 0 ? detail::SetCustomBaudRate(fd, baud) : EINVAL;
        if (err != 0) {
            return Failed(SerialOpenStep::SetState, err);
        }
    }
    // DTR off. Pseudo-terminals have no modem lines and refuse the call; that is fine.
    int dtr = TIOCM_DTR;
    (void)ioctl(fd, TIOCMBIC, &dtr);
    return {};
}

}  // namespace

bool IsStandardBaudRate(int baud) {
    speed_t speed;
    return NamedSpeedOf(baud, speed);
}

int ReadBaudRate(int fd) { return detail::ReadBaudRate(fd); }

SerialPort::~SerialPort() { Close(); }

SerialOpenResult SerialPort::Open(const std::string& path, int baud) {
    Close();
    // O_NONBLOCK keeps open from waiting for carrier and is cleared once setup is done; O_NOCTTY
    // keeps the port from becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Failed(SerialOpenStep::Open, errno);
    }
    // Exclusive: the advisory lock refuses a second open (even by root, which TIOCEXCL lets
    // through); TIOCEXCL refuses programs that do not take the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A port locked elsewhere reports EBUSY, so the caller sees "in use" rather than "would
        // block".
        int err = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return Failed(SerialOpenStep::Open, err);
    }
    SerialOpenResult result = Configure(fd, baud);
    // TIOCEXCL is set only after configuring succeeded, and its failure is reported as the
    // GetState step.
    if (result.ok() && ioctl(fd, TIOCEXCL) != 0) {
        result = Failed(SerialOpenStep::GetState, errno);
    }
    // With O_NONBLOCK cleared, reads follow VMIN and VTIME instead of returning at once.
    int flags = result.ok() ? fcntl(fd, F_GETFL) : -1;
    if (result.ok() && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        result = Failed(SerialOpenStep::SetState, errno);
    }
    if (!result.ok()) {
        ::close(fd);
        return result;
    }
    fd_ = fd;
    return result;
}

void SerialPort::Close() {
    if (fd_ >= 0) {
        // TIOCEXCL is cleared before close, so programs that do not take the lock may open the
        // port again.
        ioctl(fd_, TIOCNXCL);
        ::close(fd_);  // also drops the lock
        fd_ = -1;
    }
}

Status SerialPort::WriteAll(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Status::Errno(errno);
        }
        // A write that moves 0 bytes would loop forever, so it ends with EIO.
        if (n == 0) {
            return Status::Errno(EIO);
        }
        done += static_cast<size_t>(n);
    }
    return {};
}

long SerialPort::Read(std::span<uint8_t> out, int timeoutMs) {
    if (fd_ < 0) {
        return -1;
    }
    pollfd pfd{fd_, POLLIN, 0};
    int ready;
    // poll bounds the wait; after EINTR it restarts with the full timeout.
    do {
        ready = ::poll(&pfd, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return -1;
    }
    if (ready == 0) {
        // 0 means the timeout passed with nothing to read, which is distinct from -1 for failure.
        return 0;
    }
    if ((pfd.revents & POLLIN) == 0) {
        return -1;  // hang-up or error without data: the device is gone
    }
    ssize_t n;
    do {
        // After POLLIN, read returns the bytes waiting, up to out.size().
        n = ::read(fd_, out.data(), out.size());
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<long>(n);
}

long SerialPort::QueueCount() const {
    int count = 0;
    // FIONREAD gives the count of bytes received and not yet read.
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &count) != 0) {
        return -1;
    }
    return count;
}

bool SerialPort::Purge(bool input, bool output) {
    if (fd_ < 0) {
        return false;
    }
    if (input && output) {
        return tcflush(fd_, TCIOFLUSH) == 0;
    }
    if (input) {
        return tcflush(fd_, TCIFLUSH) == 0;
    }
    // With neither flag set, nothing is flushed and the call reports success.
    return !output || tcflush(fd_, TCOFLUSH) == 0;
}

}  // namespace platform
