#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// Every form of the global operator new and delete is replaced, not only the
// plain ones: a form left out would come from the C++ runtime (or the
// sanitizer's), which a replaced delete then frees as if it were its own, and
// an allocation made through it would go uncounted.

namespace {

thread_local std::size_t t_allocations = 0;
thread_local int t_counting = 0;

void *allocate(std::size_t size) noexcept
{
    if (t_counting > 0)
        ++t_allocations;
    return std::malloc(size ? size : 1);
}

void *allocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    if (t_counting > 0)
        ++t_allocations;
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size ? size : 1) + align - 1;
    return std::aligned_alloc(align, rounded - rounded % align);
}

void *orThrow(void *p)
{
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

void *operator new(std::size_t size)
{
    return orThrow(allocate(size));
}

void *operator new[](std::size_t size)
{
    return orThrow(allocate(size));
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}

void *operator new(std::size_t size, std::align_val_t alignment)
{
    return orThrow(allocateAligned(size, alignment));
}

void *operator new[](std::size_t size, std::align_val_t alignment)
{
    return orThrow(allocateAligned(size, alignment));
}

void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return allocateAligned(size, alignment);
}

void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return allocateAligned(size, alignment);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete[](void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    std::free(p);
}

AllocationCounter::AllocationCounter()
    : m_start(t_allocations)
{
    ++t_counting;
}

AllocationCounter::~AllocationCounter()
{
    --t_counting;
}

std::size_t AllocationCounter::count() const
{
    return t_allocations - m_start;
}
