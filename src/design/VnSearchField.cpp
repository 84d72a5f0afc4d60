/*
 * Keeps a text entry and the caller's binding in step, both ways. Typing goes through
 * entryChanged() into the binding, and a change of the binding comes back through textChanged()
 * into the entry. The clear button only empties the binding and leaves the entry to that second
 * path.
 */
#include "design/VnSearchField.h"

#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"

#include <gtkmm/box.h>

namespace vantrel {

VnSearchField::VnSearchField(const std::string& prompt, Binding<std::string> text)
    : m_text(std::move(text))
{
    add_css_class("vn-search-field");
    set_size_request(-1, static_cast<int>(height));

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 7);
    row->set_valign(Gtk::Align::CENTER);
    row->set_margin_start(static_cast<int>(horizontalPadding));
    row->set_margin_end(static_cast<int>(horizontalPadding));

    auto* glass = Gtk::make_managed<SymbolImage>("magnifyingglass", 11, FontWeight::semibold);
    glass->add_css_class("vn-secondary");
    row->append(*glass);

    std::string placeholder = L(prompt);
    m_entry = Gtk::make_managed<VnTextField>(placeholder);
    m_entry->text().add_css_class("vn-search-text");
    m_entry->set_hexpand(true);
    m_entry->set_placeholder_text(placeholder);
    // Filled before the signals are connected, so the starting text is not written back to the
    // binding.
    m_entry->set_text(m_text.get());
    row->append(*m_entry);

    m_clear = Gtk::make_managed<Gtk::Button>();
    m_clear->add_css_class("vn-button");
    m_clear->add_css_class("vn-search-clear");
    // A click on the button leaves the focus where it is, so typing can go on.
    m_clear->set_focus_on_click(false);
    auto* cross = Gtk::make_managed<SymbolImage>("xmark.circle.fill", 11, FontWeight::regular);
    cross->add_css_class("vn-tertiary");
    m_clear->set_child(*cross);
    setAccessibleName(*m_clear, L("Effacer"));
    m_clear->signal_clicked().connect([this] { m_text.set(std::string()); });
    row->append(*m_clear);

    setChild(row);

    m_entry->signal_changed().connect(sigc::mem_fun(*this, &VnSearchField::entryChanged));
    m_text.changed().connect(sigc::mem_fun(*this, &VnSearchField::textChanged));
    // Sets the clear button's first visibility, before any signal has come.
    textChanged();
}

void VnSearchField::entryChanged()
{
    if (m_updating)
        return;
    m_text.set(m_entry->get_text());
    m_clear->set_visible(!m_entry->get_text().empty());
}

void VnSearchField::textChanged()
{
    std::string value = m_text.get();
    // After typing, the binding already holds the entry's text, so the entry and its cursor are
    // left alone.
    if (std::string(m_entry->get_text()) != value) {
        // set_text raises the entry's changed signal; while the flag is up entryChanged ignores
        // it, so the value does not travel back to the binding.
        m_updating = true;
        m_entry->set_text(value);
        m_updating = false;
    }
    m_clear->set_visible(!value.empty());
}

void VnSearchField::drawBehind(GtkSnapshot* snapshot, double width, double heightNow)
{
    Color primary = drawing::foreground(GTK_WIDGET(gobj()));
    primary.a = 1;
    drawing::fillRounded(snapshot, drawing::rect(0, 0, width, heightNow), cornerRadius, primary.withOpacity(fillOpacity));
}

}
