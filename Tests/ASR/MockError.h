#pragma once

#include "UserFacingError.h"

// The one failure the canned services raise.
class MockError : public UserFacingError
{
public:
    enum class Case { SimulatedFailure };

    static MockError simulatedFailure() { return MockError(); }

    Case errorCase() const { return Case::SimulatedFailure; }
    QString description() const override { return QStringLiteral("Simulated test failure"); }
    bool operator==(const MockError &) const { return true; }
};
