#include "platform/DefaultBrowser.h"

#include "platform/DesktopEntry.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/Resources.h"

#include <giomm/appinfo.h>
#include <giomm/desktopappinfo.h>
#include <glibmm/main.h>

#include <memory>

namespace vantrel::DefaultBrowser {

namespace {

// One registration request: the steps still to run and the completion that
// must be called exactly once.
struct Registration {
    std::string desktopID;
    std::function<void(std::optional<std::string>)> completion;
    size_t next { 0 };
    int waits { 0 };
};

// The desktop reads a new entry through its file monitors; a folder it had
// to watch from afar is looked at again every few seconds.
constexpr unsigned entryWaitStepMilliseconds = 100;
constexpr int largestEntryWaits = 100;

void step(const std::shared_ptr<Registration>& registration);

void finish(const std::shared_ptr<Registration>& registration, std::optional<std::string> failure)
{
    auto completion = std::move(registration->completion);
    registration->completion = nullptr;
    if (completion)
        completion(std::move(failure));
}

// Waits, on the main loop, until the desktop knows the entry just written.
void awaitEntry(const std::shared_ptr<Registration>& registration)
{
    if (Gio::DesktopAppInfo::create(registration->desktopID)) {
        step(registration);
        return;
    }
    if (++registration->waits > largestEntryWaits) {
        finish(registration, L("Vantrel n'a pas pu devenir le navigateur par défaut : le bureau ne trouve pas son entrée d'application."));
        return;
    }
    Glib::signal_timeout().connect_once([registration] { awaitEntry(registration); }, entryWaitStepMilliseconds);
}

// The first turn of a request: the user's entry is written when the desktop
// knows none, then the registrations run.
void begin(const std::shared_ptr<Registration>& registration)
{
    if (Gio::DesktopAppInfo::create(registration->desktopID)) {
        step(registration);
        return;
    }
    auto failure = DesktopEntry::writeUserEntry(registration->desktopID, Resources::executablePath(), Resources::path(desktopFileID).value_or(""));
    if (failure) {
        finish(registration, L("Vantrel n'a pas pu devenir le navigateur par défaut : son entrée d'application n'a pas pu être écrite."));
        return;
    }
    awaitEntry(registration);
}

void registerOne(const std::string& desktopID, const char* contentType)
{
    // Looked up for each step: the entry may appear or go while we wait.
    auto application = Gio::DesktopAppInfo::create(desktopID);
    if (!application)
        return;
    try {
        application->set_as_default_for_type(contentType);
    } catch (const Glib::Error&) {
        // Refused: the next registration runs all the same and the caller's
        // re-test tells the truth.
    }
}

void step(const std::shared_ptr<Registration>& registration)
{
    if (registration->next < registeredTypes.size()) {
        registerOne(registration->desktopID, registeredTypes[registration->next]);
        ++registration->next;
        MainQueue::post([registration] { step(registration); });
        return;
    }
    if (isDefaultBrowser(registration->desktopID))
        finish(registration, std::nullopt);
    else
        finish(registration, L("Vantrel n'a pas pu devenir le navigateur par défaut : le bureau a refusé de l'enregistrer."));
}

}

bool isDefaultBrowser(const std::string& desktopID)
{
    auto application = Gio::AppInfo::get_default_for_uri_scheme("https");
    if (!application)
        return false;
    return application->get_id() == desktopID;
}

void makeDefaultBrowser(std::function<void(std::optional<std::string> failure)> completion, const std::string& desktopID)
{
    auto registration = std::make_shared<Registration>(Registration { desktopID, std::move(completion) });
    MainQueue::post([registration] { begin(registration); });
}

}
