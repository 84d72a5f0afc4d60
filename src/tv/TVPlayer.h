// The player screen of the TV mode: the playing tab's page filling the
// window, or set on a black stage with a soft glow in the page's colours
// when the ambient light is on; the page-load bar; and a thin bar of
// controls (home, title, blocked items, saved logins, ambient light,
// reload) that shows when the player appears or the pointer moves and
// hides 3 s after. Main thread only.
#pragma once

#include "browser/BrowserTab.h"
#include "library/SavedCredential.h"
#include "platform/Connections.h"
#include "platform/MainQueue.h"
#include "storage/Records.h"
#include "tv/TVGlow.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

class SettingsStore;
class SymbolImage;
class WebViewHost;
class ZelthLoadingBar;

class TVPlayer : public Gtk::Overlay {
public:
    static constexpr double hideDelay = 3.0;
    static constexpr double glowInterval = 2.0;
    static constexpr double glowFade = 1.6;
    static constexpr int stageInset = 34;
    static constexpr int pageCornerRadius = 18;
    static constexpr int barHeight = 64;
    static constexpr GlowRGB initialGlow { 1.0, 138 / 255.0, 91 / 255.0 };

    TVPlayer(std::shared_ptr<BrowserTab> tab, std::optional<TVChannel> channel, SettingsStore& settings, std::function<void()> back);
    ~TVPlayer() override;

    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }
    bool chromeShown() const { return m_chromeShown; }
    // The colour the glow moves to (the last sample's).
    GlowRGB glow() const { return m_glowTarget; }
    std::string titleText() const { return m_title.get_text(); }
    // "" while no item is blocked.
    std::string badgeText() const;
    bool showsPasswords() const { return m_passwords.get_visible(); }
    std::vector<std::string> passwordEntries() const;

    // Shows the bar and arms its hide.
    void wakeChrome();

    // The logins saved for the page's site (one leading "www." removed) on
    // its own port.
    static std::vector<SavedCredential> credentialsFor(const std::optional<Url>& url);

private:
    void updateTitle();
    void updateBadge();
    void updatePasswords();
    void updateAmbient();
    void updateLoading();
    void sampleGlow();
    void setChromeShown(bool shown);

    std::shared_ptr<BrowserTab> m_tab;
    std::optional<TVChannel> m_channel;
    SettingsStore& m_settings;
    std::function<void()> m_back;

    class Stage;
    class ChromeHolder;
    Stage* m_stage { nullptr };
    Gtk::Box m_pageFrame;
    WebViewHost* m_host { nullptr };
    ZelthLoadingBar* m_loadingBar { nullptr };
    ChromeHolder* m_chromeHolder { nullptr };
    Gtk::Box m_bar;
    Gtk::Button m_home;
    Gtk::Label m_title;
    Gtk::Box m_badge;
    Gtk::Label m_badgeLabel;
    Gtk::MenuButton m_passwords;
    Gtk::Button m_ambient;
    SymbolImage* m_ambientSymbol { nullptr };
    Gtk::Label m_ambientLabel;
    Gtk::Button m_reload;

    std::vector<SavedCredential> m_listed;
    bool m_chromeShown { true };
    MainQueueWork m_hideTimer;
    MainQueueWork m_glowTimer;
    bool m_sampling { false };
    GlowRGB m_glowTarget { initialGlow };
    Connections m_connections;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
