#pragma once

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstddef>

// The most memory this process has held, to bound what a piece of work takes: reset the
// mark, do the work, read the mark. A test compares it with the amount held before.
//
// Normally the kernel's account of the memory in RAM (Linux). Under AddressSanitizer that
// account says nothing of the work: the sanitizer's allocator keeps freed blocks in
// quarantine, so the resident size grows with every byte ever allocated. There the bytes the
// program holds allocated are counted instead, and their highest mark is kept by the
// sanitizer's allocation hook.

#if defined(__SANITIZE_ADDRESS__)
#define NIMBARA_PEAKMEMORY_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMBARA_PEAKMEMORY_HEAP 1
#endif
#endif

#ifdef NIMBARA_PEAKMEMORY_HEAP
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*));
}
#endif

namespace peakmemory {

// Bytes of one "<name>: <n> kB" line of /proc/self/status; -1 when absent.
inline qint64 statusValue(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = name + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

#ifdef NIMBARA_PEAKMEMORY_HEAP

namespace detail {
inline std::atomic<qint64> highest{0};
inline std::atomic<bool> watching{false};

inline qint64 allocated()
{
    return qint64(__sanitizer_get_current_allocated_bytes());
}

// The amount held grows only by an allocation: the mark is taken right after each.
inline void afterAllocation(const volatile void*, size_t)
{
    if (!watching.load(std::memory_order_relaxed))
        return;
    const qint64 now = allocated();
    qint64 seen = highest.load(std::memory_order_relaxed);
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

inline void afterFree(const volatile void*) { }
} // namespace detail

inline bool reset()
{
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(&detail::afterAllocation, &detail::afterFree) != 0;
    detail::highest.store(detail::allocated(), std::memory_order_relaxed);
    detail::watching.store(true, std::memory_order_relaxed);
    return installed;
}

inline qint64 resident() { return detail::allocated(); }
// Also ends the watch that reset() began.
inline qint64 peak()
{
    detail::watching.store(false, std::memory_order_relaxed);
    return std::max(detail::highest.load(std::memory_order_relaxed), detail::allocated());
}

#else

// Sets the high-water mark back to the resident size now; false when the kernel refused.
inline bool reset()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

inline qint64 resident() { return statusValue("VmRSS"); }
inline qint64 peak() { return statusValue("VmHWM"); }

#endif

} // namespace peakmemory
