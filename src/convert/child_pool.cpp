/*
 * Picks how the pool runs its children: a pool built with a ChildMain forks and calls it, one
 * built with a program path starts that program, and run() goes by whether m_main is set. Both
 * constructors drop the memory limit in AddressSanitizer builds, as defaultMemoryLimitBytes()
 * does.
 */
#include "convert/child_pool.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUILLARY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLARY_ASAN 1
#endif
#endif

namespace quillary::convert {

ChildPool::ChildPool(QString program, ChildLimits limits) : m_program(std::move(program)), m_limits(limits)
{
#ifdef QUILLARY_ASAN
    // AddressSanitizer reserves terabytes of address space at start: a child
    // under any limit would not even start.
    m_limits.memoryLimitBytes = 0;
#endif
}

// Delegating leaves m_program empty; setting m_main afterwards is what makes run() take runForks.
ChildPool::ChildPool(ChildMain main, ChildLimits limits) : ChildPool(QString(), limits)
{
    m_main = std::move(main);
}

void ChildPool::run(size_t tasks, const std::function<QStringList(size_t)> &arguments,
                    const std::function<void(size_t)> &started,
                    const std::function<void(size_t, const ChildOutcome &)> &finished)
{
    // With no tasks, neither started nor finished is ever called.
    if (tasks == 0)
        return;
    if (m_main)
        runForks(tasks, arguments, started, finished);
    else
        runPrograms(tasks, arguments, started, finished);
}

qint64 defaultMemoryLimitBytes()
{
#ifdef QUILLARY_ASAN
    return 0;
#else
    // 4096 × 1024 × 1024 bytes, 4 GiB.
    return qint64(4096) * 1024 * 1024;
#endif
}

} // namespace quillary::convert
