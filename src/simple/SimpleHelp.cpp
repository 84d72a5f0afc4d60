/*
 * Lays out a help sheet from a list of steps: a header with a title and a button, then a scrolling
 * column with one row per step. The steps are data, kept as source strings and translated with L
 * while the rows are built. The rows are made once in the constructor, so they do not follow later
 * changes of the list or the language. The button does nothing to the sheet itself; it calls the
 * dismiss function it was given.
 */
#include "simple/SimpleHelp.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace vantrel {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The constructor takes its steps by value and therefore works on a copy.
const std::vector<SimpleHelp::Step>& SimpleHelp::standardSteps()
{
    static const std::vector<Step> steps {
        { "magnifyingglass", "Chercher quelque chose",
            "Cliquez dans la grande barre en haut, écrivez votre recherche (par exemple « recette de crêpes »), puis appuyez sur la touche Entrée." },
        { "chevron.backward", "Revenir en arrière", "Le bouton « Retour » vous ramène à la page précédente." },
        { "house.fill", "Revenir à l'accueil", "Le bouton « Accueil » affiche vos sites préférés." },
        { "star", "Garder un site sur l'accueil", "Ouvrez le site, puis cliquez sur « Garder » : il apparaît en grand sur l'accueil." },
        { "textformat.size.larger", "Lire plus facilement", "« Plus grand » agrandit le texte de la page. Vantrel s'en souvient pour ce site." },
        { "plus", "Ouvrir une autre page",
            "« Nouvelle page » ouvre une page de plus. Cliquez sur une étiquette pour changer de page, sur la croix pour la fermer." },
        { "exclamationmark.triangle.fill", "En cas de doute",
            "Ne donnez jamais votre mot de passe ou votre carte bancaire à une page qui vous presse ou vous fait peur. Fermez-la avec la croix et demandez à un proche." },
        // The settings are reached from the window's main menu, top left.
        { "gearshape", "Retrouver le mode habituel", "Menu principal › Réglages… › Général › Mode simple." },
    };
    return steps;
}

SimpleHelp::SimpleHelp(std::vector<Step> steps, std::function<void()> dismiss)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 18)
    , m_steps(std::move(steps))
    , m_dismiss(std::move(dismiss))
{
    add_css_class("vn-simple-help");
    set_margin(padding);
    // The margins lie outside the size request, so they are taken off it: 640 - 2 × 30 = 580
    // inside, and 640 again with the margins.
    set_size_request(width - 2 * padding, height - 2 * padding);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* title = Gtk::make_managed<Gtk::Label>(L("Comment ça marche"));
    title->set_xalign(0);
    title->set_hexpand(true);
    applyFont(*title, displayFontName(FontWeight::semibold), 28);
    header->append(*title);
    m_understood = Gtk::make_managed<Gtk::Button>(L("J'ai compris"));
    m_understood->add_css_class("suggested-action");
    m_understood->add_css_class("vn-simple-help-understood");
    m_understood->set_valign(Gtk::Align::CENTER);
    // Clear of the sheet's round close button in the corner.
    m_understood->set_margin_end(14);
    setAccessibleName(*m_understood, L("J'ai compris"));
    m_understood->signal_clicked().connect([this] {
        // An empty dismiss is allowed and makes the button do nothing.
        if (m_dismiss)
            m_dismiss();
    });
    header->append(*m_understood);
    append(*header);

    m_list = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Without horizontal scrolling the rows must fit the width, which is what makes their labels
    // wrap. The list expands to take the height the header leaves.
    m_list->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // The scroll bar gets its own space beside the rows instead of lying over the text.
    m_list->set_overlay_scrolling(false);
    m_list->set_vexpand(true);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    rows->set_margin_end(8);
    // Reads m_steps because the constructor's parameter has already been moved from.
    for (const auto& step : m_steps) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
        row->add_css_class("vn-simple-help-step");
        auto* symbol = Gtk::make_managed<SymbolImage>(step.symbol, 22, FontWeight::semibold);
        symbol->add_css_class("vn-simple-accent");
        // A common width for the symbols, so that the texts of all steps start on one vertical
        // line.
        symbol->set_size_request(34, -1);
        symbol->set_valign(Gtk::Align::START);
        row->append(*symbol);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
        texts->set_hexpand(true);
        auto* stepTitle = Gtk::make_managed<Gtk::Label>(L(step.title));
        stepTitle->set_xalign(0);
        stepTitle->set_wrap(true);
        // Caps the natural width the label asks for, not the width it receives: the text column
        // expands, and the title uses the whole row before it wraps.
        stepTitle->set_max_width_chars(20);
        applyFont(*stepTitle, uiFontName(FontWeight::semibold), 18);
        texts->append(*stepTitle);
        auto* text = Gtk::make_managed<Gtk::Label>(L(step.text));
        text->add_css_class("vn-secondary");
        text->set_xalign(0);
        text->set_wrap(true);
        // Lets a word longer than the line break inside itself, where wrapping between words alone
        // would force the column wider.
        text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        // Wraps in the sheet's width rather than widening it.
        text->set_max_width_chars(20);
        applyFont(*text, uiFontName(FontWeight::regular), 15.5);
        texts->append(*text);
        row->append(*texts);
        rows->append(*row);
    }
    m_list->set_child(*rows);
    append(*m_list);
}

}
