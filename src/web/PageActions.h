// What the user asks of the tab's page through the menus: zapping the
// element under the last context click, keeping the selection in the
// Notebook, and a clean capture of the page; plus the re-application of a
// site's zap rules as pages commit and finish. Each holds the controller
// weakly across its script evaluations and does nothing once it is gone.
// Main thread only.
#pragma once

#include <gdkmm/texture.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class WebTabController;

// Asks the page for a stable selector of the element under the last context
// click, stores a zap rule for the site of the tab's address (never the
// page's own word for its host) and shows the toast.
void zapElement(WebTabController& controller);

// Hands the page the selectors of the rules of the tab's site and its parent
// domains; a page whose site has none gets no script call.
void applyZaps(WebTabController& controller);

// Whether a selector may become a page style rule: one selector, nothing
// that could close the rule, open another or leave the style element.
bool isSafeZapSelector(const std::string& selector);

// Keeps the page's current selection in the Notebook.
void keepSelection(WebTabController& controller);

// A clean capture of the visible area or the whole document: fixed and
// sticky bars, consent boxes and scroll bars are hidden for the snapshot and
// restored right after; the image goes to the clipboard with a toast that
// offers "Enregistrer…". A capture asked for while another one of the same
// tab runs is ignored. `done`, when given, receives the image (none on
// failure) once the page is restored.
using CaptureCompletion = std::function<void(Glib::RefPtr<Gdk::Texture>)>;
void captureFullPage(WebTabController& controller, bool wholePage, CaptureCompletion done = {});

// Asks where to save the capture and writes it as PNG.
void saveCapture(const Glib::RefPtr<Gdk::Texture>& image);

// Wires the page channel into every tab controller: the message handlers,
// the zap hook and the owner check before a saved password is filled.
void installPageChannel();

}
