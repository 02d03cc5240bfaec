#pragma once

#include "records/HardwareRecords.h"

namespace zelvo::MemoryMetrics {

// Memory in use, swap and pressure; zeros where the system gives nothing.
MemoryStats sample();

} // namespace zelvo::MemoryMetrics
