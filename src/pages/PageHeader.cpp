/*
 * Lays an icon tile beside a column of two labels and animates the tile the first time it is
 * mapped. One progress value, from 0 to 1, sets both the turn and the scale when the tile is
 * drawn. Each change of that value queues a redraw, and the snapshot reads it again. Measuring and
 * allocation ignore it, so the labels stay put while the tile moves.
 */
#include "pages/PageHeader.h"

#include "design/Fonts.h"
#include "design/GlassCard.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "pages/PagesStylesheet.h"
#include "platform/Localize.h"

namespace vantrel {

// The icon tile draws its glass and symbol turned and scaled by the
// appearance; layout keeps the upright square.
class PageHeader::Tile final : public Gtk::Widget {
public:
    explicit Tile(const std::string& icon)
    {
        set_size_request(static_cast<int>(tileSize), static_cast<int>(tileSize));
        set_valign(Gtk::Align::CENTER);
        m_card = Gtk::make_managed<GlassCard>(14, 0.15);
        auto* symbol = Gtk::make_managed<SymbolImage>(icon, 26, FontWeight::semibold);
        symbol->setGradient(LinearGradient::evenlySpaced({ Color::fromHex("#F28A5C"), Color::fromHex("#EB6371") }, UnitPoint::topLeading(),
            UnitPoint::bottomTrailing()));
        symbol->set_halign(Gtk::Align::CENTER);
        symbol->set_valign(Gtk::Align::CENTER);
        symbol->set_size_request(static_cast<int>(tileSize), static_cast<int>(tileSize));
        m_card->setChild(symbol);
        m_card->set_parent(*this);
        // The card is attached with set_parent, not through a container, so the tile has to
        // unparent it itself before it goes. Clearing the pointer keeps the destructor from
        // unparenting the card a second time.
        signal_destroy().connect([this] {
            if (m_card) {
                m_card->unparent();
                m_card = nullptr;
            }
        });
        // A redraw is enough: the progress changes how the tile is drawn, not the size it asks
        // for.
        m_progress.changed().connect([this] { queue_draw(); });
        // Appears once: a header shown again keeps its upright tile.
        signal_map().connect([this] {
            if (!m_appeared) {
                m_appeared = true;
                m_progress.animateTo(1, appearSpring);
            }
        });
    }

    ~Tile() override
    {
        if (m_card)
            m_card->unparent();
    }

    double progress() const { return m_progress.value(); }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const override
    {
        // Both orientations ask for 52 whatever the other dimension is, and -1 reports that the
        // tile has no baseline.
        minimum = natural = static_cast<int>(tileSize);
        minimumBaseline = naturalBaseline = -1;
    }

    void size_allocate_vfunc(int width, int height, int baseline) override
    {
        if (m_card)
            m_card->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        double amount = m_progress.value();
        // At progress 0 the tile is turned by -14 degrees at scale 0.6, at 0.5 by -7 at 0.8, and
        // at 1 it is upright at full size. Nothing is clamped, so a value of 1.1 would give 1.4
        // degrees and 1.04.
        double rotation = hiddenRotation * (1 - amount);
        double scale = hiddenScale + (1 - hiddenScale) * amount;
        GtkSnapshot* raw = snapshot->gobj();
        gtk_snapshot_save(raw);
        graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(get_width() / 2.0), static_cast<float>(get_height() / 2.0));
        // Moving the origin to the centre and back makes the tile turn and grow about its middle,
        // (26, 26) in a 52 square, and not about its top left corner.
        gtk_snapshot_translate(raw, &centre);
        gtk_snapshot_rotate(raw, static_cast<float>(rotation));
        gtk_snapshot_scale(raw, static_cast<float>(scale), static_cast<float>(scale));
        graphene_point_t back = GRAPHENE_POINT_INIT(-centre.x, -centre.y);
        gtk_snapshot_translate(raw, &back);
        // The child has to be drawn between the save and the restore to take the transform.
        if (m_card)
            snapshot_child(*m_card, snapshot);
        gtk_snapshot_restore(raw);
    }

private:
    GlassCard* m_card = nullptr;
    AnimatedValue m_progress { *this, 0 };
    bool m_appeared = false;
};

PageHeader::PageHeader(const std::string& icon, const std::string& title, const std::string& subtitle)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 14)
{
    installPagesStylesheet();
    add_css_class("vn-page-header");
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::CENTER);
    m_tile = Gtk::make_managed<Tile>(icon);
    append(*m_tile);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_valign(Gtk::Align::CENTER);
    m_title = Gtk::make_managed<Gtk::Label>(L(title));
    m_title->set_xalign(0);
    m_title->add_css_class("vn-page-title");
    applyFont(*m_title, displayFontName(FontWeight::bold), 28);
    m_subtitle = Gtk::make_managed<Gtk::Label>(L(subtitle));
    m_subtitle->set_xalign(0);
    m_subtitle->add_css_class("vn-secondary");
    applyFont(*m_subtitle, uiFontName(FontWeight::regular), 12);
    // Once hidden, the subtitle takes neither height nor the gap of 2, and the title alone is
    // centred against the tile.
    m_subtitle->set_visible(!subtitle.empty());
    texts->append(*m_title);
    texts->append(*m_subtitle);
    append(*texts);
}

Gtk::Widget& PageHeader::tile()
{
    return *m_tile;
}

double PageHeader::appearProgress() const
{
    return m_tile->progress();
}

}
