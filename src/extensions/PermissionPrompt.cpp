#include "extensions/PermissionPrompt.h"

#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "extensions/ExtensionPermissions.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"

#include <giomm/application.h>
#include <gtkmm/application.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>

#include <algorithm>

namespace vantrel {

namespace {

PermissionPrompt* s_current = nullptr;

bool meansEverySite(const std::string& pattern)
{
    return pattern == "<all_urls>" || pattern == "*://*/*" || pattern == "http://*/*" || pattern == "https://*/*" || pattern == "file:///*";
}

}

std::vector<std::string> PermissionPrompt::accessLines(const RequestedAccess& access)
{
    std::vector<std::string> lines;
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

PermissionPrompt::PermissionPrompt(const PermissionRequest& request, std::function<void(bool accepted)> answer, Purpose purpose)
    : m_answer(std::move(answer))
{
    bool more = purpose == Purpose::moreAccess;
    add_css_class("vn-permission-prompt");
    set_title(more ? L("Accès supplémentaire") : L("Ajouter une extension"));
    set_modal(true);
    set_resizable(false);
    set_default_size(440, -1);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    content->add_css_class("vn-permission-content");
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* symbol = Gtk::make_managed<SymbolImage>("puzzlepiece.extension.fill", 20);
    symbol->add_css_class("vn-permission-symbol");
    m_title = Gtk::make_managed<Gtk::Label>(more ? formatL("« %@ » demande un accès supplémentaire", { request.name }) : formatL("Ajouter « %@ » ?", { request.name }));
    m_title->add_css_class("vn-permission-title");
    m_title->set_wrap(true);
    m_title->set_xalign(0);
    heading->append(*symbol);
    heading->append(*m_title);
    content->append(*heading);

    auto* intro = Gtk::make_managed<Gtk::Label>(L("Cette extension pourra :"));
    intro->set_xalign(0);
    content->append(*intro);
    for (const auto& line : accessLines(request.access)) {
        auto* label = Gtk::make_managed<Gtk::Label>("•  " + line);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_max_width_chars(52);
        label->set_xalign(0);
        label->add_css_class("vn-permission-line");
        content->append(*label);
    }

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    buttons->set_margin_top(6);
    m_cancel = Gtk::make_managed<Gtk::Button>(L("Annuler"));
    const std::string acceptText = more ? L("Autoriser") : L("Ajouter l'extension");
    m_accept = Gtk::make_managed<Gtk::Button>(acceptText);
    m_accept->add_css_class("suggested-action");
    setAccessibleName(*m_cancel, L("Annuler"));
    setAccessibleName(*m_accept, acceptText);
    buttons->append(*m_cancel);
    buttons->append(*m_accept);
    content->append(*buttons);
    set_child(*content);

    m_cancel->signal_clicked().connect([this] {
        respond(false);
        close();
    });
    m_accept->signal_clicked().connect([this] {
        respond(true);
        close();
    });
    signal_close_request().connect([this] {
        respond(false);
        return false;
    }, false);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect([this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_Escape)
            return false;
        close();
        return true;
    }, false);
    add_controller(keys);
    // The careful answer has the focus: Return alone adds nothing.
    m_cancel->grab_focus();
}

PermissionPrompt::~PermissionPrompt()
{
    if (s_current == this)
        s_current = nullptr;
    // A prompt destroyed without an answer adds nothing.
    if (m_answer) {
        auto answer = std::move(m_answer);
        MainQueue::post([answer] { answer(false); });
    }
}

void PermissionPrompt::respond(bool accepted)
{
    if (!m_answer)
        return;
    auto answer = std::move(m_answer);
    m_answer = nullptr;
    if (s_current == this)
        s_current = nullptr;
    // The window goes first; the installation goes on from the main loop.
    MainQueue::post([answer, accepted] { answer(accepted); });
}

PermissionPrompt& PermissionPrompt::open(const PermissionRequest& request, std::function<void(bool accepted)> answer, Purpose purpose)
{
    auto* prompt = Gtk::make_managed<PermissionPrompt>(request, std::move(answer), purpose);
    Gtk::Window* parent = nullptr;
    if (auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default())) {
        parent = application->get_active_window();
        application->add_window(*prompt);
    }
    if (!parent) {
        // Without an application (tests), the most recent window of the
        // program.
        auto windows = Gtk::Window::list_toplevels();
        for (auto* window : windows) {
            if (window != prompt && window->get_visible())
                parent = window;
        }
    }
    if (parent) {
        prompt->set_transient_for(*parent);
        prompt->set_destroy_with_parent(true);
        prompt->add_css_class(parent->has_css_class("vn-dark") ? "vn-dark" : "vn-light");
    } else {
        prompt->add_css_class("vn-light");
    }
    s_current = prompt;
    prompt->present();
    return *prompt;
}

PermissionPrompt* PermissionPrompt::current()
{
    return s_current;
}

}
