#pragma once

#include "Diarizer.h"

// The diarizer that does nothing.
class NoopDiarizer : public Diarizer
{
};
