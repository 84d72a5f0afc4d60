// What the updates pane of the settings shows for each state of the updater,
// without a toolkit: the kind a release counts as, the status title, detail,
// dot and action, the three kinds' lines, the interval choices, the lines of
// recent versions and the closing note. The pane draws these; tests read
// them directly.
#pragma once

#include "platform/Date.h"
#include "updates/UpdateInfo.h"
#include "updates/UpdateState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::UpdatesSettingsRules {

// The kind a release counts as: its own kind, else security when it is
// marked critical, else feature; feature when nothing is on offer.
UpdateKind effectiveKind(const std::optional<UpdateInfo>& release);
// The offered release is a security fix.
bool isSecurityFix(const std::optional<UpdateInfo>& release);

// The three kinds as the pane presents them.
struct KindLine {
    UpdateKind kind;
    // French texts, looked up by the view.
    const char* name;
    const char* tag;
    const char* description;
    // Picture name and hex colour.
    const char* illustration;
    const char* colour;
};
const KindLine& kindLine(UpdateKind kind);
// Feature, design, security: the order of the explaining card.
const std::vector<UpdateKind>& kindOrder();

// The status line's title and detail, localised and filled in. `now` is
// the moment the pane draws, from which a last check is dated.
std::string statusTitle(const UpdateState& state, const std::optional<UpdateInfo>& release);
std::string statusDetail(const UpdateState& state, const std::optional<UpdateInfo>& release, const std::string& appVersion,
    const std::optional<Date>& lastCheck, Date now);

// The one control at the end of the status line.
enum class StatusAction {
    // A small spinner: work is under way, nothing to press.
    spinner,
    // "Télécharger": downloads the offered release.
    download,
    // "Redémarrer": installs the staged update and reopens the program.
    restart,
    // "Rechercher": asks the feed now.
    check,
};
StatusAction statusAction(const UpdateState& state);
// The button's French label (looked up); empty for the spinner.
std::string actionLabel(StatusAction action);

// The status dot: its hex colour and symbol.
struct DotLook {
    const char* colour;
    const char* symbol;
};
DotLook dotLook(const UpdateState& state);

// The progress bar shows only while downloading or installing, and never
// less than 4 %.
bool showsProgress(const UpdateState& state);
double shownProgress(double progress);

// The release block (title, highlights or notes) shows only with a release
// on offer and in a state other than idle and up to date.
bool showsRelease(const UpdateState& state, const std::optional<UpdateInfo>& release);

// "Prochaine vérification dans 1 heure.", or none before the first check.
std::optional<std::string> nextCheckDetail(const std::optional<Date>& nextCheck, Date now);

// The options of "Fréquence", in menu order.
struct IntervalChoice {
    const char* label;
    int64_t hours;
};
const std::vector<IntervalChoice>& intervalChoices();
// The option of a stored interval; none for a value not offered (it stays
// stored as it is).
std::optional<size_t> intervalChoiceIndex(int64_t hours);

// A line of the recent versions: its title ("Vantrel " and the version
// when the release has none), the kind's name and the version under it,
// and whether that version is the one running.
std::string historyTitle(const UpdateInfo& release);
std::string historySubtitle(const UpdateInfo& release);
bool isInstalledVersion(const UpdateInfo& release, const std::string& appVersion);

// The closing note. It speaks of the SHA-256 digest and the signature only
// when the updater really checks both before anything is installed.
std::string footerText(bool verifiesDigestAndSignature);

}
