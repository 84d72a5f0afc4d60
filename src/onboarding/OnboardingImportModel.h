// The welcome wizard's import step without its view: the other browsers
// found on this computer (at most six, each only when its data folder
// exists), the one import that may run at a time, the report of each import
// finished while the step lives, and the folder the system refused to let
// us read, once it has refused. OnboardingImport draws it and observes
// changed().
#pragma once

#include "library/BrowserImporter.h"
#include "library/SourceBrowser.h"

#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class OnboardingImportModel {
public:
    // Starts an import of everything the source holds; the completion runs on
    // the main loop with the report.
    using Runner = std::function<void(SourceBrowser, const SourcePlaces&, const BrowserImporter::Options&,
        std::function<void(BrowserImporter::Report)>)>;

    struct Services {
        SourcePlaces places;
        Runner run;

        // This user's folders, imported into the program's shared stores.
        static Services shared();
        // What the wizard's step is made with: shared() unless replaced
        // (tests give a private home and fresh stores).
        static std::function<Services()> forWizard;
        static Services wizard();
    };

    static constexpr size_t maximumRows = 6;

    explicit OnboardingImportModel(Services services);
    ~OnboardingImportModel();
    OnboardingImportModel(const OnboardingImportModel&) = delete;
    OnboardingImportModel& operator=(const OnboardingImportModel&) = delete;

    // The sources whose data folder exists, in declaration order, the first
    // six of them.
    static std::vector<SourceBrowser> detect(const SourcePlaces& places);
    // The first folder of the source's data that the system refuses to let
    // us read (the data folder itself, a profile folder, or the folder of a
    // database the importer opens); none when everything can be read.
    static std::optional<std::string> unreadableFolder(SourceBrowser source, const SourcePlaces& places);

    const std::vector<SourceBrowser>& browsers() const { return m_browsers; }
    // The source whose import runs now, started here or by an earlier step.
    std::optional<SourceBrowser> busy() const;
    const BrowserImporter::Report* report(SourceBrowser source) const;
    // The folder the system refused for this source; none while no refusal
    // is known.
    std::optional<std::string> refusedFolder(SourceBrowser source) const;

    enum class TapOutcome { started, ignoredWhileBusy, refused };
    // A tap on the source's row: nothing while any import runs; nothing but
    // a fresh look at the refused folder while the system still refuses;
    // otherwise the import of bookmarks, history and favourites.
    TapOutcome tap(SourceBrowser source);

    // What a row shows under the browser's name, first rule that applies:
    // refused, imported ("N signets · M pages"), waiting.
    struct Status {
        std::string text;
        // Drawn in the warning colour.
        bool warning { false };
        // Names the refused folder; empty otherwise.
        std::string tooltip;
    };
    Status status(SourceBrowser source) const;

    enum class Mark { download, progress, done };
    Mark mark(SourceBrowser source) const;

    sigc::signal<void()>& changed() { return m_changed; }

private:
    struct Flight;
    void follow(const std::shared_ptr<Flight>& flight);
    void finished(SourceBrowser source, const BrowserImporter::Report& report);

    Services m_services;
    std::vector<SourceBrowser> m_browsers;
    std::map<SourceBrowser, BrowserImporter::Report> m_done;
    std::map<SourceBrowser, std::string> m_refused;
    std::shared_ptr<Flight> m_flight;
    sigc::connection m_flightConnection;
    sigc::signal<void()> m_changed;
};

}
