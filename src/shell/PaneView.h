// One pane of the content area: the tab's internal page, its audio-focus
// placeholder or its web view, framed as a rounded, shadowed sheet, with the
// layers that belong to a page over it (loading bar, agent pointer, store
// banner, shield notice, find bar, link peek). In a split the focused pane
// is outlined, the other one dimmed, and a click gives a pane the focus.
#pragma once

#include "browser/Pane.h"
#include "design/AnimatedValue.h"
#include "platform/Connections.h"

#include <gtkmm/overlay.h>
#include <gtkmm/widget.h>

#include <memory>

namespace vantrel {

class AudioFocusPlaceholder;
class BrowserStore;
class BrowserTab;
class FindBar;
class PeekCard;
class SettingsStore;
class ShieldPop;
class WebViewHost;
class ZelthLoadingBar;

class PaneView : public Gtk::Widget {
public:
    static constexpr Spring focusSpring { 0.35, 0.85 };

    PaneView(BrowserStore& store, SettingsStore& settings, std::shared_ptr<BrowserTab> tab, Pane pane);
    ~PaneView() override;

    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }
    Pane pane() const { return m_pane; }
    // Shows another tab; a tab with another id gets a new page host.
    void setTab(std::shared_ptr<BrowserTab> tab);

    // The pane focus test: true without a split, else whether the store's
    // focused pane is `pane`.
    static bool isFocused(Pane pane, const BrowserStore& store);
    bool splitActive() const;

    enum class Content { none, internalPage, audioFocus, webPage };
    Content content() const { return m_content; }

    // The layers shown now (null when absent).
    WebViewHost* host() const { return m_host; }
    AudioFocusPlaceholder* placeholder() const { return m_placeholder; }
    FindBar* findBar() const { return m_findBar; }
    ShieldPop* shieldPop() const { return m_shieldPop; }
    PeekCard* peekCard() const { return m_peekCard; }
    ZelthLoadingBar& loadingBar() { return *m_loadingBar; }

    // A click anywhere on the pane.
    void paneClicked();

    // The drawn look for a focus state: scale, opacity, border.
    struct SheetLook {
        double scale;
        double opacity;
        bool whiteBorder;
    };
    static SheetLook sheetLook(bool splitActive, bool focused);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void bindTab();
    void updateContent();
    void updateLoading();
    void updateFocus();
    // The find bar and the peek card change from their own buttons: the
    // change is applied on the next turn, after the button's handler.
    void scheduleLayers();
    void updateLayers();
    void restack();

    BrowserStore& m_store;
    SettingsStore& m_settings;
    std::shared_ptr<BrowserTab> m_tab;
    Pane m_pane;
    Content m_content { Content::none };
    Gtk::Overlay m_overlay;
    Gtk::Widget* m_contentWidget { nullptr };
    WebViewHost* m_host { nullptr };
    AudioFocusPlaceholder* m_placeholder { nullptr };
    ZelthLoadingBar* m_loadingBar { nullptr };
    Gtk::Widget* m_agentCursor { nullptr };
    Gtk::Widget* m_storeBanner { nullptr };
    ShieldPop* m_shieldPop { nullptr };
    Gtk::Widget* m_findLayer { nullptr };
    FindBar* m_findBar { nullptr };
    PeekCard* m_peekCard { nullptr };
    bool m_layersScheduled { false };
    bool m_focusKnown { false };
    AnimatedValue m_focus { *this, 1 };
    std::shared_ptr<PaneView*> m_self;
    Connections m_tabConnections;
    Connections m_connections;
};

}
