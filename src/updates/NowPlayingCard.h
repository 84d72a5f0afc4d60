// The sidebar's mini player for one tab: its artwork (or favicon, or a
// symbol) with the equaliser while it plays, its title and artist, a button
// that goes to the tab, previous / play-pause / next sent to the page, and,
// while the pointer is over the card, "Masquer", which hides the card for
// that tab. Follows the tab's media fields; keeps no state of its own but
// the pointer's presence.
#pragma once

#include "platform/Connections.h"
#include "updates/NowPlaying.h"

#include <gtkmm/box.h>

#include <memory>

namespace Gtk {
class Button;
class Label;
class Overlay;
class Picture;
}

namespace vantrel {

class BrowserStore;
class BrowserTab;
class EqualizerBars;
class NowPlayingArtwork;
class SymbolImage;

class NowPlayingCard : public Gtk::Box {
public:
    static constexpr int width = 228;
    static constexpr int height = 48;

    NowPlayingCard(BrowserStore& store, std::shared_ptr<BrowserTab> tab, const NowPlayingArtwork& artwork);
    ~NowPlayingCard() override;

    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }

    Gtk::Button& goButton() { return *m_go; }
    Gtk::Button& transportButton(NowPlaying::Transport transport);
    Gtk::Button& hideButton() { return *m_hide; }
    // Whether "Masquer" shows (it keeps its place either way).
    bool showsHideButton() const { return m_hover; }
    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Label& artistLabel() { return *m_artist; }
    // The symbol the picture falls back to, or none while a picture shows.
    std::optional<std::string> shownSymbol() const;
    bool showsArtwork() const { return m_showsArtwork; }
    bool showsFavicon() const;
    EqualizerBars& equalizer() { return *m_equalizer; }
    bool isHovered() const { return m_hover; }

    // Puts the card into the sidebar's slot.
    static void install();

private:
    void updateTexts();
    void updatePlaying();
    void updatePicture();
    void loadArtwork();
    void setHover(bool hover);
    bool pointerIsOver();
    void watchPointerUntilItLeaves();

    BrowserStore& m_store;
    std::shared_ptr<BrowserTab> m_tab;
    const NowPlayingArtwork& m_artwork;
    // Answers of artwork loads that come back after the card went are dropped.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    Gtk::Button* m_go { nullptr };
    Gtk::Overlay* m_art { nullptr };
    Gtk::Picture* m_picture { nullptr };
    Gtk::Picture* m_favicon { nullptr };
    SymbolImage* m_symbol { nullptr };
    EqualizerBars* m_equalizer { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Label* m_artist { nullptr };
    Gtk::Button* m_transport[3] {};
    SymbolImage* m_playSymbol { nullptr };
    Gtk::Button* m_hide { nullptr };
    bool m_hover { false };
    // Whether the motion controller saw the pointer come in (and so will
    // see it leave).
    bool m_pointerEntered { false };
    bool m_showsArtwork { false };
    Connections m_connections;
};

}
