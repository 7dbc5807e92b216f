#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a scope is open
// (this test executable replaces the global operator new).
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    std::size_t count() const;

private:
    std::size_t m_start;
};
