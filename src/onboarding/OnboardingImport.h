// The welcome wizard's import step: one row per browser found on this
// computer (its icon, its name and where its import stands), a tap imports
// its bookmarks, history and favourites, one import at a time; under the
// rows, where the passwords are imported. Made anew each time the step
// shows, so it detects the browsers again and forgets earlier reports.
#pragma once

#include "onboarding/OnboardingImportModel.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <map>
#include <memory>

namespace Gtk {
class Label;
class Spinner;
}

namespace vantrel {

class SymbolImage;

class OnboardingImportRow : public Gtk::Button {
public:
    static constexpr int height = 52;
    static constexpr int iconSide = 28;
    static constexpr const char* warningColor = "#F8CB72";
    static constexpr const char* doneColor = "#8EDDB4";

    OnboardingImportRow(SourceBrowser source, OnboardingImportModel& model);

    SourceBrowser source() const { return m_source; }
    // Shows what the model says of this browser now.
    void refresh();

    Gtk::Label& nameLabel() { return *m_name; }
    Gtk::Label& statusLabel() { return *m_status; }
    Gtk::Spinner& spinner() { return *m_spinner; }
    SymbolImage& markSymbol() { return *m_mark; }
    // Whether the row draws the installed browser's own icon (else a globe).
    bool hasAppIcon() const { return m_hasAppIcon; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    SourceBrowser m_source;
    OnboardingImportModel& m_model;
    bool m_hasAppIcon { false };
    bool m_imported { false };
    Gtk::Label* m_name { nullptr };
    Gtk::Label* m_status { nullptr };
    Gtk::Spinner* m_spinner { nullptr };
    SymbolImage* m_mark { nullptr };
};

class OnboardingImport : public Gtk::Box {
public:
    // `header` is drawn above the rows when given (the wizard gives none).
    explicit OnboardingImport(OnboardingImportModel::Services services, Gtk::Widget* header = nullptr);
    ~OnboardingImport() override;

    OnboardingImportModel& model() { return *m_model; }
    OnboardingImportRow* row(SourceBrowser source);
    const std::map<SourceBrowser, OnboardingImportRow*>& rows() const { return m_rows; }
    Gtk::Label& footnote() { return *m_footnote; }
    // The "no other browser" note; null when a browser was found.
    Gtk::Label* noBrowserLabel() { return m_noBrowser; }

private:
    std::unique_ptr<OnboardingImportModel> m_model;
    std::map<SourceBrowser, OnboardingImportRow*> m_rows;
    Gtk::Label* m_footnote { nullptr };
    Gtk::Label* m_noBrowser { nullptr };
    Connections m_connections;
};

}
