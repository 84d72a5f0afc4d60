/*
 * Passes encoded bytes to KeptSaves on the disk queue, by full path or file name.
 */
#include "storage/SaveJSON.h"

#include "platform/KeptSaves.h"
#include "platform/SerialQueue.h"

namespace vantrel {

void saveJSONBytesTo(std::optional<std::string> bytes, const std::string& path)
{
    if (!bytes)
        return;
    SerialQueue::disk().submit([bytes = std::move(*bytes), path] { KeptSaves::write(bytes, path); });
}

void saveJSONBytes(std::optional<std::string> bytes, const std::string& fileName)
{
    // Resolved before queueing, so a later change of dataRoot() cannot redirect this write.
    saveJSONBytesTo(std::move(bytes), joinPath(dataRoot(), fileName));
}

}
