// Watches every widget of a tree until the toolkit frees it. A custom widget
// that lets its children go only in its C++ destructor is freed with them
// still attached (a managed widget loses its object first): they are never
// freed, and the toolkit warns "still has children left".
#pragma once

#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <string>

namespace vantrel::test {

class FreedWatch {
public:
    // Watches `root` and everything under it as they are now.
    explicit FreedWatch(Gtk::Widget& root);
    ~FreedWatch();
    FreedWatch(const FreedWatch&) = delete;
    FreedWatch& operator=(const FreedWatch&) = delete;

    // Whether every widget of the tree was freed.
    bool allFreed() const { return m_alive.empty(); }
    // What went wrong so far, one widget per line by its CSS name: those
    // not freed yet, and those that went with children still attached.
    // Empty once the whole tree is gone as it should.
    std::string faults() const;

private:
    static void freed(gpointer data, GObject* object);
    void watch(GtkWidget* widget);

    std::map<GObject*, std::string> m_alive;
    std::string m_faults;
};

}
