// What the runtime shows in the program's windows: the popup of an
// extension's action at the pointer, the window brought forward, the
// window's frame as extensions see it, and the question before an
// extension is removed at an extension's call.
#include "design/ActiveWindow.h"
#include "extensions/ExtensionPopup.h"
#include "extensions/ExtensionRuntime.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/QuestionWindow.h"
#include "platform/Localize.h"
#include "shell/BrowserWindow.h"

#include <gdkmm/device.h>
#include <gdkmm/display.h>
#include <gdkmm/seat.h>
#include <gdkmm/surface.h>
#include <gtkmm/application.h>
#include <gtkmm/button.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

namespace vantrel {

Gtk::Window* ExtensionRuntime::keyWindow() const
{
    if (m_dependencies.keyWindow)
        return m_dependencies.keyWindow();
    auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    if (!application)
        return nullptr;
    // The browser window the person works in, else the first one.
    if (auto* active = activeWindowOf(*application); active && dynamic_cast<BrowserWindow*>(active))
        return active;
    for (auto* window : application->get_windows()) {
        if (dynamic_cast<BrowserWindow*>(window))
            return window;
    }
    return nullptr;
}

void ExtensionRuntime::activateApplication()
{
    if (Gtk::Window* window = keyWindow())
        window->present();
}

WindowFrame ExtensionRuntime::mainWindowFrame() const
{
    Gtk::Window* window = keyWindow();
    if (!window)
        return {};
    // A window's place on the screen is not known to clients here.
    return WindowFrame { 0, 0, window->get_width(), window->get_height() };
}

void ExtensionRuntime::presentPopup(Loaded& loaded, const std::string& popupURL, std::function<void()> completion)
{
    auto complete = [&completion] {
        if (completion)
            completion();
    };
    Gtk::Window* window = keyWindow();
    Gtk::Widget* content = window ? window->get_child() : nullptr;
    // A stack cannot hold a popover beside its pages: its shown page does.
    while (auto* stack = dynamic_cast<Gtk::Stack*>(content))
        content = stack->get_visible_child();
    if (!window || !content || !window->get_surface())
        return complete();

    // The pointer in the window's coordinates, then in its content's.
    double x = 0, y = 0;
    if (auto seat = window->get_display()->get_default_seat()) {
        if (auto pointer = seat->get_pointer()) {
            Gdk::ModifierType mask {};
            window->get_surface()->get_device_position(pointer, x, y, mask);
            double left = 0, top = 0;
            window->get_surface_transform(left, top);
            x -= left;
            y -= top;
        }
    }
    // Under the pointer there is usually the button that asked for the
    // popup: the popover belongs to it (the window's own layout need not
    // make room for it).
    for (Gtk::Widget* picked = window->pick(x, y); picked && picked != window; picked = picked->get_parent()) {
        if (dynamic_cast<Gtk::Button*>(picked)) {
            content = picked;
            break;
        }
    }
    double contentX = x, contentY = y;
    if (!window->translate_coordinates(*content, x, y, contentX, contentY)) {
        contentX = x;
        contentY = y;
    }

    if (m_popup) {
        ExtensionPopup* previous = m_popup;
        m_popup = nullptr;
        viewGone(previous->webView());
        delete previous;
    }
    m_popup = new ExtensionPopup(*this, loaded.record.id, makeExtensionView(loaded), *content, ExtensionPopup::anchorAt(contentX, contentY));
    m_popup->load(popupURL);
    complete();
}

// The question put when an extension asks to remove itself or another
// extension: "Supprimer « X » ?", with who asks, "Annuler" and "Supprimer".
void ExtensionRuntime::askToUninstall(const UninstallQuestion& question, std::function<void(bool accepted)> answer)
{
    auto* prompt = Gtk::make_managed<QuestionWindow>(QuestionWindow::Wording {
        .windowTitle = L("Supprimer l'extension"),
        .question = formatL("Supprimer « %@ » ?", { question.targetName }),
        .goAhead = L("Supprimer"),
        .tone = QuestionWindow::Tone::destructive,
    }, std::move(answer));
    if (!question.self)
        prompt->addLine(formatL("« %@ » souhaite supprimer « %@ ».", { question.askerName, question.targetName }));
    QuestionWindow::placeAndShow(*prompt);
}

}
