#include "design/ChoiceGroup.h"

#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

bool isChoice(Gtk::Widget& widget)
{
    auto role = gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget.gobj()));
    return (role == GTK_ACCESSIBLE_ROLE_RADIO || role == GTK_ACCESSIBLE_ROLE_TAB) && dynamic_cast<Gtk::Button*>(&widget);
}

bool isChosen(Gtk::Widget& widget)
{
    // The toolkit keeps the states it presents to itself; asking whether one
    // holds is all it offers.
    auto* accessible = GTK_ACCESSIBLE(widget.gobj());
    bool tab = gtk_accessible_get_accessible_role(accessible) == GTK_ACCESSIBLE_ROLE_TAB;
    char* mismatch = tab ? gtk_test_accessible_check_state(accessible, GTK_ACCESSIBLE_STATE_SELECTED, TRUE)
                         : gtk_test_accessible_check_state(accessible, GTK_ACCESSIBLE_STATE_CHECKED, GTK_ACCESSIBLE_TRISTATE_TRUE);
    bool chosen = !mismatch;
    g_free(mismatch);
    return chosen;
}

// The choices of `group` that can be chosen, in the order of the tree.
std::vector<Gtk::Button*> choicesOf(Gtk::Widget& group)
{
    std::vector<Gtk::Button*> choices;
    auto walk = [&](auto& self, Gtk::Widget& widget) -> void {
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
            if (isChoice(*child)) {
                if (child->get_visible() && child->is_sensitive())
                    choices.push_back(static_cast<Gtk::Button*>(child));
                continue;
            }
            self(self, *child);
        }
    };
    walk(walk, group);
    return choices;
}

bool moveChoice(Gtk::Widget& group, guint keyval)
{
    int step = 0;
    switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        step = -1;
        break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        step = 1;
        break;
    default:
        return false;
    }
    auto choices = choicesOf(group);
    int count = static_cast<int>(choices.size());
    int current = -1;
    for (int index = 0; index < count; ++index) {
        if (choices[static_cast<size_t>(index)]->has_focus())
            current = index;
    }
    // Only a choice's own arrow keys move among the choices: elsewhere in
    // the group (a switch beside the cards) they keep their usual work.
    if (current < 0 || count < 2)
        return false;
    Gtk::Button& next = *choices[static_cast<size_t>((current + step + count) % count)];
    // Focus first, so that the choice is heard where the keyboard now is.
    next.set_focusable(true);
    next.grab_focus();
    next.activate();
    updateChoiceGroup(group);
    return true;
}

}

void updateChoiceGroup(Gtk::Widget& group)
{
    auto choices = choicesOf(group);
    Gtk::Button* stop = nullptr;
    for (auto* choice : choices) {
        if (!stop && isChosen(*choice))
            stop = choice;
    }
    if (!stop && !choices.empty())
        stop = choices.front();
    if (!stop)
        return;
    stop->set_focusable(true);
    // The keyboard follows the choice, wherever it was made from: a choice
    // that keeps the keyboard would be a second stop once it leaves.
    bool focusInside = std::any_of(choices.begin(), choices.end(), [](Gtk::Button* choice) { return choice->has_focus(); });
    if (focusInside && !stop->has_focus())
        stop->grab_focus();
    for (auto* choice : choices) {
        if (choice != stop)
            choice->set_focusable(false);
    }
}

void installChoiceGroup(Gtk::Widget& group)
{
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect([&group](guint keyval, guint, Gdk::ModifierType state) {
        if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SHIFT_MASK)) != Gdk::ModifierType(0))
            return false;
        return moveChoice(group, keyval);
    }, false);
    group.add_controller(keys);
    for (auto* choice : choicesOf(group))
        choice->signal_clicked().connect([&group] { updateChoiceGroup(group); }, true);
    group.signal_map().connect([&group] { updateChoiceGroup(group); });
    updateChoiceGroup(group);
}

}
