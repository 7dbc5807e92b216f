#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t t_allocations = 0;
thread_local int t_counting = 0;
} // namespace

void *operator new(std::size_t size)
{
    if (t_counting > 0)
        ++t_allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    return operator new(size);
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
