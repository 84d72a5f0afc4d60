/*
 * Shows the pairing code of a remote in a pill that slides down from the top. The constructor
 * builds the fixed layout and subscribes to the pair code signal; receivePairCode then fills the
 * two changing labels and drives the revealer and the pill's "shown" class together. A code opens
 * the banner and an empty optional closes it.
 */
#include "tv/RemotePairBanner.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "tv/TVNotifications.h"

#include <pangomm/attrlist.h>

namespace vantrel {

RemotePairBanner::RemotePairBanner(TVNotifications& notifications)
    : m_pill(Gtk::Orientation::HORIZONTAL, 18)
    , m_texts(Gtk::Orientation::VERTICAL, 2)
{
    installAreaStylesheet("remote.css");
    add_css_class("remote-pair-banner");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::START);
    set_can_target(false);
    set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    set_transition_duration(transitionMilliseconds);
    // Starts closed; receivePairCode opens it.
    set_reveal_child(false);

    m_pill.add_css_class("remote-pair-pill");
    // Room around the pill for its shadow, which the revealer would clip.
    m_pill.set_margin_top(topMargin);
    m_pill.set_margin_start(32);
    m_pill.set_margin_end(32);
    m_pill.set_margin_bottom(44);

    auto* symbol = Gtk::make_managed<SymbolImage>("appletvremote.gen4.fill", 30);
    symbol->add_css_class("remote-pair-symbol");
    symbol->set_valign(Gtk::Align::CENTER);
    m_pill.append(*symbol);

    m_titleLabel.set_text(L("Code télécommande"));
    applyFont(m_titleLabel, uiFontName(FontWeight::semibold), 15);
    m_titleLabel.add_css_class("remote-pair-title");
    m_titleLabel.set_xalign(0);
    // The device name is shown as plain text, so an ampersand in it is not read as markup.
    m_deviceLabel.set_use_markup(false);
    applyFont(m_deviceLabel, uiFontName(FontWeight::regular), 13);
    m_deviceLabel.add_css_class("remote-pair-device");
    m_deviceLabel.set_xalign(0);
    m_texts.set_valign(Gtk::Align::CENTER);
    m_texts.append(m_titleLabel);
    m_texts.append(m_deviceLabel);
    m_pill.append(m_texts);

    m_codeLabel.set_use_markup(false);
    applyFont(m_codeLabel, displayFontName(FontWeight::bold), 44);
    {
        // The spacing is added to the label's present attributes, because setting a fresh list
        // would drop those already there. PANGO_SCALE converts the 8 to Pango's units.
        auto attributes = m_codeLabel.get_attributes();
        auto spacing = Pango::Attribute::create_attr_letter_spacing(8 * PANGO_SCALE);
        attributes.insert(spacing);
        m_codeLabel.set_attributes(attributes);
    }
    m_codeLabel.add_css_class("remote-pair-code");
    m_codeLabel.set_valign(Gtk::Align::CENTER);
    m_pill.append(m_codeLabel);

    set_child(m_pill);
    // Nothing in the banner is reached by the pointer.
    m_pill.set_can_target(false);

    m_connections += notifications.pairCode.connect(sigc::mem_fun(*this, &RemotePairBanner::receivePairCode));
}

RemotePairBanner::~RemotePairBanner() = default;

void RemotePairBanner::receivePairCode(const std::optional<RemotePairCode>& code)
{
    if (code) {
        m_code = code->code;
        m_device = code->device;
        m_codeLabel.set_text(code->code);
        m_deviceLabel.set_text(formatL("À taper sur « %@ »", { m_device }));
        // Gives the pill one name holding both title and code, renewed with each code.
        setAccessibleName(m_pill, L("Code télécommande") + std::string(" ") + code->code);
    } else {
        // The labels keep their last text, so the pill does not go blank while it slides away.
        m_code.reset();
    }
    // The pill fades while it slides.
    if (m_code)
        m_pill.add_css_class("shown");
    else
        m_pill.remove_css_class("shown");
    set_reveal_child(m_code.has_value());
}

}
