#include "core/platform.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <linux/sock_diag.h>
#endif

#if defined(__SANITIZE_THREAD__)
#define QUENZAL_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUENZAL_UNDER_TSAN 1
#endif
#endif
#ifdef QUENZAL_UNDER_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace quenzal {

bool forceReceiveBuffer(qintptr descriptor, int bytes)
{
#if defined(Q_OS_LINUX) && defined(SO_RCVBUFFORCE)
    if (descriptor < 0 || descriptor > INT_MAX || bytes <= 0)
        return false;
    return ::setsockopt(int(descriptor), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0;
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(bytes);
    return false;
#endif
}

qint64 receiveDrops(qintptr descriptor)
{
#if defined(Q_OS_LINUX) && defined(SO_MEMINFO)
    // The socket's drop counter: datagrams the kernel threw away because the
    // receive buffer was full (the count that SO_RXQ_OVFL attaches to each
    // read), without changing how the sockets are read.
    if (descriptor < 0 || descriptor > INT_MAX)
        return -1;
    quint32 info[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof info;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_MEMINFO, info, &size) != 0
        || size < socklen_t((SK_MEMINFO_DROPS + 1) * sizeof(quint32)))
        return -1;
    return qint64(info[SK_MEMINFO_DROPS]);
#else
    Q_UNUSED(descriptor);
    return -1;
#endif
}

WaitingBytes waitingBytes(qintptr descriptor)
{
    WaitingBytes w;
#if defined(Q_OS_LINUX) && defined(SO_MEMINFO)
    // FIONREAD tells only the first datagram's size here; the memory the
    // socket's receive queue holds counts them all, each with its buffer
    // (its sk_buff and shared info, more than 256 bytes on every
    // architecture).
    if (descriptor < 0 || descriptor > INT_MAX)
        return w;
    quint32 info[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof info;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_MEMINFO, info, &size) != 0
        || size < socklen_t((SK_MEMINFO_RMEM_ALLOC + 1) * sizeof(quint32)))
        return w;
    w.bytes = qint64(info[SK_MEMINFO_RMEM_ALLOC]);
    w.perDatagram = 256;
#elif defined(Q_OS_WIN)
    // On a datagram socket FIONREAD gives the bytes of all waiting datagrams.
    u_long bytes = 0;
    if (descriptor >= 0 && ioctlsocket(SOCKET(descriptor), FIONREAD, &bytes) == 0)
        w.bytes = qint64(bytes);
#elif defined(FIONREAD)
    // The BSDs and macOS: the bytes in the receive buffer, all datagrams.
    int bytes = 0;
    if (descriptor >= 0 && descriptor <= INT_MAX && ::ioctl(int(descriptor), FIONREAD, &bytes) == 0)
        w.bytes = bytes;
#else
    Q_UNUSED(descriptor);
#endif
    return w;
}

int lastSocketError()
{
#if defined(Q_OS_WIN)
    return WSAGetLastError();
#else
    return errno;
#endif
}

QString socketErrorText(int code)
{
    if (code == 0)
        return QString();
    // strerror_r on POSIX, FormatMessage on Windows (where socket error codes
    // are system error codes), both safe on any thread.
    return qt_error_string(code);
}

void announceHandOver(const void *p)
{
#ifdef QUENZAL_UNDER_TSAN
    __tsan_release(const_cast<void *>(p));
#else
    Q_UNUSED(p);
#endif
}

void acceptHandOver(const void *p)
{
#ifdef QUENZAL_UNDER_TSAN
    __tsan_acquire(const_cast<void *>(p));
#else
    Q_UNUSED(p);
#endif
}

bool replaceFile(const QString &from, const QString &to)
{
#if defined(Q_OS_WIN)
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

bool stderrIsTerminal()
{
#if defined(Q_OS_WIN)
    return _isatty(2) != 0;
#else
    return isatty(2) != 0;
#endif
}

} // namespace quenzal
