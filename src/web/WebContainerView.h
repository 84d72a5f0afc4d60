// A place on screen for a web view. The same tab may be shown by several
// containers at once (several windows, a window being rebuilt): the view sits
// in exactly one, the newest container in a window wins, and a container
// leaving its window gives the view up and wakes the others through the
// process-wide "zelth.webview.rehost" notification. Containers only borrow
// the view; its tab controller owns it.
#pragma once

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include <glib-object.h>

namespace vantrel {

inline constexpr const char* webViewRehostNotification = "zelth.webview.rehost";

// The notification, and posting it asynchronously on the main queue.
sigc::signal<void()>& webViewRehostSignal();
void postWebViewRehost();

class WebContainerView : public Gtk::Box {
public:
    WebContainerView();
    ~WebContainerView() override;

    // Later containers have larger generations.
    const int generation;

    // The view this container is meant to show (held weakly).
    void setWanted(GtkWidget* view);
    GtkWidget* wanted() const;

    // Shows `view` here, unless (without force) a newer container in a
    // window already shows it.
    void host(GtkWidget* view, bool force);

    // Whether the container is in a window.
    bool isInWindow() const;

protected:
    void root_vfunc() override;
    void unroot_vfunc() override;

private:
    void rehost();

    GWeakRef m_wanted;
};

}
