/*
 * Turns an access request into a question window and keeps track of the one on screen. open builds
 * the prompt, records it in s_current and shows it through QuestionWindow; accessLines words the
 * requested sites and permissions, which the constructor puts in the window as bullets. s_current
 * is dropped when the person answers or the prompt is destroyed, whichever comes first.
 */
#include "extensions/PermissionPrompt.h"

#include "extensions/ExtensionPermissions.h"
#include "platform/Localize.h"

#include <gtkmm/label.h>

#include <algorithm>

namespace vantrel {

namespace {

// Not owned: GTK destroys the managed prompt, so the pointer must be cleared before the object
// goes.
PermissionPrompt* s_current = nullptr;

bool meansEverySite(const std::string& pattern)
{
    return pattern == "<all_urls>" || pattern == "*://*/*" || pattern == "http://*/*" || pattern == "https://*/*" || pattern == "file:///*";
}

}

std::vector<std::string> PermissionPrompt::accessLines(const RequestedAccess& access)
{
    std::vector<std::string> lines;
    // One broad pattern is enough: the sites named beside it are then not listed.
    if (std::any_of(access.hostPatterns.begin(), access.hostPatterns.end(), meansEverySite)) {
        lines.push_back(L("Lire et modifier vos données sur tous les sites"));
    } else if (!access.hostPatterns.empty()) {
        std::string sites;
        for (const auto& pattern : access.hostPatterns)
            sites += (sites.empty() ? "" : ", ") + pattern;
        lines.push_back(formatL("Lire et modifier vos données sur ces sites : %@", { sites }));
    }
    // One line per thing the extension may do, in words (two permissions
    // that say the same thing give one line).
    for (const auto& permission : access.permissions) {
        std::string line = permissionDescription(permission);
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    if (lines.empty())
        lines.push_back(L("Elle ne demande aucun accès particulier."));
    return lines;
}

namespace {

QuestionWindow::Wording wordingFor(const PermissionRequest& request, PermissionPrompt::Purpose purpose)
{
    bool more = purpose == PermissionPrompt::Purpose::moreAccess;
    return {
        .windowTitle = more ? L("Accès supplémentaire") : L("Ajouter une extension"),
        .question = more ? formatL("« %@ » demande un accès supplémentaire", { request.name }) : formatL("Ajouter « %@ » ?", { request.name }),
        .goAhead = more ? L("Autoriser") : L("Ajouter l'extension"),
        .tone = QuestionWindow::Tone::suggested,
        .symbol = "puzzlepiece.extension.fill",
        .width = 440,
    };
}

}

PermissionPrompt::PermissionPrompt(const PermissionRequest& request, std::function<void(bool accepted)> answer, Purpose purpose)
    : QuestionWindow(wordingFor(request, purpose), std::move(answer))
{
    addLine(L("Cette extension pourra :"));
    for (const auto& line : accessLines(request.access))
        addLine("•  " + line).add_css_class("vn-permission-line");
}

PermissionPrompt::~PermissionPrompt()
{
    // answered() is not called for a prompt destroyed unanswered, so the pointer is cleared here
    // too. A newer prompt's pointer is left alone.
    if (s_current == this)
        s_current = nullptr;
}

void PermissionPrompt::answered()
{
    // By the time the posted answer runs, current() no longer gives this prompt.
    if (s_current == this)
        s_current = nullptr;
}

PermissionPrompt& PermissionPrompt::open(const PermissionRequest& request, std::function<void(bool accepted)> answer, Purpose purpose)
{
    auto* prompt = Gtk::make_managed<PermissionPrompt>(request, std::move(answer), purpose);
    s_current = prompt;
    placeAndShow(*prompt);
    return *prompt;
}

PermissionPrompt* PermissionPrompt::current()
{
    return s_current;
}

}
