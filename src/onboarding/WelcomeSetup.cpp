#include "onboarding/WelcomeSetup.h"

#include "design/Accessibility.h"
#include "design/ColorScheme.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/ShortcutLabels.h"
#include "design/Stylesheets.h"
#include "design/Typography.h"
#include "design/VantrelGlobe.h"
#include "onboarding/AuroraViews.h"
#include "onboarding/BrowserChoiceSteps.h"
#include "onboarding/FinaleGlobe.h"
#include "onboarding/NameStep.h"
#include "onboarding/WelcomeFrameParts.h"
#include "onboarding/WelcomeStepContent.h"
#include "shell/TermsReader.h"
#include "storage/SettingsStore.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/label.h>
#include <gtkmm/root.h>
#include <gtkmm/shortcutcontroller.h>
#include <sigc++/adaptors/track_obj.h>

namespace vantrel {

namespace {

// The time of the event the window is handling now, or GDK_CURRENT_TIME.
// A managed shortcut's action runs inside the window's own shortcut
// controller: that controller alone holds the event.
guint32 handledEventTime(Gtk::Widget& widget)
{
    GtkRoot* root = gtk_widget_get_root(widget.gobj());
    if (!root)
        return GDK_CURRENT_TIME;
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(root));
    guint32 time = GDK_CURRENT_TIME;
    for (guint index = 0, count = g_list_model_get_n_items(controllers); index < count && time == GDK_CURRENT_TIME; ++index) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, index));
        time = gtk_event_controller_get_current_event_time(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return time;
}

constexpr double headerSlide = 26;
constexpr Spring appearSpring { 0.7, 0.84 };

Gtk::Label* wrappingLabel(const std::string& face, double size)
{
    auto* label = Gtk::make_managed<Gtk::Label>();
    applyFont(*label, face, size);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    label->set_max_width_chars(1);
    label->set_hexpand(true);
    return label;
}

// A centred column of the given spacing (and width, when not -1) around a
// step's content.
Gtk::Widget* wrapped(Gtk::Widget* content, int spacing, int width)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    box->set_halign(Gtk::Align::CENTER);
    box->set_valign(Gtk::Align::CENTER);
    if (width > 0)
        box->set_size_request(width, -1);
    if (content)
        box->append(*content);
    return box;
}

}

WelcomeSetup::WelcomeSetup(SettingsStore& settings, std::function<void()> finish, std::function<void()> quit, WelcomeSetupModel::Hooks hooks)
    : m_settings(settings)
{
    installAreaStylesheet("onboarding.css");
    add_css_class("vn-welcome-setup");
    setColorScheme(*this, ColorScheme::dark);
    set_hexpand(true);
    set_vexpand(true);
    set_overflow(Gtk::Overflow::HIDDEN);
    hooks.finish = std::move(finish);
    hooks.quit = std::move(quit);
    m_model = std::make_unique<WelcomeSetupModel>(settings, std::move(hooks));

    auto* aurora = Gtk::make_managed<VnAuroraLive>(settings, auroraSpeed);
    aurora->set_hexpand(true);
    aurora->set_vexpand(true);
    aurora->set_can_target(false);
    set_child(*aurora);
    auto* veil = Gtk::make_managed<Gtk::Box>();
    veil->add_css_class("vn-welcome-veil");
    veil->set_can_target(false);
    add_overlay(*veil);

    // The card: the left column and the step's pane.
    // The card has no name of its own: each step's groups are named by the
    // step (see makeStepGroup).
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    card->property_accessible_role() = Gtk::Accessible::Role::GENERIC;
    card->add_css_class("vn-welcome-card");
    card->set_overflow(Gtk::Overflow::HIDDEN);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    column->add_css_class("vn-welcome-column");
    column->set_size_request(columnWidth, -1);
    column->set_hexpand(false);

    auto* brand = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    brand->add_css_class("vn-welcome-brand");
    auto* globe = Gtk::make_managed<VantrelGlobe>(30, 1, -1, true, false, true);
    globe->set_valign(Gtk::Align::CENTER);
    brand->append(*globe);
    auto* wordmark = Gtk::make_managed<Gtk::Label>("Vantrel");
    wordmark->add_css_class("vn-welcome-wordmark");
    applyFont(*wordmark, displayFontName(FontWeight::semibold), 15);
    wordmark->set_opacity(0.92);
    wordmark->set_valign(Gtk::Align::CENTER);
    brand->append(*wordmark);
    column->append(*brand);

    m_header = Gtk::make_managed<EntranceBin>();
    m_header->set_margin_top(30);
    column->append(*m_header);

    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_vexpand(true);
    column->append(*spacer);

    m_dots = Gtk::make_managed<ProgressDots>(settings, WelcomeSetupModel::count);
    m_dots->set_margin_bottom(18);
    column->append(*m_dots);

    m_column = column;
    card->append(*column);

    auto* pane = Gtk::make_managed<Gtk::Box>();
    pane->add_css_class("vn-welcome-pane");
    pane->set_hexpand(true);
    pane->set_vexpand(true);
    m_pane = Gtk::make_managed<EntranceBin>();
    m_pane->set_hexpand(true);
    m_pane->set_vexpand(true);
    m_pane->set_margin(34);
    pane->append(*m_pane);
    card->append(*pane);

    m_host = Gtk::make_managed<ScaledCardHost>(*card);
    add_overlay(*m_host);

    // Return and Space act on the button that has the keyboard, as on any
    // button: "Refuser et quitter" refuses, "Retour" goes back. Return does
    // the step's main action only where the keyboard is on no button (a
    // field, a card of a choice), and not on the name step, whose field's
    // own Return does it.
    auto keys = Gtk::ShortcutController::create();
    keys->set_scope(Gtk::ShortcutScope::MANAGED);
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    for (guint key : { GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_ISO_Enter }) {
        keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(key),
            Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                if (!get_mapped())
                    return false;
                // A press made too soon after the one that moved is dropped
                // by when it was made: on a busy machine the presses of a
                // held Return wait in the queue while the next step is built,
                // and reach the model later than the interval.
                guint32 time = handledEventTime(*this);
                if (time != GDK_CURRENT_TIME && m_lastMovingReturn && guint32(time - *m_lastMovingReturn) <= WelcomeSetupModel::moveInterval / 1000)
                    return true;
                if (auto* button = focusedButton()) {
                    // The button acts on its own; a move it makes counts as
                    // this press's.
                    m_returnOnButton = time == GDK_CURRENT_TIME ? std::nullopt : std::optional<guint32>(time);
                    button->activate();
                    return true;
                }
                if (m_model->step() == WelcomeSetupModel::stepName) {
                    // The field's own Return moves on from here.
                    if (time != GDK_CURRENT_TIME)
                        m_lastMovingReturn = time;
                    return false;
                }
                int before = m_model->step();
                m_model->primaryAction();
                if (m_model->step() != before && time != GDK_CURRENT_TIME)
                    m_lastMovingReturn = time;
                return true;
            })));
    }
    add_controller(keys);

    m_connections += m_model->stepChanged().connect([this] { showStep(); });
    // The wizard may be made before it shows (behind the film's fade).
    signal_map().connect([this] {
        if (m_model->step() == WelcomeSetupModel::stepName)
            scheduleNameFocus();
    });
    m_connections += settings.userName.changed().connect([this] { setLabels(); });
    m_connections += ShortcutLabels::changed().connect([this] { setLabels(); });
    showStep();
    m_header->progress().setValue(1);
    m_pane->progress().setValue(1);

    // The card makes its entrance shortly after the wizard shows.
    Glib::signal_timeout().connect_once(sigc::track_obj([this] { m_host->appear().animateTo(1, appearSpring); }, *this), entranceDelayMilliseconds);
}

WelcomeSetup::~WelcomeSetup() = default;

bool WelcomeSetup::hasAppeared() const
{
    return m_host->appear().value() >= 1 - 1e-3 && !m_host->appear().isAnimating();
}

Gtk::Widget* WelcomeSetup::focusedButton() const
{
    auto* root = const_cast<WelcomeSetup*>(this)->get_root();
    Gtk::Widget* focus = root ? root->get_focus() : nullptr;
    if (!focus || !focus->is_ancestor(*const_cast<WelcomeSetup*>(this)))
        return nullptr;
    // A card of a choice is a button heard as a radio button: Return on it
    // goes on with the choice made, Space makes it.
    for (Gtk::Widget* widget = focus; widget && widget != this; widget = widget->get_parent()) {
        if (!GTK_IS_BUTTON(widget->gobj()))
            continue;
        GtkAccessibleRole role = gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget->gobj()));
        return role == GTK_ACCESSIBLE_ROLE_RADIO ? nullptr : widget;
    }
    return nullptr;
}

void WelcomeSetup::setLabels()
{
    std::string title = m_model->stepTitle();
    m_title->set_text(title);
    m_subtitle->set_text(m_model->stepSubtitle());
    // The title follows the stored name on the last step, the subtitle the
    // shortcut named on the layout step.
    for (Gtk::Widget* group : { m_actions, static_cast<Gtk::Widget*>(m_contentGroup) }) {
        if (!group)
            continue;
        setAccessibleName(*group, title);
        setAccessibleDescription(*group, m_model->stepSubtitle());
    }
    std::string primary = m_model->primaryLabel();
    m_primaryLabel->set_text(primary);
    setAccessibleName(*m_primary, primary);
    std::string secondary = m_model->secondaryLabel();
    m_secondaryLabel->set_text(secondary);
    // On the last step the secondary button keeps its place but takes nothing.
    m_secondary->set_opacity(secondary.empty() ? 0 : 1);
    m_secondary->set_sensitive(!secondary.empty());
    m_secondary->set_can_target(!secondary.empty());
    m_secondary->set_focusable(!secondary.empty());
    // An absent button is not announced either.
    if (!secondary.empty())
        setAccessibleName(*m_secondary, secondary);
    gtk_accessible_update_state(GTK_ACCESSIBLE(m_secondary->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, secondary.empty() ? TRUE : FALSE, -1);
}

Gtk::Widget* WelcomeSetup::makeActions()
{
    auto* actions = makeStepGroup();
    m_primary = Gtk::make_managed<Gtk::Button>();
    m_primary->add_css_class("vn-welcome-primary");
    m_primary->set_has_frame(false);
    auto* capsule = Gtk::make_managed<Gtk::Box>();
    capsule->add_css_class("vn-welcome-primary-capsule");
    capsule->set_size_request(-1, 42);
    m_primaryLabel = Gtk::make_managed<Gtk::Label>();
    applyFont(*m_primaryLabel, uiFontName(FontWeight::semibold), 14);
    m_primaryLabel->set_hexpand(true);
    capsule->append(*m_primaryLabel);
    m_primary->set_child(*capsule);
    PressableStyle::apply(*m_primary);
    m_primary->signal_clicked().connect([this] { m_model->primaryAction(); });
    actions->append(*m_primary);

    m_secondary = Gtk::make_managed<Gtk::Button>();
    m_secondary->add_css_class("vn-welcome-secondary");
    m_secondary->set_has_frame(false);
    m_secondary->set_size_request(-1, 34);
    m_secondaryLabel = Gtk::make_managed<Gtk::Label>();
    applyFont(*m_secondaryLabel, uiFontName(FontWeight::medium), 12.5);
    m_secondaryLabel->set_opacity(0.55);
    m_secondary->set_child(*m_secondaryLabel);
    m_secondary->signal_clicked().connect([this] { m_model->secondaryAction(); });
    actions->append(*m_secondary);
    return actions;
}

Gtk::Box* WelcomeSetup::makeStepGroup()
{
    // A group named by the step's title and described by its subtitle.
    // Renamed, a group the keyboard is already in would not be heard again:
    // each step makes its own, which the keyboard enters as the step opens.
    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    group->property_accessible_role() = Gtk::Accessible::Role::GROUP;
    return group;
}

Gtk::Widget* WelcomeSetup::makeHeader()
{
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    m_title = wrappingLabel(displayFontName(FontWeight::semibold), 27);
    m_title->add_css_class("vn-welcome-title");
    header->append(*m_title);
    m_subtitle = wrappingLabel(uiFontName(FontWeight::regular), 13.5);
    m_subtitle->add_css_class("vn-welcome-subtitle");
    m_subtitle->set_opacity(0.62);
    header->append(*m_subtitle);
    return header;
}

void WelcomeSetup::showStep()
{
    int step = m_model->step();
    if (m_returnOnButton) {
        m_lastMovingReturn = m_returnOnButton;
        m_returnOnButton.reset();
    }
    m_dots->setCurrent(step);

    // The keyboard leaves the step before its controls leave the window:
    // taken out with the focus inside, they would have the window give it
    // to its first control. The opened step takes it below.
    if (auto* root = get_root()) {
        if (auto* focus = root->get_focus(); focus && focus->is_ancestor(*this))
            root->unset_focus();
    }
    // Each step has a header of its own: forward steps slide in from the
    // right while the last one leaves to the left, backward steps the other way.
    m_header->enter(makeHeader(), EntranceBin::Entrance::slide, m_model->forward() ? headerSlide : -headerSlide);
    // And buttons of its own, in a group named by the step. The buttons that
    // leave may be the one whose click moved the wizard: they go once that
    // click is over.
    if (m_actions) {
        Gtk::Widget* leaving = m_actions;
        leaving->reference();
        m_column->remove(*leaving);
        Glib::signal_idle().connect_once([leaving] { leaving->unreference(); });
    }
    m_actions = makeActions();
    m_column->append(*m_actions);
    m_content = makeContent(step);
    m_contentGroup = makeStepGroup();
    m_content->set_hexpand(true);
    m_content->set_vexpand(true);
    m_contentGroup->append(*m_content);
    setLabels();
    m_pane->enter(m_contentGroup, EntranceBin::Entrance::grow);

    if (step == WelcomeSetupModel::stepName && get_mapped())
        scheduleNameFocus();
    else if (get_mapped())
        focusOpenedStep();
}

void WelcomeSetup::focusOpenedStep()
{
    // The chosen option of a group of options, as the keyboard enters one.
    std::function<Gtk::Widget*(Gtk::Widget&)> chosen = [&](Gtk::Widget& widget) -> Gtk::Widget* {
        if (!widget.get_visible())
            return nullptr;
        if (widget.get_focusable() && widget.is_sensitive() && gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget.gobj())) == GTK_ACCESSIBLE_ROLE_RADIO) {
            char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_CHECKED, GTK_ACCESSIBLE_TRISTATE_TRUE);
            bool checked = !mismatch;
            g_free(mismatch);
            if (checked)
                return &widget;
        }
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* found = chosen(*child))
                return found;
        }
        return nullptr;
    };
    auto describe = [this](Gtk::Widget& control) { describeLanding(control); };
    if (m_content) {
        if (auto* option = chosen(*m_content)) {
            describe(*option);
            if (option->grab_focus())
                return;
        }
        if (m_content->child_focus(Gtk::DirectionType::TAB_FORWARD)) {
            if (auto* root = get_root(); root && root->get_focus())
                describe(*root->get_focus());
            return;
        }
    }
    // A step without controls of its own (the last one): its new primary
    // button, in the step's group.
    describe(*m_primary);
    m_primary->grab_focus();
}

void WelcomeSetup::describeLanding(Gtk::Widget& control)
{
    // Said once, as the step opens: when the keyboard leaves the control,
    // its own description (or none) comes back.
    constexpr const char* describedKey = "vantrel-welcome-landing";
    if (g_object_get_data(G_OBJECT(control.gobj()), describedKey))
        return;
    g_object_set_data(G_OBJECT(control.gobj()), describedKey, GINT_TO_POINTER(1));
    std::string own = accessibleDescription(control);
    std::string subtitle = m_model->stepSubtitle();
    setAccessibleDescription(control, own.empty() ? subtitle : own + ". " + subtitle);
    auto leaving = Gtk::EventControllerFocus::create();
    leaving->signal_leave().connect([&control, own, done = std::make_shared<bool>(false)] {
        if (*done)
            return;
        *done = true;
        if (own.empty())
            resetAccessibleDescription(control);
        else
            setAccessibleDescription(control, own);
    });
    control.add_controller(leaving);
}

void WelcomeSetup::scheduleNameFocus()
{
    Glib::signal_timeout().connect_once(sigc::track_obj([this] {
        if (m_model->step() != WelcomeSetupModel::stepName || !get_mapped())
            return;
        m_model->setNameFocus(true);
        // The model may already have believed the field focused.
        auto* name = dynamic_cast<NameStep*>(m_content);
        if (name)
            describeLanding(name->field());
        if (name && !name->fieldHasFocus())
            name->field().grab_focus();
    }, *this), nameFocusDelayMilliseconds);
}

Gtk::Widget* WelcomeSetup::makeContent(int step)
{
    switch (step) {
    case WelcomeSetupModel::stepName:
        return Gtk::make_managed<NameStep>(*m_model);
    case WelcomeSetupModel::stepDefaultBrowser:
        return wrapped(Gtk::make_managed<DefaultBrowserStep>(*m_model), 12, 360);
    case WelcomeSetupModel::stepSearchEngine:
        return wrapped(Gtk::make_managed<SearchEngineStep>(m_settings), 12, 360);
    case WelcomeSetupModel::stepImport: {
        auto* box = wrapped(WelcomeStepContent::make(step, m_settings), 0, 420);
        box->set_valign(Gtk::Align::FILL);
        return box;
    }
    case WelcomeSetupModel::stepLayout:
        return wrapped(WelcomeStepContent::make(step, m_settings), 18, -1);
    case WelcomeSetupModel::stepGlass:
        return wrapped(WelcomeStepContent::make(step, m_settings), 20, -1);
    case WelcomeSetupModel::stepAgents:
        return wrapped(WelcomeStepContent::make(step, m_settings), 12, 380);
    case WelcomeSetupModel::stepTerms: {
        // The second section opens each time the step is entered.
        auto* reader = Gtk::make_managed<TermsReader>(std::optional<size_t> { 1 });
        reader->add_css_class("vn-welcome-terms");
        reader->set_size_request(440, 380);
        reader->set_halign(Gtk::Align::CENTER);
        reader->set_valign(Gtk::Align::CENTER);
        return reader;
    }
    default:
        return Gtk::make_managed<FinaleGlobe>(m_settings);
    }
}

}
