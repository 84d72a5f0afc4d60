/*
 * Tracks a widget tree through GObject weak references: the constructor registers it recursively,
 * disposal calls back to strike a widget off the map, and what remains there is reported as not
 * freed.
 */
#include "FreedWatch.h"

namespace vantrel::test {

FreedWatch::FreedWatch(Gtk::Widget& root)
{
    watch(root.gobj());
}

FreedWatch::~FreedWatch()
{
    // Widgets still in the map would otherwise call back into a destroyed watch; those already
    // freed were erased, so no dead object is touched here.
    for (const auto& [object, name] : m_alive)
        g_object_weak_unref(object, &FreedWatch::freed, this);
}

void FreedWatch::watch(GtkWidget* widget)
{
    GObject* object = G_OBJECT(widget);
    m_alive.emplace(object, gtk_widget_get_css_name(widget));
    g_object_weak_ref(object, &FreedWatch::freed, this);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        watch(child);
}

// Called as the object's disposal ends, before it is finalized: a widget
// must have let its children go by then.
void FreedWatch::freed(gpointer data, GObject* object)
{
    auto* watch = static_cast<FreedWatch*>(data);
    auto found = watch->m_alive.find(object);
    if (found == watch->m_alive.end())
        return;
    if (gtk_widget_get_first_child(GTK_WIDGET(object)))
        watch->m_faults += found->second + ": freed with its children still attached\n";
    watch->m_alive.erase(found);
}

std::string FreedWatch::faults() const
{
    std::string faults = m_faults;
    for (const auto& [object, name] : m_alive)
        faults += name + ": not freed\n";
    return faults;
}

}
