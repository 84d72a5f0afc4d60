/*
 * Turns a click on a picture into a stored setting and then an applied icon. The constructor
 * builds one button for each row of appIconChoices(); its handler writes settings.appIcon and then
 * calls m_apply, which is applyAppIcon unless the caller gave another function. Highlighting takes
 * a separate path: the setting's changed() signal runs updateSelection, so a choice stored from
 * elsewhere is marked too.
 */
#include "settings/AppIconPicker.h"

#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/PressableStyle.h"
#include "design/Fonts.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "settings/AppIcon.h"
#include "storage/SettingsStore.h"

#include <gtkmm/icontheme.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/window.h>

namespace vantrel {

void applyAppIcon(const std::string& id)
{
    std::string checked = checkedAppIconID(id);
    auto installed = installAppIconIntoTheme(checked);
    // Without an installed picture the whole change is dropped: the windows keep their icon name
    // and nothing is queued for the desktop entry.
    if (!installed)
        return;
    if (auto display = Gdk::Display::get_default()) {
        auto theme = Gtk::IconTheme::get_for_display(display);
        auto paths = theme->get_search_path();
        // A second choice in the same run finds the folder already listed, so the search path does
        // not grow with each click.
        if (std::find(paths.begin(), paths.end(), appIconThemeFolder()) == paths.end())
            theme->add_search_path(appIconThemeFolder());
        std::string name = appIconName(checked);
        Gtk::Window::set_default_icon_name(name);
        for (auto* window : Gtk::Window::list_toplevels())
            window->set_icon_name(name);
    }
    // This stands outside the display block, so the entry is written even when there is no
    // display.
    AppIconWriter::writeInstalledIcon(checked);
}

AppIconPicker::AppIconPicker(SettingsStore& settings, std::function<void(const std::string&)> apply)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12)
    , m_settings(settings)
    , m_apply(apply ? std::move(apply) : std::function<void(const std::string&)>(applyAppIcon))
{
    add_css_class("vn-app-icon-picker");
    set_halign(Gtk::Align::CENTER);
    for (const auto& choice : appIconChoices()) {
        auto* cell = Gtk::make_managed<Gtk::Button>();
        cell->add_css_class("flat");
        cell->add_css_class("vn-app-icon-cell");
        auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        Gtk::Widget* picture = nullptr;
        if (auto path = appIconImagePath(choice.id)) {
            auto* image = Gtk::make_managed<Gtk::Picture>(*path);
            image->set_can_shrink(true);
            image->set_content_fit(Gtk::ContentFit::CONTAIN);
            picture = image;
        } else {
            auto* placeholder = Gtk::make_managed<Gtk::Box>();
            placeholder->add_css_class("vn-app-icon-missing");
            picture = placeholder;
        }
        picture->set_size_request(62, 62);
        picture->set_margin(4);
        auto* frame = Gtk::make_managed<Gtk::Box>();
        frame->add_css_class("vn-app-icon-frame");
        frame->set_halign(Gtk::Align::CENTER);
        frame->append(*picture);
        stack->append(*frame);
        auto* name = Gtk::make_managed<Gtk::Label>(L(choice.name));
        applyFont(*name, uiFontName(FontWeight::regular), 11);
        stack->append(*name);
        cell->set_child(*stack);
        setAccessibleName(*cell, L(choice.name));
        PressableStyle::apply(*cell);
        std::string id = choice.id;
        // The handler outlives this turn of the loop, so it holds its own copy of the id. Storing
        // comes before m_apply, so a function that reads the setting sees the new choice.
        cell->signal_clicked().connect([this, id] {
            m_settings.appIcon.set(id);
            m_apply(id);
        });
        append(*cell);
        m_cells[choice.id] = cell;
    }
    m_connection = settings.appIcon.changed().connect(sigc::mem_fun(*this, &AppIconPicker::updateSelection));
    // The signal reports only later changes, so the first highlight is set by hand.
    updateSelection();
}

AppIconPicker::~AppIconPicker()
{
    m_connection.disconnect();
}

std::string AppIconPicker::selectedID() const
{
    const auto& stored = m_settings.appIcon.get();
    // A stored id without a cell gives an empty string; updateSelection then leaves every cell
    // unmarked.
    return m_cells.count(stored) ? stored : std::string();
}

void AppIconPicker::updateSelection()
{
    const auto& stored = m_settings.appIcon.get();
    for (auto& [id, cell] : m_cells) {
        if (id == stored)
            cell->add_css_class("vn-selected");
        else
            cell->remove_css_class("vn-selected");
    }
}

}
