#include "pages/KeepCard.h"

#include "browser/BrowserHooks.h"
#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "library/NotebookStore.h"
#include "platform/LocaleText.h"
#include "pages/PageEnvironment.h"
#include "pages/PageLabels.h"
#include "platform/Localize.h"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/overlay.h>

#include <algorithm>
#include <cstdint>

namespace vantrel {

namespace {

// The accent bar: as tall as the passage, 3 pt wide.
class AccentBar final : public Gtk::Widget {
public:
    AccentBar()
    {
        set_size_request(3, -1);
        add_css_class("vn-keep-accent");
    }
};

}

KeepCard::KeepCard(PageEnvironment& environment)
    : GlassCard(14, 0.12)
    , m_environment(environment)
{
    add_css_class("vn-keep-card");
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    stack->set_margin(14);

    auto* passage = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    passage->append(*Gtk::make_managed<AccentBar>());
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    texts->set_hexpand(true);
    // A passage kept whole may run to thousands of characters: the card
    // shows its beginning, and the rest on demand in a text view, which lays
    // out long texts once instead of at every measure of the page.
    m_text = pageLabel({}, FontWeight::semibold, 14, TextTone::primary, 0);
    m_text->set_lines(excerptLines);
    m_text->set_ellipsize(Pango::EllipsizeMode::END);
    m_text->set_selectable(true);
    m_text->set_hexpand(true);
    texts->append(*m_text);
    m_more = textButton("Afficher tout", [this] {
        setShowsWholeText(!m_showsWholeText);
        if (wholeTextChanged)
            wholeTextChanged(m_item.id, m_showsWholeText);
    });
    m_more->add_css_class("vn-keep-more");
    m_more->set_halign(Gtk::Align::START);
    m_more->set_visible(false);
    texts->append(*m_more);
    passage->append(*texts);
    stack->append(*passage);

    m_note = Gtk::make_managed<Gtk::TextView>();
    m_note->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    // Tab goes on to the next control, as everywhere on the page.
    m_note->set_accepts_tab(false);
    m_note->add_css_class("vn-keep-note");
    m_note->add_css_class("vn-secondary");
    setAccessibleName(*m_note, L("Ajouter une note perso…"));
    setTooltip(*m_note, L("Ajouter une note perso…"));
    // A text view has no placeholder of its own: the prompt lies over the
    // empty field and lets the clicks through to it.
    m_notePlaceholder = pageLabel(L("Ajouter une note perso…"), FontWeight::regular, 12.5, TextTone::tertiary);
    m_notePlaceholder->add_css_class("vn-keep-note-placeholder");
    m_notePlaceholder->set_halign(Gtk::Align::START);
    m_notePlaceholder->set_valign(Gtk::Align::START);
    m_notePlaceholder->set_can_target(false);
    m_note->get_buffer()->signal_changed().connect([this] {
        m_notePlaceholder->set_visible(m_note->get_buffer()->size() == 0);
        if (!m_loading)
            noteEdited(m_note->get_buffer()->get_text());
    });
    auto* noteOverlay = Gtk::make_managed<Gtk::Overlay>();
    noteOverlay->set_child(*m_note);
    noteOverlay->add_overlay(*m_notePlaceholder);
    stack->append(*noteOverlay);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_link = Gtk::make_managed<Gtk::Button>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    content->append(*Gtk::make_managed<SymbolImage>("arrow.up.right.square", 11));
    m_linkTitle = pageLabel({}, FontWeight::regular, 11);
    content->append(*m_linkTitle);
    m_link->set_child(*content);
    m_link->add_css_class("flat");
    m_link->add_css_class("vn-keep-link");
    m_link->signal_clicked().connect(sigc::mem_fun(*this, &KeepCard::openPage));
    m_link->set_visible(false);
    footer->append(*m_link);
    footer->append(*spacer());
    m_date = pageLabel({}, FontWeight::regular, 10.5, TextTone::tertiary);
    footer->append(*m_date);
    auto* hoverButtons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    hoverButtons->append(*symbolButton("doc.on.doc", "Copier", 12, [this] { copyText(); }));
    auto* trash = symbolButton("trash", "Supprimer", 12, [this] { deleteKeep(); });
    trash->add_css_class("vn-destructive");
    hoverButtons->append(*trash);
    hoverButtons->set_visible(false);
    m_hoverButtons = hoverButtons;
    footer->append(*hoverButtons);
    stack->append(*footer);
    setChild(stack);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);
}

KeepCard::KeepCard(PageEnvironment& environment, const KeepItem& item)
    : KeepCard(environment)
{
    bind(item, false);
}

void KeepCard::bind(const KeepItem& item, bool showsWholeText)
{
    bool sameKeep = item.id == m_item.id;
    bool sameText = sameKeep && item.text == m_item.text;
    m_item = item;
    if (!sameText) {
        // The beginning stands as one paragraph, so that the line limit
        // holds for it as a whole.
        auto excerpt = labelExcerpt(item.text, excerptCharacters, SIZE_MAX, true);
        m_text->set_text(excerpt.text);
        m_more->set_visible(excerpt.cut || item.text.find('\n') != std::string::npos);
        if (m_wholeText)
            m_wholeText->get_buffer()->set_text("");
        m_showsWholeText = false;
    }
    // The store holds the note: a card shown anew, or a note changed by
    // another view, shows it as stored. A note typed here is already there.
    if (!sameKeep || std::string(m_note->get_buffer()->get_text()) != item.note) {
        m_loading = true;
        m_note->get_buffer()->set_text(item.note);
        m_loading = false;
    }
    m_notePlaceholder->set_visible(item.note.empty());

    m_link->set_visible(item.url.has_value());
    m_linkTitle->set_text(item.pageTitle);
    m_linkTitle->set_visible(!item.pageTitle.empty());
    setAccessibleName(*m_link, item.pageTitle.empty() ? std::string(L("Ouvrir la page")) : item.pageTitle);
    m_date->set_text(relativeDate(item.date, m_environment.clock()));
    setShowsWholeText(showsWholeText && m_more->get_visible());
}

Gtk::Button* KeepCard::linkButton()
{
    return m_link->get_visible() ? m_link : nullptr;
}

Gtk::Button* KeepCard::moreButton()
{
    return m_more->get_visible() ? m_more : nullptr;
}

void KeepCard::setHover(bool hover)
{
    setOpacity(hover ? 0.2 : 0.12);
    m_hoverButtons->set_visible(hover);
}

void KeepCard::setShowsWholeText(bool shows)
{
    if (!m_more->get_visible())
        shows = false;
    m_showsWholeText = shows;
    if (shows && !m_wholeText) {
        m_wholeText = Gtk::make_managed<Gtk::TextView>();
        m_wholeText->set_editable(false);
        m_wholeText->set_cursor_visible(false);
        m_wholeText->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
        m_wholeText->add_css_class("vn-keep-whole");
        setAccessibleName(*m_wholeText, L("Passage entier"));
        m_wholeText->insert_after(*m_text->get_parent(), *m_text);
    }
    // Only valid UTF-8 goes into the buffer, as into the excerpt; a card
    // shown for another keep lets the whole passage go.
    if (shows && m_wholeText->get_buffer()->size() == 0)
        m_wholeText->get_buffer()->set_text(labelExcerpt(m_item.text, SIZE_MAX, SIZE_MAX, false).text);
    m_text->set_visible(!shows);
    if (m_wholeText)
        m_wholeText->set_visible(shows);
    std::string label = shows ? L("Réduire") : L("Afficher tout");
    m_more->set_label(label);
    setAccessibleName(*m_more, label);
}

void KeepCard::openPage()
{
    if (m_item.url)
        openRecordInNewTab(m_environment.browser, m_item.url);
}

void KeepCard::copyText()
{
    writeToClipboard(m_item.text);
}

void KeepCard::deleteKeep()
{
    m_environment.notebook.deleteKeep(m_item.id);
}

void KeepCard::noteEdited(const std::string& note)
{
    m_item.note = note;
    // Another view (the library panel) may have changed this keep since the
    // card was made: only the note is this card's to change.
    const auto& keeps = m_environment.notebook.keeps.get();
    auto stored = std::find_if(keeps.begin(), keeps.end(), [&](const KeepItem& keep) { return keep.id == m_item.id; });
    if (stored == keeps.end())
        return;
    KeepItem updated = *stored;
    updated.note = note;
    m_environment.notebook.updateKeep(updated);
}

}
