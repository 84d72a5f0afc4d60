#include "platform/DefaultBrowser.h"

#include "platform/MainQueue.h"

#include <giomm/appinfo.h>
#include <giomm/desktopappinfo.h>

#include <memory>

namespace vantrel::DefaultBrowser {

namespace {

// One registration request: the steps still to run and the completion that
// must be called exactly once.
struct Registration {
    std::string desktopID;
    std::function<void()> completion;
    size_t next { 0 };
};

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
    auto completion = std::move(registration->completion);
    registration->completion = nullptr;
    if (completion)
        completion();
}

}

bool isDefaultBrowser(const std::string& desktopID)
{
    auto application = Gio::AppInfo::get_default_for_uri_scheme("https");
    if (!application)
        return false;
    return application->get_id() == desktopID;
}

void makeDefaultBrowser(std::function<void()> completion, const std::string& desktopID)
{
    auto registration = std::make_shared<Registration>(Registration { desktopID, std::move(completion) });
    MainQueue::post([registration] { step(registration); });
}

}
