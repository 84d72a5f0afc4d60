#include "extensions/ExtensionPopup.h"

#include "design/Accessibility.h"
#include "browser/BrowserStore.h"
#include "extensions/ExtensionRuntime.h"
#include "platform/MainQueue.h"

#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr const char* measureScript = "(() => { const root = document.documentElement; const body = document.body;"
                                      " const width = Math.max(root ? root.scrollWidth : 0, body ? body.scrollWidth : 0);"
                                      " const height = Math.max(root ? root.scrollHeight : 0, body ? body.scrollHeight : 0);"
                                      " return [Math.ceil(width), Math.ceil(height)]; })()";

}

Gdk::Rectangle ExtensionPopup::anchorAt(double x, double y)
{
    return Gdk::Rectangle(static_cast<int>(std::lround(x)) - 4, static_cast<int>(std::lround(y)) - 4, 8, 8);
}

std::pair<int, int> ExtensionPopup::fittedSize(double width, double height)
{
    auto bound = [](double value, int maximum) {
        if (!std::isfinite(value))
            return minimumSide;
        return std::clamp(static_cast<int>(std::ceil(value)), minimumSide, maximum);
    };
    return { bound(width, maximumWidth), bound(height, maximumHeight) };
}

ExtensionPopup::ExtensionPopup(ExtensionRuntime& runtime, std::string extensionID, WebKitWebView* view, Gtk::Widget& content, const Gdk::Rectangle& anchor)
    : m_runtime(runtime)
    , m_extensionID(std::move(extensionID))
    , m_view(view)
    , m_anchor(anchor)
{
    if (g_object_is_floating(m_view))
        g_object_ref_sink(m_view);
    gtk_widget_set_size_request(GTK_WIDGET(m_view), minimumSide, minimumSide);

    m_popover = new Gtk::Popover();
    m_popover->add_css_class("vn-extension-popup");
    m_popover->set_autohide(true);
    m_popover->set_has_arrow(true);
    m_popover->set_position(Gtk::PositionType::BOTTOM);
    setAccessibleName(*m_popover, "Fenêtre de l'extension");
    gtk_popover_set_child(m_popover->gobj(), GTK_WIDGET(m_view));
    m_popover->set_parent(content);
    m_popover->set_pointing_to(anchor);
    m_popover->signal_closed().connect([this] { closed(); });
    // The popup closes when it loses the focus, as a browser's popup does:
    // a click elsewhere closes the popover (autohide), and a tab selected
    // (one the popup opened, for one) takes the keyboard from it.
    m_selection = m_runtime.browser().selectedID.changed().connect([this] { dismiss(); });

    g_signal_connect(m_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            static_cast<ExtensionPopup*>(data)->fitToDocument();
    }),
        this);
    // window.close() in the popup's page.
    g_signal_connect(m_view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
        static_cast<ExtensionPopup*>(data)->dismiss();
    }),
        this);
    m_popover->popup();
}

ExtensionPopup::~ExtensionPopup()
{
    m_selection.disconnect();
    g_signal_handlers_disconnect_by_data(m_view, this);
    m_closing = true;
    m_popover->unparent();
    delete m_popover;
    webkit_web_view_stop_loading(m_view);
    g_object_unref(m_view);
}

void ExtensionPopup::load(const std::string& address)
{
    webkit_web_view_load_uri(m_view, address.c_str());
}

void ExtensionPopup::dismiss()
{
    if (m_closing)
        return;
    if (m_popover->get_visible())
        m_popover->popdown();
    else
        closed();
}

void ExtensionPopup::closed()
{
    if (m_closing)
        return;
    m_closing = true;
    // Released outside the popover's own signal.
    std::weak_ptr<ExtensionRuntime*> alive = m_runtime.m_alive;
    MainQueue::post([alive, this] {
        auto runtime = alive.lock();
        if (!runtime || (*runtime)->m_popup != this)
            return;
        (*runtime)->m_popup = nullptr;
        (*runtime)->viewGone(m_view);
        delete this;
    });
}

void ExtensionPopup::fitToDocument()
{
    struct Measure {
        std::weak_ptr<ExtensionRuntime*> alive;
        ExtensionPopup* popup;
    };
    webkit_web_view_evaluate_javascript(m_view, measureScript, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Measure> measure(static_cast<Measure*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            g_clear_error(&error);
            if (!value)
                return;
            double width = 0, height = 0;
            if (jsc_value_is_array(value)) {
                JSCValue* first = jsc_value_object_get_property_at_index(value, 0);
                JSCValue* second = jsc_value_object_get_property_at_index(value, 1);
                width = jsc_value_to_double(first);
                height = jsc_value_to_double(second);
                g_object_unref(first);
                g_object_unref(second);
            }
            g_object_unref(value);
            auto runtime = measure->alive.lock();
            if (!runtime || (*runtime)->m_popup != measure->popup || measure->popup->m_view != WEBKIT_WEB_VIEW(source))
                return;
            auto [fittedWidth, fittedHeight] = fittedSize(width, height);
            gtk_widget_set_size_request(GTK_WIDGET(source), fittedWidth, fittedHeight);
        },
        new Measure { m_runtime.m_alive, this });
}

}
