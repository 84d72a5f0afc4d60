/*
 * Searches the text of one tab as the user types and shows whether anything was found. Each edit,
 * button or Return key ends in search, which hands the query to PageFind; the answer comes back
 * later through a callback to setFound. A generation number tells the latest answer from older
 * ones, and a shared cell holding the bar's address lets late callbacks find out that the bar is
 * gone. Closing goes through the store's showFind, and the destructor ends the search in the page.
 */
#include "shell/FindBar.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/ChromeIconButton.h"
#include "design/ColorScheme.h"
#include "design/Drawing.h"
#include "design/GlassCard.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "web/PageFind.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/shortcutcontroller.h>

namespace vantrel {

FindBar::FindBar(BrowserStore& store, std::shared_ptr<BrowserTab> tab)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8)
    , m_store(store)
    , m_tab(std::move(tab))
    , m_self(std::make_shared<FindBar*>(this))
{
    add_css_class("vn-find-bar");
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::START);

    auto* glass = Gtk::make_managed<SymbolImage>("magnifyingglass", 12, FontWeight::semibold);
    glass->add_css_class("vn-secondary");
    glass->set_valign(Gtk::Align::CENTER);
    append(*glass);

    m_field.text().add_css_class("vn-find-field");
    m_field.set_placeholder_text(L("Rechercher dans la page"));
    m_field.set_size_request(fieldWidth, -1);
    m_field.set_valign(Gtk::Align::CENTER);
    setAccessibleName(m_field, L("Rechercher dans la page"));
    m_field.signal_changed().connect(sigc::mem_fun(*this, &FindBar::queryChanged));
    append(m_field);

    m_indicator.add_css_class("vn-find-indicator");
    applyFont(m_indicator, uiFontName(FontWeight::regular), 11);
    m_indicator.set_visible(false);
    append(m_indicator);

    m_previous = Gtk::make_managed<ChromeIconButton>("chevron.up", L("Occurrence précédente"), false, 12, [this] { search(true); });
    m_next = Gtk::make_managed<ChromeIconButton>("chevron.down", L("Occurrence suivante"), false, 12, [this] { search(false); });
    m_close = Gtk::make_managed<ChromeIconButton>("xmark", L("Fermer (Échap)"), false, 12, [this] { close(); });
    for (auto* button : { m_previous, m_next, m_close }) {
        button->set_valign(Gtk::Align::CENTER);
        append(*button);
    }
    m_previous->set_sensitive(false);
    m_next->set_sensitive(false);

    // Return searches again (backwards while Shift is held); Escape closes.
    auto keys = Gtk::EventControllerKey::create();
    // The capture phase brings Return and Escape here before the text widget can use them; other
    // keys return false and go on to it.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter) {
                search((state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK);
                return true;
            }
            if (keyval == GDK_KEY_Escape) {
                close();
                return true;
            }
            return false;
        },
        false);
    m_field.text().add_controller(keys);
    // The key controller covers the field alone. This one sits on the bar, so Escape also closes
    // it while a button has the focus.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape), Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        close();
        return true;
    })));
    add_controller(shortcuts);

    // The caret goes into the field as the bar appears (once it is really on
    // screen, after the revealer has placed it).
    signal_map().connect([this] {
        focusField();
        // The focus is asked for again once the main loop is idle, as the first request may come
        // before the bar has settled. The bar can be gone by then, hence the weak reference.
        Glib::signal_idle().connect_once([self = std::weak_ptr<FindBar*>(m_self)] {
            if (auto bar = self.lock(); bar && *bar)
                (*bar)->focusField();
        });
    });
}

// The radius of half the height makes the ends round. The fill is chosen by whether the backdrop
// could be drawn, and the children are painted last so they lie on top.
void FindBar::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    // The capsule: frosted glass over the page behind it, else a dense fill.
    auto* s = snapshot->gobj();
    double width = get_width();
    double height = get_height();
    auto capsule = drawing::rect(0, 0, width, height);
    bool dark = isDark(colorScheme(*this));
    bool blurred = m_backdrop.draw(s, capsule, height / 2, GlassCard::frostColor(dark));
    drawing::fillRounded(s, capsule, height / 2, blurred ? GlassCard::frostColor(dark) : (dark ? rgb255(42, 42, 48, 0.94) : rgb255(250, 250, 252, 0.94)));
    Gtk::Box::snapshot_vfunc(snapshot);
}

FindBar::~FindBar()
{
    // Answers still on their way find no bar.
    *m_self = nullptr;
    // However the bar goes (Escape, its button, another tab shown, the
    // page's pane closed), the page loses its marks with it.
    if (m_tab && m_searches > 0)
        PageFind::finish(*m_tab);
}

void FindBar::focusField()
{
    m_field.grab_focus();
}

void FindBar::queryChanged()
{
    m_query = m_field.get_text();
    bool hasText = !m_query.empty();
    m_previous->set_sensitive(hasText);
    m_next->set_sensitive(hasText);
    search(false);
}

// The number goes up before the early return, so clearing the field also makes answers under way
// stale. If "ca" is search 4 and "cat" search 5, a late answer for "ca" carries 4, differs from
// the current 5 and is dropped.
void FindBar::search(bool backwards)
{
    ++m_generation;
    if (m_query.empty() || !m_tab || !m_tab->controller) {
        setFound(std::nullopt);
        return;
    }
    std::weak_ptr<FindBar*> self = m_self;
    uint64_t generation = m_generation;
    bool started = PageFind::find(*m_tab, m_query, backwards ? PageFind::Direction::backwards : PageFind::Direction::forwards,
        [self, generation](bool found) {
            auto bar = self.lock();
            if (!bar || !*bar || (*bar)->m_generation != generation)
                return;
            (*bar)->setFound(found);
        });
    // A search that did not start clears the indicator, which would otherwise keep the result of
    // the previous one.
    if (started)
        ++m_searches;
    else
        setFound(std::nullopt);
}

// No value means that there is no result to show and hides the indicator; true and false choose
// the text and colour. Both classes are removed first so that a change of result never leaves the
// two together.
void FindBar::setFound(std::optional<bool> found)
{
    m_found = found;
    bool shown = found.has_value() && !m_query.empty();
    m_indicator.set_visible(shown);
    m_indicator.remove_css_class("vn-secondary");
    m_indicator.remove_css_class("vn-orange");
    if (shown) {
        m_indicator.set_text(*found ? L("trouvé") : L("aucun résultat"));
        m_indicator.add_css_class(*found ? "vn-secondary" : "vn-orange");
    }
}

void FindBar::close()
{
    // The action captures the store and not the bar, because hiding the bar may destroy it while
    // the action is still running.
    m_store.perform(closeSpring, [&store = m_store] { store.showFind.set(false); });
}

}
