/*
 * Builds the question card over a full-size backdrop and carries out the answer. The buttons and
 * keys lead to decide, which records the tab, stores the policy, clears the prompt and removes the
 * tab, in that order. A click on the backdrop leads to dismiss, which only clears the prompt.
 * Clearing it can end this view, so both methods first copy the browser reference they still need.
 */
#include "shell/LogbookPromptView.h"

#include "browser/BrowserStore.h"
#include "browser/LogbookSink.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/GlassCard.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/shortcutcontroller.h>

namespace vantrel {

namespace {

constexpr Animation closingSpring = Animation::spring(0.5, 1.0);

Gtk::Label* makeLabel(const std::string& text, FontWeight weight, double size)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*label, uiFontName(weight), size);
    label->set_wrap(true);
    label->set_justify(Gtk::Justification::CENTER);
    // A natural width of one character keeps a long title from widening the card; with hexpand
    // set, the label takes the width the card gives it and wraps there.
    label->set_max_width_chars(1);
    label->set_hexpand(true);
    return label;
}

}

LogbookPromptView::LogbookPromptView(BrowserStore& browser, SettingsStore& settings, LogbookSink* logbook, std::shared_ptr<BrowserTab> tab)
    : m_browser(browser)
    , m_settings(settings)
    , m_logbook(logbook)
    , m_tab(std::move(tab))
{
    add_css_class("vn-logbook-prompt");
    set_hexpand(true);
    set_vexpand(true);

    auto* backdrop = Gtk::make_managed<Gtk::Box>();
    backdrop->add_css_class("vn-prompt-backdrop");
    backdrop->set_hexpand(true);
    backdrop->set_vexpand(true);
    auto click = Gtk::GestureClick::create();
    // The gesture sits on the backdrop, which is a sibling of the card and not its parent, so
    // clicks inside the card do not reach it.
    click->signal_released().connect([this](int, double, double) { dismiss(); });
    backdrop->add_controller(click);
    set_child(*backdrop);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    content->set_margin(26);
    // 380 less the 26 of margin on both sides leaves 328 for the content.
    content->set_size_request(static_cast<int>(cardWidth - 52), -1);

    auto* symbol = Gtk::make_managed<SymbolImage>("archivebox.fill", 30);
    symbol->setGradient(LinearGradient { { { Color::fromHex("#BFF4FF"), 0 }, { Color::fromHex("#EB6371"), 1 } }, UnitPoint::top(), UnitPoint::bottom() });
    symbol->set_halign(Gtk::Align::CENTER);
    content->append(*symbol);

    // Without a tab the question is still built, with an empty title.
    m_question = makeLabel(question(m_tab ? m_tab->displayTitle() : std::string()), FontWeight::semibold, 13);
    content->append(*m_question);
    auto* explanation = makeLabel(L("Vous pourrez le rouvrir à tout moment, sous-onglets compris."), FontWeight::regular, 12);
    explanation->add_css_class("vn-secondary");
    content->append(*explanation);

    m_remember = Gtk::make_managed<Gtk::CheckButton>(L("Ne plus demander"));
    m_remember->set_halign(Gtk::Align::CENTER);
    setAccessibleName(*m_remember, L("Ne plus demander"));
    content->append(*m_remember);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::CENTER);
    m_discard = Gtk::make_managed<Gtk::Button>(L("Fermer sans garder"));
    setAccessibleName(*m_discard, L("Fermer sans garder"));
    m_discard->signal_clicked().connect([this] { decide(false); });
    m_keep = Gtk::make_managed<Gtk::Button>(L("Garder"));
    m_keep->add_css_class("suggested-action");
    m_keep->add_css_class("vn-prompt-default");
    setAccessibleName(*m_keep, L("Garder"));
    m_keep->signal_clicked().connect([this] { decide(true); });
    buttons->append(*m_discard);
    buttons->append(*m_keep);
    content->append(*buttons);

    auto* card = Gtk::make_managed<GlassCard>(20, 0.25);
    card->setFloating(true);
    card->add_css_class("vn-prompt-card");
    card->setChild(content);
    card->set_halign(Gtk::Align::CENTER);
    card->set_valign(Gtk::Align::CENTER);
    add_overlay(*card);

    // Return keeps, Escape closes without keeping, wherever the focus is.
    auto keys = Gtk::ShortcutController::create();
    // Global scope lets the shortcuts fire whichever widget of the window has the focus; a local
    // scope would need it inside this view.
    keys->set_scope(Gtk::ShortcutScope::GLOBAL);
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Return), Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        decide(true);
        return true;
    })));
    // The keypad's Enter has a key value of its own, so the Return trigger does not cover it.
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_KP_Enter), Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        decide(true);
        return true;
    })));
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape), Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        // Escape is an answer and not a dismissal: the tab closes, and a ticked box stores the
        // "never" policy.
        decide(false);
        return true;
    })));
    add_controller(keys);
    // The focus can only be taken once the view is in a window, so this waits for the map signal
    // instead of running in the constructor.
    signal_map().connect([this] { m_keep->grab_focus(); });
}

std::string LogbookPromptView::question(const std::string& displayTitle)
{
    return L("Garder « ") + displayTitle + L(" » dans le Logbook ?");
}

void LogbookPromptView::setRemember(bool remember)
{
    m_remember->set_active(remember);
}

// Takes both answers, and with either one an open tab closes; keep only decides whether it is
// recorded first and which policy a ticked box stores.
void LogbookPromptView::decide(bool keep)
{
    // The prompt's tab may have closed some other way while it was asked
    // about (its space deleted, the private session wiped): the question is
    // then moot, and nothing is recorded or removed.
    std::shared_ptr<BrowserTab> tab = m_tab;
    // Both the identifier and the object must match, so another tab object found under the same
    // identifier does not count as this one. The local pointer also keeps the tab alive until
    // removeTab below.
    bool stillOpen = tab && m_browser.tabWithID(tab->id) == tab;
    // The entry is made from the tab while it is still in the browser, before removeTab. Without a
    // logbook the tab closes unrecorded.
    if (stillOpen && keep && m_logbook)
        m_logbook->add(ClosedTab::from(*tab));
    // With the box ticked, keeping stores "always" and discarding stores "never"; an unticked box
    // leaves the policy as it was.
    if (stillOpen && m_remember->get_active())
        m_settings.logbookPolicy.set(keep ? LogbookPolicy::always : LogbookPolicy::never);
    // This view goes with the prompt: nothing of it is touched after this.
    BrowserStore& browser = m_browser;
    // The prompt is cleared even when the tab has already gone, otherwise the question would stay
    // on screen with nothing to close.
    browser.perform(closingSpring, [&browser] { browser.logbookPrompt.set(nullptr); });
    if (stillOpen)
        browser.removeTab(tab);
}

// Neither the tab nor the policy is touched, even if the box is ticked. The prompt is cleared
// directly, without the closing spring.
void LogbookPromptView::dismiss()
{
    BrowserStore& browser = m_browser;
    browser.logbookPrompt.set(nullptr);
}

}
