/*
 * Asks sysconf for the machine's memory and /proc for this process's, turning page counts into
 * bytes.
 */
#include "platform/ProcessMemory.h"

#include <unistd.h>

#include <cstdio>

namespace vantrel::ProcessMemory {

uint64_t physicalMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying: 4194304 pages of 4096 bytes give 17179869184, too large for 32
    // bits.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint64_t residentSize()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long size = 0, resident = 0;
    int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    if (read != 2)
        return 0;
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}
