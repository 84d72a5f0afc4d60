/*
 * Builds the row's widgets once, then changes them in place as update, setIcon and setRulesState
 * bring newer states. A press on the main switch goes through switched to the store, and the
 * store's answer comes back through update, which records the new state before it moves the switch
 * so that the signal stops there. The user scripts switch writes its choice in the data folder
 * itself and then tells the engine, if there is one. The widgets are managed by their GTK parents,
 * so the plain pointers kept here own nothing.
 */
#include "extensions/ExtensionRow.h"

#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "extensions/ExtensionEngine.h"
#include "extensions/ExtensionStore.h"
#include "extensions/ExtensionUserScriptsSwitch.h"
#include "platform/Localize.h"

#include <gdkmm/texture.h>
#include <glibmm/bytes.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>
#include <gtkmm/switch.h>

#include <algorithm>

namespace vantrel {

namespace {

// The button has no text of its own, so the tooltip, given untranslated, also serves as its name
// for assistive tools. The button is managed: the caller has to put it in a container.
Gtk::Button* iconButton(const std::string& symbol, const std::string& tooltip)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*Gtk::make_managed<SymbolImage>(symbol, 13));
    button->add_css_class("flat");
    button->set_valign(Gtk::Align::CENTER);
    setTooltip(*button, L(tooltip));
    setAccessibleName(*button, L(tooltip));
    return button;
}

}

Gtk::Widget* symbolBeforeWrappingText(const std::string& symbol, double symbolSize, Gtk::Align symbolAlign, int spacing, Gtk::Label& label)
{
    auto* line = Gtk::make_managed<Gtk::Overlay>();
    auto* image = Gtk::make_managed<SymbolImage>(symbol, symbolSize);
    image->set_halign(Gtk::Align::START);
    image->set_valign(symbolAlign);
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    // An overlay takes its size from its main child, not from the symbol laid over it, so the room
    // for the symbol must be reserved by hand. A symbol 11 wide with a spacing of 4 gives the
    // label a start margin of 15.
    image->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    label.set_margin_start(natural + spacing);
    line->set_child(label);
    line->add_overlay(*image);
    return line;
}

ExtensionRow::ExtensionRow(ExtensionStore& store, const InstalledExtension& extension)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10)
    , m_store(store)
    , m_extension(extension)
{
    add_css_class("vn-extension-row");

    m_icon = Gtk::make_managed<Gtk::Box>();
    m_icon->add_css_class("vn-extension-icon");
    m_icon->set_size_request(24, 24);
    // The row's lines under the name come and go as an extension's rules
    // are read, counted and put in effect: the icon, the text and the
    // controls keep to the top of the row, so that none of them moves as
    // the row grows (a control would move under the pointer about to press
    // it). The icon and the text sit centred on the controls' band.
    m_icon->set_valign(Gtk::Align::START);
    m_icon->set_margin_top(5);
    m_icon->set_halign(Gtk::Align::CENTER);
    m_icon->set_hexpand(false);
    append(*m_icon);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    text->set_valign(Gtk::Align::START);
    text->set_margin_top(2);
    text->set_hexpand(true);
    m_name = Gtk::make_managed<Gtk::Label>();
    m_name->add_css_class("vn-extension-name");
    m_name->set_xalign(0);
    m_name->set_ellipsize(Pango::EllipsizeMode::END);
    m_source = Gtk::make_managed<Gtk::Label>();
    m_source->add_css_class("vn-extension-source");
    m_source->add_css_class("dim-label");
    m_source->set_xalign(0);
    text->append(*m_name);
    text->append(*m_source);
    // The network rules' line and, in orange, what of them is left out:
    // each extension says its own, whatever the others do.
    m_rulesProgress = Gtk::make_managed<Gtk::Label>();
    m_rulesProgress->add_css_class("vn-extension-source");
    m_rulesProgress->add_css_class("dim-label");
    m_rulesProgress->set_xalign(0);
    m_rulesProgress->set_wrap(true);
    m_rulesProgress->set_visible(false);
    text->append(*m_rulesProgress);
    m_rulesProblem = Gtk::make_managed<Gtk::Label>();
    m_rulesProblem->set_xalign(0);
    m_rulesProblem->set_wrap(true);
    // Breaks inside a word where it must, so that a long unbroken text cannot force the row wider.
    m_rulesProblem->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_rulesProblem->set_hexpand(true);
    m_rulesProblem->set_selectable(true);
    // It shows as the rules take effect, when the machine is busiest.
    auto* problemLine = symbolBeforeWrappingText("exclamationmark.triangle.fill", 11, Gtk::Align::START, 4, *m_rulesProblem);
    problemLine->add_css_class("vn-extension-warning");
    problemLine->add_css_class("vn-extension-error");
    problemLine->add_css_class("vn-extension-rules-problem");
    problemLine->set_visible(false);
    // The whole line is kept, not just its label, so that the symbol and the text are hidden
    // together.
    m_rulesProblemLine = problemLine;
    text->append(*problemLine);
    // Off until the person turns it on, as in Chrome.
    auto asked = requestedAccess(extension.folder).permissions;
    // Looked up once, as the row is built: update does not add or remove this switch for a newer
    // version of the extension.
    if (std::find(asked.begin(), asked.end(), "userScripts") != asked.end()) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        line->add_css_class("vn-extension-user-scripts");
        auto* label = Gtk::make_managed<Gtk::Label>(L("Autoriser les scripts utilisateur"));
        label->add_css_class("dim-label");
        label->set_xalign(0);
        m_userScripts = Gtk::make_managed<Gtk::Switch>();
        m_userScripts->set_valign(Gtk::Align::CENTER);
        // Set before the signal is connected, so that showing the stored choice does not run the
        // handler.
        m_userScripts->set_active(userScriptsAllowed(store.dataFolder(), extension.id));
        setAccessibleName(*m_userScripts, L("Autoriser les scripts utilisateur"));
        m_userScripts->property_active().signal_changed().connect([this] {
            bool allowed = m_userScripts->get_active();
            if (allowed == userScriptsAllowed(m_store.dataFolder(), m_extension.id))
                return;
            setUserScriptsAllowed(m_store.dataFolder(), m_extension.id, allowed);
            // The engine is asked for at each change, not kept; the choice is stored first, so
            // that it holds without an engine too.
            if (ExtensionEngine* engine = m_store.engine())
                engine->userScriptsSwitched(m_extension.id);
        });
        line->append(*label);
        line->append(*m_userScripts);
        text->append(*line);
    }
    append(*text);

    auto* controls = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    controls->set_valign(Gtk::Align::START);
    append(*controls);
    m_switch = Gtk::make_managed<Gtk::Switch>();
    m_switch->set_valign(Gtk::Align::CENTER);
    // Already connected when update first sets the switch at the end of the constructor; switched
    // ignores that change.
    m_switch->property_active().signal_changed().connect(sigc::mem_fun(*this, &ExtensionRow::switched));
    controls->append(*m_switch);

    // The options page needs a running extension.
    if (store.engine()) {
        m_options = iconButton("gearshape", "Réglages de l'extension");
        m_options->signal_clicked().connect([this] {
            if (ExtensionEngine* engine = m_store.engine())
                engine->openOptionsPage(m_extension.id);
        });
        controls->append(*m_options);
    }

    m_remove = iconButton("trash", "Retirer");
    m_remove->add_css_class("vn-extension-remove");
    // At once and without a question; the pane redraws after the click.
    m_remove->signal_clicked().connect([this] { m_store.remove(m_extension); });
    controls->append(*m_remove);

    // Comes after the name, source and switch exist, since update writes to all three.
    update(extension);
    // The icon box is still empty, so the early return in setIcon does not apply and the symbol is
    // put in.
    setIcon(std::nullopt);
}

std::string ExtensionRow::sourceText(const std::string& id)
{
    return id.rfind("local-", 0) == 0 ? L("Dossier local") : L("Chrome Web Store");
}

void ExtensionRow::update(const InstalledExtension& extension)
{
    // Must come before set_active below. If the store turned the extension on, the switch's signal
    // finds active equal to m_extension.enabled and switched returns; with the old record it would
    // call the store again.
    m_extension = extension;
    m_name->set_text(extension.name);
    m_source->set_text(sourceText(extension.id));
    setAccessibleName(*m_switch, extension.name);
    if (m_switch->get_active() != extension.enabled)
        m_switch->set_active(extension.enabled);
}

void ExtensionRow::setIcon(const std::optional<std::string>& encodedImage)
{
    // The child test lets the first call through, when both sides are still empty optionals.
    if (m_icon->get_first_child() && encodedImage == m_iconBytes)
        return;
    // Kept even if the decoding below fails, so that the same bad bytes are not decoded at every
    // call.
    m_iconBytes = encodedImage;
    while (auto* child = m_icon->get_first_child())
        m_icon->remove(*child);
    if (encodedImage) {
        try {
            auto bytes = Glib::Bytes::create(encodedImage->data(), encodedImage->size());
            auto texture = Gdk::Texture::create_from_bytes(bytes);
            auto* picture = Gtk::make_managed<Gtk::Picture>(texture);
            picture->set_content_fit(Gtk::ContentFit::FILL);
            picture->set_size_request(24, 24);
            // Lets an image larger than 24 by 24 be drawn at the requested size instead of asking
            // for its own.
            picture->set_can_shrink(true);
            m_icon->append(*picture);
            return;
        } catch (const Glib::Error&) {
            // An icon that cannot be decoded shows the symbol.
        }
    }
    auto* symbol = Gtk::make_managed<SymbolImage>("puzzlepiece.extension", 18);
    symbol->set_halign(Gtk::Align::CENTER);
    symbol->set_valign(Gtk::Align::CENTER);
    m_icon->append(*symbol);
}

void ExtensionRow::setRulesState(const ExtensionRulesState& state)
{
    // An unchanged text is not set again, as the same state may be reported repeatedly.
    if (std::string(m_rulesProgress->get_text()) != state.progress)
        m_rulesProgress->set_text(state.progress);
    m_rulesProgress->set_visible(!state.progress.empty());
    if (std::string(m_rulesProblem->get_text()) != state.problem)
        m_rulesProblem->set_text(state.problem);
    m_rulesProblemLine->set_visible(!state.problem.empty());
}

void ExtensionRow::switched()
{
    bool active = m_switch->get_active();
    // A change the store itself made shows here without going back to it.
    if (active == m_extension.enabled)
        return;
    // m_extension is not changed here: the new state reaches it through update, from the store's
    // record.
    m_store.setEnabled(m_extension, active);
}

}
