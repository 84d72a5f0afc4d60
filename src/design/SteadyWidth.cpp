#include "design/SteadyWidth.h"

#include <gtkmm/popover.h>
#include <gtkmm/stack.h>
#include <gtkmm/stringobject.h>

#include <algorithm>
#include <memory>

namespace vantrel {

namespace {

int textWidth(Gtk::Label& shown, const Glib::ustring& text)
{
    int width = 0;
    int height = 0;
    shown.create_pango_layout(text)->get_pixel_size(width, height);
    return width;
}

// Sizes `control` for the widest of `texts` in place of what `shown` shows
// now (nothing when it is not shown), and never narrower than `floor`.
// Returns the width asked for.
int fitWidest(Gtk::Widget& control, Gtk::Label* shown, const std::vector<Glib::ustring>& texts, int floor)
{
    control.set_size_request(-1, -1);
    int minimum = 0;
    int natural = 0;
    int minimumBaseline = -1;
    int naturalBaseline = -1;
    control.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    int widest = 0;
    int current = 0;
    if (shown) {
        for (const auto& text : texts)
            widest = std::max(widest, textWidth(*shown, text));
        current = textWidth(*shown, shown->get_text());
    }
    int width = std::max(floor, natural + std::max(0, widest - current));
    control.set_size_request(width, -1);
    return width;
}

std::vector<Glib::ustring> choiceTexts(Gtk::DropDown& menu)
{
    std::vector<Glib::ustring> texts;
    auto model = menu.get_model();
    for (guint index = 0; model && index < model->get_n_items(); ++index) {
        if (auto item = std::dynamic_pointer_cast<Gtk::StringObject>(model->get_object(index)))
            texts.push_back(item->get_string());
    }
    return texts;
}

Gtk::Label* firstLabel(Gtk::Widget& root)
{
    std::vector<Gtk::Widget*> pending { &root };
    while (!pending.empty()) {
        Gtk::Widget* widget = pending.front();
        pending.erase(pending.begin());
        if (auto* label = dynamic_cast<Gtk::Label*>(widget))
            return label;
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
            pending.push_back(child);
    }
    return nullptr;
}

}

Gtk::Label* shownChoiceLabel(Gtk::DropDown& menu)
{
    // The button shows a stack: its "item" page holds the chosen option, its
    // "empty" page stands for no choice. The list's own rows are elsewhere,
    // in the popover.
    std::vector<Gtk::Widget*> pending { &menu };
    while (!pending.empty()) {
        Gtk::Widget* widget = pending.back();
        pending.pop_back();
        if (auto* stack = dynamic_cast<Gtk::Stack*>(widget)) {
            auto* item = stack->get_child_by_name("item");
            if (!item || stack->get_visible_child() != item)
                return nullptr;
            return firstLabel(*item);
        }
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling()) {
            if (!dynamic_cast<Gtk::Popover*>(child))
                pending.push_back(child);
        }
    }
    return nullptr;
}

void keepWidestLabelWidth(Gtk::Button& button, std::vector<Glib::ustring> labels)
{
    auto fit = [&button, labels] { fitWidest(button, dynamic_cast<Gtk::Label*>(button.get_child()), labels, 0); };
    // Measured again once styled on screen, and at each new label.
    button.signal_map().connect(fit);
    button.property_label().signal_changed().connect(fit);
    fit();
}

void keepWidestChoiceWidth(Gtk::DropDown& menu)
{
    // A new list may be narrower than the one before (a model's name loses
    // "(non installé)"): the menu keeps the width it had on screen. Measured
    // afresh each time it comes on screen, styled.
    auto reached = std::make_shared<int>(0);
    auto fit = [&menu, reached] { *reached = fitWidest(menu, shownChoiceLabel(menu), choiceTexts(menu), *reached); };
    menu.signal_map().connect([&menu, reached, fit] {
        *reached = 0;
        fit();
    });
    menu.property_model().signal_changed().connect(fit);
    menu.property_selected().signal_changed().connect(fit);
    fit();
}

}
