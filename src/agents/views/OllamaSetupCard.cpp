/*
 * Draws the local engine's setup card and its warning from the installer's current phase. The
 * constructor builds the fixed parts once, with empty labels, and leaves the changing row at the
 * bottom to update(). A change of phase, of the chosen model or, once the engine is ready, of the
 * model list runs update() again. That method takes its words from the static text functions,
 * which depend on their arguments alone, and rebuilds the row unless a progress bar can just be
 * moved. Clicks go to the installer, and what they cause comes back as a new phase.
 */
#include "agents/views/OllamaSetupCard.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gtkmm/spinner.h>

#include <unistd.h>

#include <cmath>

#include <algorithm>

namespace vantrel {

namespace {

uint64_t physicalMemory()
{
    // sysconf answers -1 when it cannot tell. Both values are checked before the cast, since -1
    // turned into an unsigned number would pass for an enormous memory.
    long pages = sysconf(_SC_PHYS_PAGES);
    long size = sysconf(_SC_PAGE_SIZE);
    // Widened before the product: where long has 32 bits, 4 GiB or more would overflow it.
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

std::string percent(double progress)
{
    // Cut toward zero: 0.999 is 99 %, never 100 % before the end.
    return std::to_string(static_cast<long long>(std::trunc(progress * 100))) + " %";
}

// Wraps inside a word when it must, so that a long model name cannot force the card wider. The
// label is managed: the caller has to append it to a container, which then owns it.
Gtk::Label* wrapped(const std::string& text, const char* cssClass)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->add_css_class(cssClass);
    return label;
}

}

// The warning

int64_t OllamaWarning::memoryGB(uint64_t physicalBytes)
{
    // Adding a half before the floor rounds to the nearest GiB: 15.5 gives 16, while 15.4 gives
    // 15.9 and so 15.
    return static_cast<int64_t>(std::floor(double(physicalBytes) / double(uint64_t(1) << 30) + 0.5));
}

int64_t OllamaWarning::memoryGB()
{
    return memoryGB(physicalMemory());
}

std::vector<std::string> OllamaWarning::texts(uint64_t physicalBytes)
{
    std::vector<std::string> list {
        L("Serveur local (Ollama / Modèles tiers)"),
        L("L'exécution de modèles de langage volumineux en local sollicite intensément le processeur, la mémoire et la batterie. Sur les machines à refroidissement passif, cela peut entraîner une surchauffe, des ralentissements sévères ou des arrêts forcés du système."),
        L("Cette option est réservée aux utilisateurs avertis disposant d'un matériel adapté : un ordinateur avec ventilation active et 16 Go de mémoire minimum. L'équipe de Vantrel décline toute responsabilité quant aux instabilités système ou pertes de données causées par l'utilisation de modèles tiers non calibrés."),
    };
    // The limit applies to the rounded size. A computer sold with 16 GB reports slightly less, as
    // the system keeps a part; at 15.6 GiB it still counts as 16 and gets no extra line.
    int64_t memory = memoryGB(physicalBytes);
    if (memory <= 15)
        list.push_back(formatL("Cet ordinateur a %@ Go de mémoire.", { std::to_string(memory) }));
    return list;
}

OllamaWarning::OllamaWarning()
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6)
{
    installAreaStylesheet("localengine.css");
    add_css_class("ollama-warning");
    auto list = texts(physicalMemory());
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<SymbolImage>("exclamationmark.triangle.fill", 12.5, FontWeight::bold);
    icon->add_css_class("ollama-warning-title");
    header->append(*icon);
    header->append(*wrapped(list[0], "ollama-warning-title"));
    append(*header);
    // The positions are those of texts(): 0 is the title, already placed beside the icon, and 3 is
    // the memory line, there only on a small machine. A text inserted before it would take over
    // its style.
    for (size_t index = 1; index < list.size(); ++index)
        append(*wrapped(list[index], index == 3 ? "ollama-warning-memory" : "ollama-warning-text"));
}

// The card

std::string OllamaSetupCard::title(const OllamaPhase& phase)
{
    // The default covers the phases before a server is usable as well as the failed one, whose
    // reason update() shows below in the row.
    switch (phase.kind) {
    case OllamaPhase::Kind::noModel:
        return L("Il manque un modèle");
    case OllamaPhase::Kind::ready:
        return L("Moteur local prêt");
    default:
        return L("Les Narvés attendent leur moteur");
    }
}

std::string OllamaSetupCard::subtitle(const OllamaPhase& phase, const OllamaRecommended& recommended)
{
    if (phase.kind == OllamaPhase::Kind::noModel)
        return recommended.label + L(". Tout reste sur votre ordinateur.");
    if (phase.kind == OllamaPhase::Kind::ready)
        return L("Les Narvés réfléchissent entièrement sur cet ordinateur.");
    return formatL("Installez Ollama en un clic : il fait tourner %@ directement sur votre ordinateur. Gratuit, rien ne quitte l'appareil.", { recommended.label });
}

std::optional<std::string> OllamaSetupCard::progressText(const OllamaPhase& phase)
{
    // A null result tells update() to draw no progress row. Downloading and pulling must keep a
    // text here, because update() dereferences it for them without a check.
    switch (phase.kind) {
    case OllamaPhase::Kind::checking:
    case OllamaPhase::Kind::starting:
        return L("Démarrage…");
    case OllamaPhase::Kind::installing:
        return L("Installation…");
    case OllamaPhase::Kind::downloading:
        return L("Téléchargement d'Ollama… ") + percent(phase.progress);
    case OllamaPhase::Kind::pulling:
        return phase.text + " " + percent(phase.progress);
    default:
        return std::nullopt;
    }
}

std::vector<std::string> OllamaSetupCard::buttonTitles(const OllamaPhase& phase, const OllamaRecommended& recommended)
{
    // Phases at work offer no button, so an install or a download cannot be started twice from
    // here. The ready phase has none either: update() adds its own when the model in use is
    // missing.
    switch (phase.kind) {
    case OllamaPhase::Kind::unknown:
    case OllamaPhase::Kind::notInstalled:
        return { L("Installer Ollama + ") + recommended.id };
    case OllamaPhase::Kind::noModel:
        return { L("Télécharger ") + recommended.id + " (" + recommended.ram + ")" };
    case OllamaPhase::Kind::failed:
        return { L("Réessayer") };
    default:
        return {};
    }
}

OllamaSetupCard::OllamaSetupCard(OllamaInstaller& installer, SettingsStore& settings, Warning warning)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12)
    , m_installer(installer)
    , m_settings(settings)
{
    installAreaStylesheet("localengine.css");
    add_css_class("ollama-card");
    if (warning == Warning::inside) {
        m_warning = Gtk::make_managed<OllamaWarning>();
        append(*m_warning);
    }

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* tile = Gtk::make_managed<Gtk::Box>();
    tile->add_css_class("ollama-tile");
    tile->set_size_request(34, 34);
    tile->set_valign(Gtk::Align::CENTER);
    tile->set_hexpand(false);
    auto* chip = Gtk::make_managed<SymbolImage>("cpu", 15, FontWeight::semibold);
    chip->set_hexpand(true);
    chip->set_halign(Gtk::Align::CENTER);
    chip->set_valign(Gtk::Align::CENTER);
    tile->append(*chip);
    header->append(*tile);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    titles->set_hexpand(true);
    m_title = wrapped("", "ollama-title");
    m_subtitle = wrapped("", "ollama-subtitle");
    titles->append(*m_title);
    titles->append(*m_subtitle);
    header->append(*titles);
    append(*header);

    m_actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    append(*m_actions);

    // Connected once the labels and the row exist, since update() writes to them without checking
    // for null.
    m_connections += m_installer.phase.changed().connect([this] { update(); });
    m_connections += m_settings.ollamaModel.changed().connect([this] { update(); });
    // The model list is read only by the row of the ready phase, so in other phases a change of it
    // would rebuild the row for nothing.
    m_connections += m_installer.models.changed().connect([this] {
        if (m_installer.phase.get().kind == OllamaPhase::Kind::ready)
            update();
    });
    // No signal has fired yet, so this first call fills the labels created empty above.
    update();
    // The first card shown examines the machine; a card on screen follows
    // the server as it comes and goes.
    signal_map().connect([this] {
        // Only an unknown phase asks for a look. A second card, or the same one shown again, draws
        // the phase already found.
        if (m_installer.phase.get().kind == OllamaPhase::Kind::unknown)
            m_installer.refresh();
        m_serverWatch = m_installer.watchForServer();
    });
    // Dropping the handle gives up this card's share in the watch; the next map asks for a new
    // one.
    signal_unmap().connect([this] { m_serverWatch.reset(); });
}

OllamaSetupCard::~OllamaSetupCard() = default;

std::string OllamaSetupCard::statusText() const
{
    // A phase without a status line, such as a missing model, gives an empty string.
    return m_status ? std::string(m_status->get_text()) : std::string();
}

void OllamaSetupCard::pullRecommended()
{
    m_installer.pullModel(OllamaBackendRecommendation::recommended().id);
}

// Brings the card in line with the phase. The title, subtitle and warning are set on each call;
// the row below is either adjusted in place or emptied and built anew. A call with an unchanged
// phase is fine, and the ready phase relies on it to follow the chosen model and the list.
void OllamaSetupCard::update()
{
    const OllamaPhase& phase = m_installer.phase.get();
    auto recommended = OllamaBackendRecommendation::recommended();
    if (m_warning)
        m_warning->set_visible(phase.kind != OllamaPhase::Kind::ready);
    m_title->set_text(title(phase));
    m_subtitle->set_text(subtitle(phase, recommended));

    // Progress moves the bar and its text; only a new phase rebuilds the row.
    bool determinate = phase.kind == OllamaPhase::Kind::downloading || phase.kind == OllamaPhase::Kind::pulling;
    // The kind is compared too, so passing straight from downloading to pulling builds a new row.
    // Without a bar there is nothing to move, and the row is rebuilt even when the kind stays the
    // same.
    if (determinate && m_bar && m_shownKind == phase.kind) {
        std::string text = *progressText(phase);
        // The bar takes fractions from 0 to 1, so a value such as 1.02 is held at 1.
        m_bar->set_fraction(std::clamp(phase.progress, 0.0, 1.0));
        setAccessibleName(*m_bar, text);
        // The status label was created along with the bar, so it exists whenever the bar does.
        m_status->set_text(text);
        return;
    }
    m_shownKind = phase.kind;
    // The bar, status and buttons are plain pointers to widgets the row owns. Emptying the row
    // releases those widgets, so the three are reset here, before anything can read them again.
    m_bar = nullptr;
    // The first child is asked for again on each pass, because removing one changes the list.
    while (auto* child = m_actions->get_first_child())
        m_actions->remove(*child);
    m_buttons.clear();
    m_status = nullptr;

    if (auto text = progressText(phase)) {
        m_status = wrapped(*text, "ollama-status");
        if (determinate) {
            auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
            auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
            m_bar = bar;
            bar->set_fraction(std::clamp(phase.progress, 0.0, 1.0));
            setAccessibleName(*bar, *text);
            column->append(*bar);
            column->append(*m_status);
            m_actions->append(*column);
        } else {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            auto* spinner = Gtk::make_managed<Gtk::Spinner>();
            // A spinner stands still until it is started.
            spinner->start();
            row->append(*spinner);
            row->append(*m_status);
            m_actions->append(*row);
        }
    } else if (phase.kind == OllamaPhase::Kind::ready) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* check = Gtk::make_managed<SymbolImage>("checkmark.circle.fill", 11, FontWeight::regular);
        check->add_css_class("ollama-ready");
        row->append(*check);
        // "Prêt" names the model the questions use only when the server has
        // it: a chosen model it lacks would fail at the first question, and
        // the card offers to download it.
        const auto& models = m_installer.models.get();
        std::string used = m_settings.ollamaModelAmong(models);
        bool installed = OllamaBackendRecommendation::installedMatch(models, used).has_value();
        m_status = wrapped(installed ? L("Prêt — ") + used
                                     : formatL("Ollama est prêt, mais %@ n'est pas installé : téléchargez-le ou choisissez un modèle installé.", { used }),
            "ollama-ready");
        row->append(*m_status);
        m_actions->append(*row);
        if (!installed) {
            std::string text = L("Télécharger ") + used;
            auto* download = Gtk::make_managed<Gtk::Button>(text);
            download->add_css_class("ollama-pill");
            download->add_css_class("prominent");
            setAccessibleName(*download, text);
            PressableStyle::apply(*download);
            // The name is captured by value: the click pulls the very model written on the button,
            // which may differ from the recommended one.
            download->signal_clicked().connect([this, used] { m_installer.pullModel(used); });
            m_buttons.push_back(download);
            m_actions->append(*download);
        }
    } else if (phase.kind == OllamaPhase::Kind::failed) {
        // The reason comes from the installer as it stands; the retry button follows from the
        // titles below.
        m_status = wrapped(phase.text, "ollama-failure");
        m_actions->append(*m_status);
    }

    auto titles = buttonTitles(phase, recommended);
    if (!titles.empty()) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        for (const auto& text : titles) {
            auto* button = Gtk::make_managed<Gtk::Button>(text);
            button->add_css_class("ollama-pill");
            button->add_css_class("prominent");
            setAccessibleName(*button, text);
            PressableStyle::apply(*button);
            // Both flags are copied into the handler, so a click does what the button offered when
            // it was drawn. With neither set, the phase was unknown or not installed, and the
            // click installs.
            bool pull = phase.kind == OllamaPhase::Kind::noModel;
            bool retry = phase.kind == OllamaPhase::Kind::failed;
            button->signal_clicked().connect([this, pull, retry] {
                if (pull)
                    pullRecommended();
                else if (retry)
                    // Looks again first: a server started meanwhile is
                    // found as it is, and a missing one is offered to install.
                    m_installer.refresh();
                else
                    m_installer.install();
            });
            m_buttons.push_back(button);
            row->append(*button);
        }
        m_actions->append(*row);
    }
}

}
