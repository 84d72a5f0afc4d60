// Memory figures of the machine and of this process.
#pragma once

#include <cstdint>

namespace vantrel::ProcessMemory {

// The machine's physical memory in bytes.
uint64_t physicalMemory();

// This process's resident memory in bytes (0 when unknown).
uint64_t residentSize();

}
