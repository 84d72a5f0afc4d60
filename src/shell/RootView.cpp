/*
 * Shows one of four screens in a window (onboarding, terms, simple mode or browser) and fades
 * between them as the settings change. A settings signal leads to choose(), which picks the
 * screen, has makeScreen() build it, moves the keyboard to it and discards the old one after the
 * fade. A second path follows the window's focus: when the keyboard lands on a window button
 * without a navigation key, it is sent back to the last control used, or to the current screen.
 * Both paths rely on m_content, the screen now in front, and on m_screen, its kind.
 */
#include "shell/RootView.h"

#include "browser/BrowserStore.h"
#include "design/ColorScheme.h"
#include "shell/TermsGate.h"
#include "shell/ToastStack.h"
#include "shell/WindowButtons.h"
#include "shell/WindowSlots.h"
#include "shell/WindowStrip.h"
#include "storage/SettingsStore.h"

#include "web/PageFocus.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/windowhandle.h>

namespace vantrel {

namespace {

// Climbs from the widget itself to the top, so a button or anything inside it counts as soon as
// one ancestor carries the class. A null widget gives false.
bool isWindowButton(GtkWidget* widget)
{
    for (; widget; widget = gtk_widget_get_parent(widget)) {
        if (gtk_widget_has_css_class(widget, "vn-window-buttons"))
            return true;
    }
    return false;
}

// Whether the window is handling a key that moves the keyboard from control
// to control (Tab, the arrows): a person going to the window's buttons.
bool movingByKeys(GtkWidget* window)
{
    // A controller has a current event just while it is handling one, so the answer is right only
    // when asked during the focus change itself, not later from an idle callback.
    GListModel* controllers = gtk_widget_observe_controllers(window);
    bool moving = false;
    for (guint index = 0, count = g_list_model_get_n_items(controllers); index < count && !moving; ++index) {
        // The list returns a new reference for each item, which is why every pass ends with an
        // unref.
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, index));
        GdkEvent* event = gtk_event_controller_get_current_event(controller);
        if (event && gdk_event_get_event_type(event) == GDK_KEY_PRESS) {
            switch (gdk_key_event_get_keyval(event)) {
            case GDK_KEY_Tab:
            case GDK_KEY_ISO_Left_Tab:
            case GDK_KEY_KP_Tab:
            case GDK_KEY_Left:
            case GDK_KEY_Right:
            case GDK_KEY_Up:
            case GDK_KEY_Down:
            case GDK_KEY_KP_Left:
            case GDK_KEY_KP_Right:
            case GDK_KEY_KP_Up:
            case GDK_KEY_KP_Down:
                moving = true;
                break;
            default:
                break;
            }
        }
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return moving;
}

// The first control of `widget`, in the order Tab goes, that shows and is
// not one of the window's buttons.
GtkWidget* firstControl(GtkWidget* widget)
{
    // A widget that fails one of these tests rules out its whole subtree, so nothing inside a
    // hidden or insensitive container is found.
    if (!gtk_widget_is_drawable(widget) || !gtk_widget_is_sensitive(widget) || !gtk_widget_get_can_focus(widget) || isWindowButton(widget))
        return nullptr;
    // A container that takes focus itself is returned before its children are looked at.
    if (gtk_widget_get_focusable(widget))
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = firstControl(child))
            return found;
    }
    return nullptr;
}

// One accent for the display: every window shows the same settings.
void installAccentTint(const Color& tint)
{
    // One provider serves the whole process. It is added to the display once, and later calls load
    // new text into it, which replaces the old colours instead of piling up providers.
    static Glib::RefPtr<Gtk::CssProvider> provider;
    auto display = Gdk::Display::get_default();
    if (!display)
        return;
    if (!provider) {
        provider = Gtk::CssProvider::create();
        Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    std::string hex = tint.hexString();
    provider->load_from_data("@define-color accent_color " + hex + ";\n@define-color accent_bg_color " + hex + ";\n");
}

}

RootView::RootView(SettingsStore& settings, BrowserStore& browser, Screens screens)
    : m_settings(settings)
    , m_browser(browser)
    , m_screens(std::move(screens))
{
    add_css_class("vn-root-view");
    set_hexpand(true);
    set_vexpand(true);
    set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    m_connections += m_settings.hasOnboarded.changed().connect([this] { choose(onboardingTransitionMilliseconds); });
    m_connections += m_settings.termsAccepted.changed().connect([this] { choose(onboardingTransitionMilliseconds); });
    m_connections += m_settings.simpleMode.changed().connect([this] { choose(simpleModeTransitionMilliseconds); });
    m_connections += m_settings.accent.changed().connect(sigc::mem_fun(*this, &RootView::applyTint));
    m_connections += m_settings.appearanceMode.changed().connect(sigc::mem_fun(*this, &RootView::updateSimpleModeScheme));
    m_connections += m_settings.systemDark.changed().connect(sigc::mem_fun(*this, &RootView::updateSimpleModeScheme));
    applyTint();
    // The weak reference must be set up before the map handler is connected, since
    // windowFocusMoved() writes to it.
    g_weak_ref_init(&m_lastFocus, nullptr);
    signal_map().connect(sigc::mem_fun(*this, &RootView::watchWindowFocus));
    // Picks the first screen with no fade. The view is not in a window yet, so the keyboard is
    // left alone until a later change.
    choose(0);
}

RootView::~RootView()
{
    // The watch goes first, so no focus change can reach windowFocusMoved() after the weak
    // reference is cleared.
    m_focusWatch.disconnect();
    g_weak_ref_clear(&m_lastFocus);
}

// The tests run in order of precedence: with onboarding done, terms not accepted and simple mode
// on, the result is the terms screen.
RootScreen RootView::chooseScreen(bool hasOnboarded, bool termsAccepted, bool simpleMode)
{
    if (!hasOnboarded)
        return RootScreen::onboarding;
    if (!termsAccepted)
        return RootScreen::terms;
    if (simpleMode)
        return RootScreen::simpleMode;
    return RootScreen::browser;
}

// Replaces a screen whose slot is empty. makeScreen() calls the onboarding and simple mode slots
// without testing them, so the choice has to pass through here first.
RootScreen RootView::availableScreen(RootScreen chosen, bool simpleModeInstalled, bool onboardingInstalled)
{
    if (chosen == RootScreen::onboarding && !onboardingInstalled)
        return RootScreen::terms;
    if (chosen == RootScreen::simpleMode && !simpleModeInstalled)
        return RootScreen::browser;
    return chosen;
}

// Any value other than "dark" and "auto" means light, an unknown one included.
bool RootView::isDark(const std::string& appearanceMode, bool systemDark)
{
    if (appearanceMode == "dark")
        return true;
    if (appearanceMode == "auto")
        return systemDark;
    return false;
}

Color RootView::tint(const std::string& accent)
{
    if (accent == "system")
        return systemAccent();
    return Color::fromHex(accent);
}

Color RootView::systemAccent()
{
    return Color::fromHex("#3584E4");
}

void RootView::applyTint()
{
    installAccentTint(tint(m_settings.accent.get()));
}

void RootView::choose(unsigned transitionMilliseconds)
{
    RootScreen chosen = chooseScreen(m_settings.hasOnboarded.get(), m_settings.termsAccepted.get(), m_settings.simpleMode.get());
    RootScreen screen = availableScreen(chosen, static_cast<bool>(WindowSlots::simpleMode), static_cast<bool>(WindowSlots::onboarding));
    // m_chosen is false until the first call, which therefore builds a screen whatever m_screen
    // holds. After that, a setting that doesn't alter the result, such as simple mode toggled
    // while the terms show, rebuilds nothing.
    if (m_chosen && screen == m_screen)
        return;
    m_chosen = true;
    m_screen = screen;
    Gtk::Widget* previous = m_content;
    // The keyboard leaves the screen that goes before it goes: the stack
    // would hand it to the new screen's first control, and the window, once
    // the old screen is removed, to its own, both the window's close button.
    if (auto* root = get_root(); root && previous) {
        if (auto* focus = root->get_focus(); focus && (focus == previous || focus->is_ancestor(*previous)))
            root->unset_focus();
    }
    // The new screen is added and made visible while the old one is still a child, because the
    // stack needs both for the crossfade.
    m_content = makeScreen(screen);
    add(*m_content);
    // A view that isn't on screen switches at once, and the old screen is then removed directly
    // below.
    set_transition_duration(get_mapped() ? transitionMilliseconds : 0);
    set_visible_child(*m_content);
    giveKeyboardToScreen(true);
    if (!previous)
        return;
    // The screen that leaves is discarded once it has faded out.
    if (!get_mapped() || transitionMilliseconds == 0) {
        remove(*previous);
        return;
    }
    // The old screen is removed 50 ms after the fade should end: a 200 ms fade gives a 250 ms
    // timer. Tracking drops the callback if this view is destroyed first.
    Glib::signal_timeout().connect(
        sigc::track_obj(
            [this, previous] {
                // The pointer is only compared with the current children, not followed, since the
                // old screen could already be gone when the timer fires. Returning false makes the
                // timer run once.
                for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
                    if (child == previous) {
                        remove(*previous);
                        break;
                    }
                }
                return false;
            },
            *this),
        transitionMilliseconds + 50);
}

// Returns a widget in every case: a slot or callback that yields nothing is replaced by an empty
// box, so choose() can add the result without a test.
Gtk::Widget* RootView::makeScreen(RootScreen screen)
{
    switch (screen) {
    case RootScreen::terms:
        return withWindowControls(*Gtk::make_managed<TermsGate>(m_settings, m_screens.quit));
    case RootScreen::simpleMode: {
        auto* layers = Gtk::make_managed<Gtk::Overlay>();
        layers->add_css_class("vn-simple-mode-screen");
        Gtk::Widget* simple = WindowSlots::simpleMode(m_browser, m_settings);
        if (!simple)
            simple = Gtk::make_managed<Gtk::Box>();
        layers->set_child(*simple);
        layers->add_overlay(*Gtk::make_managed<ToastStack>(m_browser, m_settings));
        if (WindowSlots::updateLayer) {
            if (auto* update = WindowSlots::updateLayer(m_browser, m_settings))
                layers->add_overlay(*update);
        }
        // The scheme is set on these layers and not on the outer overlay. updateSimpleModeScheme()
        // later finds them as that overlay's child.
        setColorScheme(*layers, isDark(m_settings.appearanceMode.get(), m_settings.systemDark.get()) ? ColorScheme::dark : ColorScheme::light);
        return withWindowControls(*layers, Strip::buttonsAndMenu);
    }
    case RootScreen::onboarding: {
        Gtk::Widget* onboarding = WindowSlots::onboarding(m_browser, m_settings);
        return withWindowControls(onboarding ? *onboarding : *Gtk::make_managed<Gtk::Box>());
    }
    case RootScreen::browser:
        break;
    }
    Gtk::Widget* browser = m_screens.browser ? m_screens.browser() : nullptr;
    return browser ? browser : Gtk::make_managed<Gtk::Box>();
}

Gtk::Widget* RootView::withWindowControls(Gtk::Widget& screen, Strip extent)
{
    // Screens without the browser's window strip still let the window be
    // moved and closed: a strip along the top with the window's buttons.
    auto* layers = Gtk::make_managed<Gtk::Overlay>();
    layers->set_child(screen);
    auto* strip = Gtk::make_managed<Gtk::WindowHandle>();
    strip->add_css_class("vn-root-strip");
    strip->set_valign(Gtk::Align::START);
    strip->set_size_request(-1, 30);
    auto* controls = makeWindowButtons();
    controls->set_halign(Gtk::Align::START);
    controls->set_margin_start(12);
    // Aligned to the start, the strip is only as wide as its controls and leaves the rest of the
    // top row to the screen beneath. Otherwise it spans the window and can be dragged anywhere
    // along its width.
    if (extent == Strip::buttonsAndMenu) {
        strip->set_halign(Gtk::Align::START);
        if (m_screens.primaryMenu) {
            auto* menu = makePrimaryMenuButton(m_screens.primaryMenu);
            menu->set_margin_start(4);
            controls->append(*menu);
        }
    }
    strip->set_child(*controls);
    layers->add_overlay(*strip);
    return layers;
}

// Acts only when nothing in the window has the focus, so it doesn't take the keyboard from a
// control in use. Callers that want it moved must unset the focus first.
void RootView::giveKeyboardToScreen(bool asItShows)
{
    auto* root = get_root();
    if (!root || !get_mapped() || !m_content || root->get_focus())
        return;
    // The simple mode gives its page the keyboard as it shows, the film and
    // the welcome their own controls.
    if (asItShows && (m_screen == RootScreen::simpleMode || m_screen == RootScreen::onboarding))
        return;
    // The page in front is tried first, and the search for a first control follows only if no page
    // took the keyboard.
    if ((m_screen == RootScreen::browser || m_screen == RootScreen::simpleMode) && focusPageInFront(m_browser, root->gobj()))
        return;
    if (GtkWidget* control = firstControl(GTK_WIDGET(m_content->gobj())))
        gtk_widget_grab_focus(control);
}

void RootView::watchWindowFocus()
{
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    // The view can be mapped more than once, and this test keeps a second handler from being
    // connected.
    if (!window || m_focusWatch.connected())
        return;
    m_focusWatch = window->property_focus_widget().signal_changed().connect(sigc::mem_fun(*this, &RootView::windowFocusMoved));
    // Called once by hand to take account of a focus that was set before the watch began.
    windowFocusMoved();
}

void RootView::windowFocusMoved()
{
    auto* root = get_root();
    Gtk::Widget* focus = root ? root->get_focus() : nullptr;
    if (!focus || !m_content)
        return;
    // A control inside the current screen is remembered as the place to return to. Focus elsewhere
    // in the window is left where it is and not recorded.
    if (!isWindowButton(focus->gobj())) {
        if (focus == m_content || focus->is_ancestor(*m_content))
            g_weak_ref_set(&m_lastFocus, focus->gobj());
        return;
    }
    // Someone moving with Tab or the arrows may reach the window's buttons. This has to be tested
    // here, while the key event is still current.
    if (movingByKeys(GTK_WIDGET(root->gobj())))
        return;
    // Moved once the toolkit has finished moving it, before any key that
    // waits is handled.
    Glib::signal_idle().connect_once(sigc::track_obj([this] { keepKeyboardOffWindowButtons(); }, *this), Glib::PRIORITY_HIGH);
}

void RootView::keepKeyboardOffWindowButtons()
{
    auto* root = get_root();
    Gtk::Widget* focus = root ? root->get_focus() : nullptr;
    // Checked again because the focus may have moved, or the screen may have changed, between the
    // signal and this idle call.
    if (!focus || !isWindowButton(focus->gobj()) || !m_content)
        return;
    // The focus is cleared first because giveKeyboardToScreen() does nothing while a widget holds
    // it. The signal this sends finds no focus and returns early.
    root->unset_focus();
    // Back to the control the person came from, when it still shows.
    auto* previous = static_cast<GtkWidget*>(g_weak_ref_get(&m_lastFocus));
    // The control must still be in this window, inside the current screen and visible, so one that
    // belongs to a screen fading out is refused. The grab comes last and is tried only when the
    // other tests hold.
    bool restored = previous && gtk_widget_get_root(previous) == root->gobj() && gtk_widget_is_ancestor(previous, GTK_WIDGET(m_content->gobj()))
        && gtk_widget_is_drawable(previous) && gtk_widget_grab_focus(previous);
    if (previous)
        g_object_unref(previous);
    if (!restored)
        giveKeyboardToScreen(false);
}

void RootView::updateSimpleModeScheme()
{
    // Other screens need no update here, because makeScreen() reads the scheme afresh when it
    // builds the simple mode.
    if (m_screen != RootScreen::simpleMode || !m_content)
        return;
    // The simple mode's own layers sit inside the window-controls overlay.
    if (auto* overlay = dynamic_cast<Gtk::Overlay*>(m_content); overlay && overlay->get_child())
        setColorScheme(*overlay->get_child(), isDark(m_settings.appearanceMode.get(), m_settings.systemDark.get()) ? ColorScheme::dark : ColorScheme::light);
}

}
