// The log of wrong pairing codes the phone remote keeps in the profile
// ("remote-pairing.json"), as the next launch reads it back. What decodes
// round-trips, and trimming it keeps it within its own bounds.
#include "FuzzSupport.h"
#include "tv/RemotePairingLog.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > RemotePairingLog::maximumFileBytes)
        return 0;
    auto log = decodeRemotePairingLog(fuzz::text(data, size));
    if (!log)
        return 0;
    fuzz::checkRoundTrip(*log, [](const RemotePairingLog& value) { return encodeJSON(value); }, decodeRemotePairingLog);
    for (const auto& [peer, failures] : log->dailyFailuresByPeer)
        fuzz::check(peer.size() <= RemotePairingLog::maximumPeerLength, "a peer longer than the log keeps");
    // A file may name more peers than the log keeps (the reader takes what
    // fits in the file); trimming, as the launch does, keeps the bound.
    RemotePairingLog trimmed = *log;
    trimmed.trim(Date(std::chrono::seconds(1800000000)));
    fuzz::check(trimmed.dailyFailuresByPeer.size() <= RemotePairingLog::maximumPeers, "more peers than the log keeps");
    auto encoded = encodeJSON(trimmed);
    fuzz::check(encoded.has_value(), "a trimmed log does not encode");
    fuzz::check(encoded->size() <= RemotePairingLog::maximumFileBytes, "a trimmed log is larger than the reader takes");
    return 0;
}
