/*
 * Keeps a column of ToastView children in step with the store's toast list. A change of the list,
 * the agents' panel, the sidebar or one of the three settings lands in update(), which sets the
 * margin, works out the wanted toasts and matches them to the existing children by id. The
 * children are the only record of what is on screen, so toastViews() reads them back from the
 * widget tree.
 */
#include "shell/ToastStack.h"

#include "browser/BrowserStore.h"
#include "shell/ToastView.h"
#include "storage/SettingsStore.h"

#include <algorithm>

namespace vantrel {

ToastStack::ToastStack(BrowserStore& browser, SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8)
    , m_browser(browser)
    , m_settings(settings)
{
    add_css_class("vn-toast-stack");
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::END);
    set_margin_bottom(static_cast<int>(edgeInset));
    auto update = sigc::mem_fun(*this, &ToastStack::update);
    m_connections += m_browser.toasts.changed().connect(update);
    m_connections += m_browser.showAgents.changed().connect(update);
    m_connections += m_browser.sidebarHidden.changed().connect(update);
    m_connections += settings.layout.changed().connect(update);
    m_connections += settings.compactMode.changed().connect(update);
    m_connections += settings.showActivity.changed().connect(update);
    // Brings the stack to the store's present state at once; this-> is needed because the local
    // slot named update hides the method.
    this->update();
}

std::vector<Toast> ToastStack::shownToasts(const std::vector<Toast>& toasts, bool sidebarVisible)
{
    if (sidebarVisible)
        return {};
    // Compared before subtracting, as size_t cannot go negative: five toasts give 3 and keep
    // indexes 3 and 4, one toast gives 0.
    size_t first = toasts.size() > visibleLimit ? toasts.size() - visibleLimit : 0;
    return { toasts.begin() + static_cast<std::ptrdiff_t>(first), toasts.end() };
}

std::vector<ToastView*> ToastStack::toastViews() const
{
    std::vector<ToastView*> views;
    for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* view = dynamic_cast<ToastView*>(const_cast<Gtk::Widget*>(child)))
            views.push_back(view);
    }
    return views;
}

void ToastStack::update()
{
    set_margin_end(static_cast<int>(trailingInset(m_browser.showAgents.get())));
    // The sidebar shows toasts in its activity area; without that area they float here.
    auto shown = shownToasts(m_browser.toasts.get(), m_browser.sidebarVisible() && m_settings.showActivity.get());
    // A toast that stays keeps its view (its icon has popped already); one
    // that leaves is dropped; one that arrives comes in with its entrance.
    auto views = toastViews();
    // The vector was filled beforehand, so removing children does not disturb this walk.
    for (auto* view : views) {
        bool stays = std::any_of(shown.begin(), shown.end(), [&](const Toast& toast) { return toast.id == view->toast().id; });
        if (!stays)
            remove(*view);
    }
    // The view handled last: a new one goes right below it, or on top when there is none. Kept
    // views are not moved, so going from A, B to B, C drops A, finds B and inserts C after it.
    Gtk::Widget* previous = nullptr;
    for (const auto& toast : shown) {
        ToastView* view = nullptr;
        for (auto* existing : toastViews()) {
            if (existing->toast().id == toast.id)
                view = existing;
        }
        if (!view) {
            view = Gtk::make_managed<ToastView>(m_browser, toast);
            if (previous)
                insert_child_after(*view, *previous);
            else
                prepend(*view);
        }
        previous = view;
    }
    set_visible(!shown.empty());
}

}
