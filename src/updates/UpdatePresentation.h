// How every update view presents a release, without a toolkit: the kind it
// shows under (the updates pane of the settings uses the same rule), the
// colour, symbol, label and picture of each kind, the pictures and entrance
// delays of highlight lines, and the badge's and detail's texts for each
// state of the updater.
#pragma once

#include "updates/UpdateInfo.h"
#include "updates/UpdateState.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vantrel {

// The kind a release shows under: its own kind, else security when it is
// marked critical, else feature; feature without a record.
UpdateKind displayKind(const std::optional<UpdateInfo>& info);

struct KindPresentation {
    // A hex colour.
    const char* accent;
    // A system symbol name.
    const char* symbol;
    // The French label (localised by the views).
    const char* label;
    // A picture name ("ill-…").
    const char* illustration;
};
const KindPresentation& kindPresentation(UpdateKind kind);

namespace UpdateHighlightRules {
// How many lines a list shows: six in the large variant, five otherwise.
size_t shownCount(size_t items, bool large);
// The picture of line `index`, cycling through eight.
const char* illustration(size_t index);
// Seconds from the list's appearance to the start of line `index`.
double entranceDelay(size_t index);
}

namespace UpdateBadgeTexts {
std::string title(const UpdateState& state, const std::optional<UpdateInfo>& info);
std::string subtitle(const UpdateState& state, const std::optional<UpdateInfo>& info);
// Downloading or verifying: the spinner, the progress bar, no second press.
bool isWorking(const UpdateState& state);
// A security update cannot be put aside: no close button, no "Plus tard".
bool canPutAside(const std::optional<UpdateInfo>& info);
// "Redémarrer" once a verified update waits, "Installer" otherwise.
std::string primaryAction(const UpdateState& state);
}

}
