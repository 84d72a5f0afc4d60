// What the updater is doing or last did. Two states are equal when they are
// the same case and, for a failure, carry the same message.
#pragma once

#include <string>

namespace vantrel {

struct UpdateState {
    enum class Case { idle, checking, upToDate, available, downloading, installing, ready, failed };

    Case value { Case::idle };
    // The French text shown to the user; only a failure carries one.
    std::string message;

    static UpdateState idle() { return { Case::idle, {} }; }
    static UpdateState checking() { return { Case::checking, {} }; }
    static UpdateState upToDate() { return { Case::upToDate, {} }; }
    static UpdateState available() { return { Case::available, {} }; }
    static UpdateState downloading() { return { Case::downloading, {} }; }
    static UpdateState installing() { return { Case::installing, {} }; }
    static UpdateState ready() { return { Case::ready, {} }; }
    static UpdateState failed(std::string message) { return { Case::failed, std::move(message) }; }

    bool is(Case other) const { return value == other; }
    // Checking, downloading or installing: work is under way.
    bool isBusy() const { return value == Case::checking || value == Case::downloading || value == Case::installing; }

    friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

}
