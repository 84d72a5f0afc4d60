#include "onboarding/OnboardingImportModel.h"

#include "platform/CountedText.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"

#include <glib.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

bool isRefusal(int error)
{
    return error == EACCES || error == EPERM;
}

// Whether the system refuses to list the folder (it exists, but we may not
// look inside).
bool folderRefused(const std::string& folder)
{
    GError* error = nullptr;
    GDir* dir = g_dir_open(folder.c_str(), 0, &error);
    if (dir) {
        g_dir_close(dir);
        return false;
    }
    bool refused = error && error->domain == G_FILE_ERROR && (error->code == G_FILE_ERROR_ACCES || error->code == G_FILE_ERROR_PERM);
    g_clear_error(&error);
    return refused;
}

// Whether the system refuses to let us reach or open the file. A file that
// is not there is no refusal.
bool fileRefused(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return isRefusal(errno);
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return isRefusal(errno);
    ::close(descriptor);
    return false;
}

std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir)
        return names;
    while (const char* name = g_dir_read_name(dir))
        names.emplace_back(name);
    g_dir_close(dir);
    return names;
}

// The profile folders the importer would look into, and the database it
// opens in each (the file whose refusal keeps it from reading the profile).
std::vector<std::pair<std::string, std::string>> candidateProfiles(SourceBrowser source, const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> profiles;
    switch (family(source)) {
    case SourceFamily::safari:
        break;
    case SourceFamily::chromium: {
        struct stat info;
        if (::lstat(joinPath(folder, "History").c_str(), &info) == 0) {
            profiles.emplace_back(folder, "History");
            break;
        }
        for (const auto& name : listing(folder)) {
            if (name == "Default" || name.starts_with("Profile "))
                profiles.emplace_back(joinPath(folder, name), "History");
        }
        break;
    }
    case SourceFamily::firefox:
        for (const auto& name : listing(folder)) {
            std::string profile = joinPath(folder, name);
            if (directoryExists(profile) || folderRefused(profile))
                profiles.emplace_back(profile, "places.sqlite");
        }
        break;
    }
    return profiles;
}

}

// The import running now, wherever it was started: leaving the step and
// coming back makes a new model, which must not start a second import.
struct OnboardingImportModel::Flight {
    SourceBrowser source;
    sigc::signal<void(BrowserImporter::Report)> landed;

    static std::shared_ptr<Flight>& current()
    {
        static std::shared_ptr<Flight> flight;
        return flight;
    }
};

std::function<OnboardingImportModel::Services()> OnboardingImportModel::Services::forWizard;

OnboardingImportModel::Services OnboardingImportModel::Services::shared()
{
    return Services {
        SourcePlaces::current(),
        [](SourceBrowser source, const SourcePlaces& places, const BrowserImporter::Options& options,
            std::function<void(BrowserImporter::Report)> completion) {
            BrowserImporter::run(source, options, places, BrowserImporter::Targets::shared(), std::move(completion));
        },
    };
}

OnboardingImportModel::Services OnboardingImportModel::Services::wizard()
{
    return forWizard ? forWizard() : shared();
}

OnboardingImportModel::OnboardingImportModel(Services services)
    : m_services(std::move(services))
    , m_browsers(detect(m_services.places))
{
    // Only a refusal the system has actually given is shown: Safari's
    // bookmarks file is tried at once, the others when an import reads them.
    for (SourceBrowser source : m_browsers) {
        if (needsDiskAccess(source, m_services.places))
            m_refused[source] = unreadableFolder(source, m_services.places).value_or(dataFolder(source, m_services.places).value_or(""));
    }
    if (auto flight = Flight::current())
        follow(flight);
}

OnboardingImportModel::~OnboardingImportModel()
{
    m_flightConnection.disconnect();
}

std::vector<SourceBrowser> OnboardingImportModel::detect(const SourcePlaces& places)
{
    std::vector<SourceBrowser> found;
    for (SourceBrowser source : allSourceBrowsers) {
        if (found.size() == maximumRows)
            break;
        if (isFound(source, places))
            found.push_back(source);
    }
    return found;
}

std::optional<std::string> OnboardingImportModel::unreadableFolder(SourceBrowser source, const SourcePlaces& places)
{
    auto folder = dataFolder(source, places);
    if (!folder)
        return std::nullopt;
    if (source == SourceBrowser::safari)
        return needsDiskAccess(source, places) ? folder : std::nullopt;
    if (folderRefused(*folder))
        return folder;
    for (const auto& [profile, database] : candidateProfiles(source, *folder)) {
        if (folderRefused(profile) || fileRefused(joinPath(profile, database)))
            return profile;
    }
    return std::nullopt;
}

std::optional<SourceBrowser> OnboardingImportModel::busy() const
{
    if (auto flight = Flight::current())
        return flight->source;
    return std::nullopt;
}

const BrowserImporter::Report* OnboardingImportModel::report(SourceBrowser source) const
{
    auto found = m_done.find(source);
    return found == m_done.end() ? nullptr : &found->second;
}

std::optional<std::string> OnboardingImportModel::refusedFolder(SourceBrowser source) const
{
    auto found = m_refused.find(source);
    if (found == m_refused.end())
        return std::nullopt;
    return found->second;
}

OnboardingImportModel::TapOutcome OnboardingImportModel::tap(SourceBrowser source)
{
    if (busy())
        return TapOutcome::ignoredWhileBusy;
    if (m_refused.contains(source)) {
        // Looked at again on every tap: once the person has given the
        // rights back, the tap imports.
        auto folder = unreadableFolder(source, m_services.places);
        if (folder) {
            m_refused[source] = *folder;
            m_changed.emit();
            return TapOutcome::refused;
        }
        m_refused.erase(source);
    }

    auto flight = std::make_shared<Flight>(Flight { source, {} });
    Flight::current() = flight;
    follow(flight);
    m_changed.emit();
    if (m_services.run) {
        m_services.run(source, m_services.places, BrowserImporter::Options { true, true, true }, [flight](BrowserImporter::Report report) {
            if (Flight::current() == flight)
                Flight::current().reset();
            flight->landed.emit(report);
        });
    } else {
        Flight::current().reset();
        finished(source, {});
    }
    return TapOutcome::started;
}

void OnboardingImportModel::follow(const std::shared_ptr<Flight>& flight)
{
    m_flightConnection.disconnect();
    SourceBrowser source = flight->source;
    m_flightConnection = flight->landed.connect([this, source](BrowserImporter::Report report) { finished(source, report); });
}

void OnboardingImportModel::finished(SourceBrowser source, const BrowserImporter::Report& report)
{
    m_flightConnection.disconnect();
    // A second run replaces what the first one reported.
    m_done[source] = report;
    if (report.needsDiskAccess) {
        // The importer says which kind of failure, not where: the folder is
        // found by looking again, else the browser's data folder is named.
        m_refused[source] = unreadableFolder(source, m_services.places).value_or(dataFolder(source, m_services.places).value_or(""));
    } else {
        m_refused.erase(source);
    }
    m_changed.emit();
}

OnboardingImportModel::Status OnboardingImportModel::status(SourceBrowser source) const
{
    if (auto folder = refusedFolder(source)) {
        return Status { L("Autoriser l'accès au disque"), true,
            formatL("Lecture refusée par le système : « %@ ». Vérifiez les droits de ce dossier, puis cliquez à nouveau.", { *folder }) };
    }
    if (const auto* done = report(source))
        return Status { countedL(done->bookmarks, "%d signet", "%d signets") + " · " + countedL(done->history, "%d page", "%d pages"), false, {} };
    return Status { L("Cliquez pour importer"), false, {} };
}

OnboardingImportModel::Mark OnboardingImportModel::mark(SourceBrowser source) const
{
    if (busy() == source)
        return Mark::progress;
    if (report(source) && !m_refused.contains(source))
        return Mark::done;
    return Mark::download;
}

}
