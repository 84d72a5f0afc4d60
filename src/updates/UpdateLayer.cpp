/*
 * Keeps four surfaces laid over the window in step with the updater, the sidebar and the settings.
 * Each watched signal runs update(), which decides for every slot whether to call show() or
 * hide(). show() builds and parents a widget and animates its presence from 0 to 1; hide() sends
 * it back to 0 while the widget stays parented and drawn. Once it has faded, an idle callback
 * settles the slot and removes the widget. Allocation and drawing read the same slots, so a
 * leaving surface keeps its place until then.
 */
#include "updates/UpdateLayer.h"

#include "browser/BrowserStore.h"
#include "storage/SettingsStore.h"
#include "updates/UpdateBadge.h"
#include "updates/Updater.h"
#include "updates/WhatsNewView.h"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

UpdateLayer::UpdateLayer(Updater& updater, BrowserStore& browser, SettingsStore& settings)
    : m_updater(updater)
    , m_browser(browser)
    , m_settings(settings)
{
    add_css_class("vn-update-layer");
    set_hexpand(true);
    set_vexpand(true);
    auto changed = [this] { update(); };
    m_connections += updater.showsBadgeChanged().connect(changed);
    m_connections += updater.showMajorIntro.changed().connect(changed);
    m_connections += updater.whatsNew.changed().connect(changed);
    m_connections += updater.mandatoryRestart.changed().connect(changed);
    m_connections += browser.sidebarHidden.changed().connect(changed);
    m_connections += settings.layout.changed().connect(changed);
    m_connections += settings.compactMode.changed().connect(changed);
    m_connections += settings.showActivity.changed().connect(changed);
    m_connections += settings.simpleMode.changed().connect(changed);
    // Flags that were already set send no change, so the first pass is made by hand.
    update();
    m_destroyConnection = signal_destroy().connect([this] { release(); });
}

UpdateLayer::~UpdateLayer()
{
    m_destroyConnection.disconnect();
    // Once the C object is gone there is nothing left to unparent.
    if (gobj())
        release();
}

void UpdateLayer::release()
{
    // The signals are cut first, so none can run update() and fill a slot while the slots are
    // being emptied.
    m_connections.clear();
    m_settleIdle.disconnect();
    for (Slot* slot : { &m_badge, &m_major, &m_whatsNew, &m_security }) {
        slot->presence.reset();
        if (slot->widget)
            slot->widget->unparent();
        slot->widget = nullptr;
    }
}

UpdateBadge* UpdateLayer::badge() const
{
    return m_badge.leaving ? nullptr : dynamic_cast<UpdateBadge*>(m_badge.widget);
}

WhatsNewView* UpdateLayer::whatsNew() const
{
    return m_whatsNew.leaving ? nullptr : dynamic_cast<WhatsNewView*>(m_whatsNew.widget);
}

bool UpdateLayer::badgeWanted() const
{
    // The sidebar shows the badge in its activity area. With that area
    // turned off, or in the simple mode (which has no sidebar), the badge
    // would show nowhere: the layer shows it.
    bool sidebarShowsIt = !m_settings.simpleMode.get() && m_browser.sidebarVisible() && m_settings.showActivity.get();
    return m_updater.showsBadge() && !sidebarShowsIt;
}

std::vector<Gtk::Widget*> UpdateLayer::stack() const
{
    std::vector<Gtk::Widget*> widgets;
    for (const Slot* slot : { &m_badge, &m_major, &m_whatsNew, &m_security }) {
        if (slot->widget)
            widgets.push_back(slot->widget);
    }
    return widgets;
}

AnimationCurve UpdateLayer::currentCurve() const
{
    // A screen fades with the animation of the change that shows or hides
    // it, when the updater made that change inside one.
    if (const auto& animation = m_updater.transitionAnimation()) {
        if (animation->curve == Animation::Curve::spring)
            return Spring { animation->response, animation->dampingFraction };
        return TimedCurve { animation->response, CubicBezier::easeInOut() };
    }
    return spring;
}

void UpdateLayer::update()
{
    if (badgeWanted())
        show(m_badge, [this] { return Gtk::make_managed<UpdateBadge>(m_updater); });
    else
        hide(m_badge);

    bool major = m_updater.showMajorIntro.get();
    // Calling an empty std::function throws, so a screen that was never installed is treated as
    // not wanted.
    if (major && Screens::majorRelease)
        show(m_major, [this] { return Screens::majorRelease(m_updater); });
    else
        hide(m_major);

    // A new record makes a new card.
    const auto& record = m_updater.whatsNew.get();
    auto* current = dynamic_cast<WhatsNewView*>(m_whatsNew.widget);
    // Marking the old card as leaving is what lets show() replace it just below, since show()
    // returns early for a card still in place. With no record, or under the major screen, the card
    // simply fades out.
    if (current && !m_whatsNew.leaving && (!record || current->info() != *record))
        hide(m_whatsNew);
    if (record && !major)
        show(m_whatsNew, [this, info = *record] { return Gtk::make_managed<WhatsNewView>(m_updater, info); });
    else
        hide(m_whatsNew);

    if (m_updater.mandatoryRestart.get() && Screens::securityRestart)
        show(m_security, [this] { return Screens::securityRestart(m_updater); });
    else
        hide(m_security);
}

void UpdateLayer::show(Slot& slot, const std::function<Gtk::Widget*()>& make)
{
    // update() runs on every watched change, so a surface already up must be left alone or its
    // entrance would start over.
    if (slot.widget && !slot.leaving)
        return;
    if (slot.widget) {
        // One leaving is replaced at once by its successor.
        slot.presence.reset();
        slot.widget->unparent();
        slot.widget = nullptr;
    }
    slot.leaving = false;
    slot.widget = make();
    if (!slot.widget)
        return;
    // Back to front: badge, major screen, what's-new card, security screen.
    Gtk::Widget* before = nullptr;
    bool after = false;
    // Finds the nearest occupied slot in front of this one. With the badge and the security screen
    // up, a new what's-new card is inserted before the security screen. When nothing is in front,
    // set_parent() puts the widget last, which is the top.
    for (Slot* other : { &m_badge, &m_major, &m_whatsNew, &m_security }) {
        if (other == &slot) {
            after = true;
            continue;
        }
        if (after && other->widget && !before)
            before = other->widget;
    }
    if (before)
        slot.widget->insert_before(*this, *before);
    else
        slot.widget->set_parent(*this);
    slot.presence = std::make_unique<AnimatedValue>(*this, 0);
    // Capturing the slot by reference works because slots are members of the layer and the
    // AnimatedValue lives inside the slot.
    slot.presence->changed().connect([this, &slot] {
        queue_draw();
        if (slot.leaving && slot.presence && slot.presence->value() <= 0.001)
            scheduleSettle();
    });
    slot.presence->animateTo(1, currentCurve());
    queue_resize();
}

void UpdateLayer::hide(Slot& slot)
{
    if (!slot.widget || slot.leaving)
        return;
    // Set before the animation starts, because the changed handler schedules the removal only for
    // a slot that is leaving.
    slot.leaving = true;
    // A leaving surface takes no more input.
    slot.widget->set_can_target(false);
    slot.presence->animateTo(0, currentCurve());
    // If no animation is running after this call, no later change may come to trigger the removal,
    // so it is requested here.
    if (!slot.presence->isAnimating())
        scheduleSettle();
}

void UpdateLayer::scheduleSettle()
{
    if (m_settleIdle.connected())
        return;
    // Removal waits for an idle turn because settle() destroys the AnimatedValue whose changed
    // signal may be running now. One pending callback serves all four slots, and returning false
    // ends it so the next request can connect again.
    m_settleIdle = Glib::signal_idle().connect([this] {
        for (Slot* slot : { &m_badge, &m_major, &m_whatsNew, &m_security })
            settle(*slot);
        return false;
    });
}

void UpdateLayer::settle(Slot& slot)
{
    // The callback visits every slot, and one may have been refilled since it was scheduled.
    // show() clears leaving, so the new widget stays.
    if (!slot.widget || !slot.leaving || (slot.presence && slot.presence->value() > 0.001))
        return;
    slot.presence.reset();
    slot.widget->unparent();
    slot.widget = nullptr;
    slot.leaving = false;
    queue_resize();
}

Gtk::SizeRequestMode UpdateLayer::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void UpdateLayer::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // Laid over the window: it never asks for room of its own.
    minimum = natural = 0;
    // GTK reads -1 as having no baseline.
    minimumBaseline = naturalBaseline = -1;
}

void UpdateLayer::size_allocate_vfunc(int width, int height, int)
{
    for (Slot* slot : { &m_major, &m_whatsNew, &m_security }) {
        if (slot->widget)
            slot->widget->size_allocate(Gtk::Allocation(0, 0, width, height), -1);
    }
    if (m_badge.widget) {
        int minimum = 0, natural = 0, ignored = 0;
        m_badge.widget->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        // The badge takes its natural width up to what remains right of the margin: in a layer 200
        // wide, a natural 240 is cut to 188. Its height is then measured for that width.
        int badgeWidth = std::clamp(natural, 0, std::max(0, width - badgeLeading));
        int badgeHeight = 0;
        m_badge.widget->measure(Gtk::Orientation::VERTICAL, badgeWidth, ignored, badgeHeight, ignored, ignored);
        // In a layer 600 high, a badge 40 high gets its top at 600 - 52 - 40 = 508. In a very low
        // one the top stops at 0.
        m_badge.widget->size_allocate(Gtk::Allocation(badgeLeading, std::max(0, height - badgeBottom - badgeHeight), badgeWidth, badgeHeight), -1);
    }
}

void UpdateLayer::snapshotSlot(Slot& slot, const Glib::RefPtr<Gtk::Snapshot>& snapshot, bool slides)
{
    if (!slot.widget)
        return;
    double presence = slot.presence ? slot.presence->value() : 1;
    auto* s = snapshot->gobj();
    gtk_snapshot_save(s);
    // A spring can pass 1, so the opacity is clamped. The slide below uses the raw value and may
    // carry the badge slightly past its place.
    gtk_snapshot_push_opacity(s, std::clamp(presence, 0.0, 1.0));
    if (slides) {
        // From and to the bottom edge of the window.
        double distance = badgeBottom + slot.widget->get_height();
        // A badge 40 high has a distance of 92, so at presence 0.25 it is drawn 69 lower than its
        // allocation. Only the drawing moves.
        graphene_point_t offset = GRAPHENE_POINT_INIT(0, static_cast<float>(distance * (1 - presence)));
        gtk_snapshot_translate(s, &offset);
    }
    snapshot_child(*slot.widget, snapshot);
    // The opacity was pushed after the save, so it must be popped before the restore.
    gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

void UpdateLayer::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    // The drawing order matches the child order set in show(), so the surface seen on top is also
    // the one that gets the input.
    snapshotSlot(m_badge, snapshot, true);
    snapshotSlot(m_major, snapshot, false);
    snapshotSlot(m_whatsNew, snapshot, false);
    snapshotSlot(m_security, snapshot, false);
}

bool UpdateLayer::contains_vfunc(double, double) const
{
    return false;
}

}
