/*
 * Fills the hooks through which the window shell, the sidebar and the web code reach the page
 * tools. Installing only stores functions in static slots and named command handlers; widgets are
 * built later, when a slot is called. The tab menu and the Media Pin command share one path to the
 * tab's web controller, while a flying download asks for its landing point through a function tied
 * to its own flyer.
 */
#include "pagetools/PageToolsInstallation.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "library/BoostStore.h"
#include "library/DownloadStore.h"
#include "pagetools/BoostPanel.h"
#include "pagetools/DownloadFlyer.h"
#include "pagetools/DownloadsButton.h"
#include "pagetools/MediaPinView.h"
#include "pagetools/PageToolsStyle.h"
#include "shell/BrowserWindowView.h"
#include "shell/CommandActions.h"
#include "shell/Shortcuts.h"
#include "shell/WindowSlots.h"
#include "sidebar/FooterItem.h"
#include "sidebar/SidebarActivity.h"
#include "sidebar/TabContextMenu.h"
#include "storage/SettingsStore.h"
#include "web/MediaPinController.h"
#include "web/ReaderMode.h"
#include "web/WebTabController.h"

namespace vantrel {

namespace {

void pinMedia(BrowserTab& tab)
{
    auto* controller = dynamic_cast<WebTabController*>(tab.controller.get());
    // The cast gives null for a missing controller or one of another type, so such tabs, torn down
    // ones and internal pages all fall through to the notice.
    if (controller && !controller->isTornDown() && !tab.internalPage.get()) {
        controller->pinMedia();
        return;
    }
    // The tab holds its store weakly; once the store is gone, the request ends without a notice.
    if (auto store = tab.store.lock())
        store->notifyNoWebPage();
}

// Where a download's icon lands: on the downloads button of the flyer's
// window when one shows, else where the button stands in the layout.
DownloadFlyer::Target flyerTarget(DownloadFlyer*& flyer, BrowserStore& browser, SettingsStore& settings)
{
    return [&flyer, &browser, &settings](double width, double height) {
        if (flyer) {
            for (auto* button : DownloadsButton::all()) {
                // Only a mapped button under the flyer's own root counts, since a point can't be
                // translated between separate windows.
                if (!button->get_mapped() || button->get_root() != flyer->get_root())
                    continue;
                // The centre in the button's own coordinates, (20, 15) for a 40 by 30 button, is
                // then translated into the flyer's.
                graphene_point_t centre = GRAPHENE_POINT_INIT(button->get_width() / 2.0f, button->get_height() / 2.0f);
                graphene_point_t there;
                if (gtk_widget_compute_point(GTK_WIDGET(button->gobj()), GTK_WIDGET(flyer->gobj()), &centre, &there))
                    return DownloadFlyer::Point { there.x, there.y };
            }
        }
        // Read at each call, so the fallback follows a layout change or a collapsed sidebar.
        bool sidebarVisible = settings.layout.get() == LayoutMode::sidebar && !BrowserWindowView::sidebarCollapsed(browser, settings);
        auto point = BrowserWindowView::downloadTarget(width, height, sidebarVisible);
        return DownloadFlyer::Point { point.x, point.y };
    };
}

}

void installPageTools()
{
    WindowSlots::boostPanel = [](BrowserStore&, const std::shared_ptr<BrowserTab>& tab) -> Gtk::Widget* {
        installPageToolsStylesheet();
        return Gtk::make_managed<BoostPanel>(tab, BoostStore::shared());
    };

    WindowSlots::downloadFlyer = [](BrowserStore& browser, SettingsStore& settings) -> Gtk::Widget* {
        // The target reads the flyer it belongs to, once it exists.
        auto* holder = new DownloadFlyer*(nullptr);
        // The flyer's constructor needs the target before the flyer's address is known, hence the
        // heap slot: while it holds null, the target uses the layout point.
        auto* flyer = Gtk::make_managed<DownloadFlyer>(DownloadStore::shared(), flyerTarget(*holder, browser, settings));
        *holder = flyer;
        flyer->signal_destroy().connect([holder] { delete holder; });
        return flyer;
    };
    SidebarActivity::Slots::downloadsButton = [](BrowserStore&) -> Gtk::Widget* {
        installPageToolsStylesheet();
        return Gtk::make_managed<DownloadsButton>(DownloadStore::shared());
    };

    MediaPinController::viewFactory = [](const std::shared_ptr<MediaPinModel>& model, Gtk::Widget& webView) -> Gtk::Widget* {
        installPageToolsStylesheet();
        return Gtk::make_managed<MediaPinView>(model, webView);
    };
    TabContextMenu::pinMedia = pinMedia;
    // Called only for an active web page with its view.
    CommandActions::setHandler("mediaPin", [](BrowserStore& browser) {
        if (auto tab = browser.activeTab())
            pinMedia(*tab);
    });

    // Looks the combination up at each call, so no label is kept here; without one, the result is
    // empty.
    ReaderMode::shortcutLabel = []() -> std::optional<std::string> {
        if (auto combo = Shortcuts::shared().combo("reader"))
            return combo->displayText();
        return std::nullopt;
    };
    FooterHooks::toggleReaderMode = [](BrowserTab* tab) { toggleReaderMode(tab); };
    CommandActions::setHandler("reader", [](BrowserStore& browser) { toggleReaderMode(browser.activeTab().get(), &browser); });
}

}
