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

#include <algorithm>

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

KeepCard::KeepCard(PageEnvironment& environment, const KeepItem& item)
    : GlassCard(14, 0.12)
    , m_environment(environment)
    , m_item(item)
{
    add_css_class("vn-keep-card");
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    stack->set_margin(14);

    auto* passage = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    passage->append(*Gtk::make_managed<AccentBar>());
    m_text = pageLabel(item.text, FontWeight::semibold, 14, TextTone::primary, 0);
    m_text->set_selectable(true);
    m_text->set_hexpand(true);
    passage->append(*m_text);
    stack->append(*passage);

    m_note = Gtk::make_managed<Gtk::TextView>();
    m_note->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    m_note->add_css_class("vn-keep-note");
    m_note->add_css_class("vn-secondary");
    setAccessibleName(*m_note, L("Ajouter une note perso…"));
    setTooltip(*m_note, L("Ajouter une note perso…"));
    m_loading = true;
    m_note->get_buffer()->set_text(item.note);
    m_loading = false;
    m_note->get_buffer()->signal_changed().connect([this] {
        if (!m_loading)
            noteEdited(m_note->get_buffer()->get_text());
    });
    stack->append(*m_note);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    if (item.url) {
        m_link = Gtk::make_managed<Gtk::Button>();
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        content->append(*Gtk::make_managed<SymbolImage>("arrow.up.right.square", 11));
        if (!item.pageTitle.empty())
            content->append(*pageLabel(item.pageTitle, FontWeight::regular, 11));
        m_link->set_child(*content);
        m_link->add_css_class("flat");
        m_link->add_css_class("vn-keep-link");
        setAccessibleName(*m_link, item.pageTitle.empty() ? std::string(L("Ouvrir la page")) : item.pageTitle);
        m_link->signal_clicked().connect(sigc::mem_fun(*this, &KeepCard::openPage));
        footer->append(*m_link);
    }
    footer->append(*spacer());
    footer->append(*pageLabel(relativeDate(item.date, environment.clock()), FontWeight::regular, 10.5, TextTone::tertiary));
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

void KeepCard::setHover(bool hover)
{
    setOpacity(hover ? 0.2 : 0.12);
    m_hoverButtons->set_visible(hover);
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
