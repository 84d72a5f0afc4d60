/*
 * Moves one view widget between the boxes that want it, so that it has one parent at a time. A
 * container entering a window tries to take its wanted view at once, but yields to a newer holder.
 * One leaving a window queues a task that frees the view and emits the shared signal, on which
 * rooted containers take it by force. The wanted view must be set beforehand, since setting it
 * moves nothing by itself.
 */
#include "web/WebContainerView.h"

#include "platform/MainQueue.h"
#include "web/QuilmWebView.h"

namespace vantrel {

namespace {

int nextGeneration()
{
    static int generation = 0;
    return ++generation;
}

// Marks a widget as a container, so that a view's plain GTK parent can be traced back to its C++
// object.
constexpr const char* containerKey = "vantrel-web-container";

WebContainerView* containerOf(GtkWidget* widget)
{
    return widget ? static_cast<WebContainerView*>(g_object_get_data(G_OBJECT(widget), containerKey)) : nullptr;
}

}

sigc::signal<void()>& webViewRehostSignal()
{
    static sigc::signal<void()> signal;
    return signal;
}

void postWebViewRehost()
{
    MainQueue::post([] { webViewRehostSignal().emit(); });
}

WebContainerView::WebContainerView()
    : generation(nextGeneration())
{
    g_weak_ref_init(&m_wanted, nullptr);
    set_hexpand(true);
    set_vexpand(true);
    add_css_class("web-container");
    g_object_set_data(G_OBJECT(gobj()), containerKey, this);
    // Widgets are trackable: the connection ends with the container.
    webViewRehostSignal().connect(sigc::mem_fun(*this, &WebContainerView::rehost));
}

WebContainerView::~WebContainerView()
{
    if (gobj())
        g_object_set_data(G_OBJECT(gobj()), containerKey, nullptr);
    g_weak_ref_clear(&m_wanted);
}

void WebContainerView::setWanted(GtkWidget* view)
{
    g_weak_ref_set(&m_wanted, view);
}

GtkWidget* WebContainerView::wanted() const
{
    auto* object = static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&m_wanted)));
    if (!object)
        return nullptr;
    // The controller keeps the view alive; this container only points at it.
    g_object_unref(object);
    return GTK_WIDGET(object);
}

bool WebContainerView::isInWindow() const
{
    return gtk_widget_get_root(const_cast<GtkWidget*>(GTK_WIDGET(gobj()))) != nullptr;
}

void WebContainerView::host(GtkWidget* view, bool force)
{
    if (!view)
        return;
    GtkWidget* parent = gtk_widget_get_parent(view);
    if (parent == GTK_WIDGET(gobj()))
        return;
    if (!force) {
        // A holder of generation 5 in a window keeps the view from container 3; outside a window
        // it does not.
        if (auto* holder = containerOf(parent); holder && holder->isInWindow() && holder->generation > generation)
            return;
    }
    while (auto* child = get_first_child())
        remove(*child);
    QuilmWebView::detachFromParent(view);
    gtk_widget_set_hexpand(view, TRUE);
    gtk_widget_set_vexpand(view, TRUE);
    gtk_box_append(GTK_BOX(gobj()), view);
    queue_resize();
}

void WebContainerView::rehost()
{
    // Slots run in connection order, which is construction order: if 2 and 5 both want the view, 5
    // takes it last and keeps it.
    if (!isInWindow())
        return;
    if (auto* view = wanted())
        host(view, true);
}

void WebContainerView::root_vfunc()
{
    Gtk::Box::root_vfunc();
    if (auto* view = wanted())
        host(view, false);
}

void WebContainerView::unroot_vfunc()
{
    Gtk::Box::unroot_vfunc();
    GtkWidget* view = wanted();
    if (!view || gtk_widget_get_parent(view) != GTK_WIDGET(gobj()))
        return;
    // The view leaves with this container's window; the containers still in
    // a window take it back once this move has finished.
    g_object_ref(view);
    // The holder is looked up when the task runs, because the view may have moved or its container
    // returned to a window by then.
    MainQueue::post([view] {
        if (auto* holder = containerOf(gtk_widget_get_parent(view)); holder && !holder->isInWindow())
            QuilmWebView::detachFromParent(view);
        g_object_unref(view);
        webViewRehostSignal().emit();
    });
}

}
