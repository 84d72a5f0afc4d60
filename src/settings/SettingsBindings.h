// Two-way links between the settings window's controls and a value the
// program owns (a preference of the settings store, or any observed
// property): the control shows the value, writes it when the person acts on
// the control, and follows the value when it changes anywhere else.
//
// Rules every helper keeps:
// - It writes only on a user action: never while building the control and
//   never while showing a change made elsewhere, so opening and browsing the
//   settings writes nothing.
// - A stored value that is none of a control's options shows no selection
//   (a drop-down with no item chosen, a segmented control with no segment
//   down) and is left as it is until the person picks an option.
// - The link lasts as long as the control: nothing is left connected after
//   the control is gone. The value's owner must outlive the control.
//
//   auto* engine = makeDropDown(Binding<SearchEngine>(settings.searchEngine),
//       { { "DuckDuckGo", SearchEngine::duckduckgo }, { "Google", SearchEngine::google } });
#pragma once

#include "design/Binding.h"
#include "design/SteadyWidth.h"
#include "platform/Localize.h"
#include "storage/Preference.h"

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/colorbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/scale.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>
#include <sigc++/adaptors/track_obj.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// One option of a choice control: its French label (looked up before it
// shows) and the value choosing it stores.
template<typename T>
struct Choice {
    std::string label;
    T value;
};

namespace SettingsBindingDetail {

// Set while a control is being brought in line with its value: the
// control's own change signals then write nothing.
using RefreshGuard = std::shared_ptr<bool>;

inline RefreshGuard makeGuard()
{
    return std::make_shared<bool>(false);
}

// Runs `refresh` now and after every change of `value`, for as long as
// `control` exists.
template<typename T, typename Refresh>
void follow(Gtk::Widget& control, const Binding<T>& value, const RefreshGuard& guard, Refresh refresh)
{
    auto guarded = [guard, refresh] {
        *guard = true;
        refresh();
        *guard = false;
    };
    guarded();
    value.changed().connect(sigc::track_obj(guarded, control));
}

// A drop-down with no option chosen shows nothing: the toolkit's own
// "(None)" placeholder is emptied (it would show in English).
void emptyNoChoicePlaceholder(Gtk::DropDown& control);

// The index of the first option whose value equals `value`.
template<typename T>
std::optional<guint> indexOf(const std::vector<Choice<T>>& choices, const T& value)
{
    for (size_t index = 0; index < choices.size(); ++index) {
        if (PreferenceValue::equal(choices[index].value, value))
            return static_cast<guint>(index);
    }
    return std::nullopt;
}

}

// A switch for a Boolean.
inline void bindSwitch(Gtk::Switch& control, Binding<bool> value)
{
    using namespace SettingsBindingDetail;
    auto guard = makeGuard();
    follow(control, value, guard, [&control, value] { control.set_active(value.get()); });
    control.property_active().signal_changed().connect([&control, value, guard] {
        if (!*guard)
            value.set(control.get_active());
    });
}

inline Gtk::Switch* makeSwitch(Binding<bool> value)
{
    auto* control = Gtk::make_managed<Gtk::Switch>();
    control->set_valign(Gtk::Align::CENTER);
    control->set_halign(Gtk::Align::END);
    bindSwitch(*control, std::move(value));
    return control;
}

// A drop-down menu listing `choices` in order; the option whose value equals
// the current one is shown.
template<typename T>
void bindDropDown(Gtk::DropDown& control, Binding<T> value, std::vector<Choice<T>> choices)
{
    using namespace SettingsBindingDetail;
    std::vector<Glib::ustring> labels;
    for (const auto& choice : choices)
        labels.push_back(L(choice.label));
    control.set_model(Gtk::StringList::create(labels));
    emptyNoChoicePlaceholder(control);
    auto guard = makeGuard();
    follow(control, value, guard, [&control, value, choices] {
        control.set_selected(indexOf(choices, value.get()).value_or(GTK_INVALID_LIST_POSITION));
    });
    control.property_selected().signal_changed().connect([&control, value, choices, guard] {
        guint selected = control.get_selected();
        if (*guard || selected >= choices.size())
            return;
        value.set(choices[selected].value);
    });
}

template<typename T>
Gtk::DropDown* makeDropDown(Binding<T> value, std::vector<Choice<T>> choices)
{
    auto* control = Gtk::make_managed<Gtk::DropDown>();
    control->set_valign(Gtk::Align::CENTER);
    control->set_halign(Gtk::Align::END);
    bindDropDown(*control, std::move(value), std::move(choices));
    // Choosing a shorter option leaves the menu where the pointer found it.
    keepWidestChoiceWidth(*control);
    return control;
}

// A segmented control: one linked toggle button per option, the current
// option's pressed. `box` receives the buttons.
template<typename T>
void bindSegmented(Gtk::Box& box, Binding<T> value, std::vector<Choice<T>> choices)
{
    using namespace SettingsBindingDetail;
    box.add_css_class("linked");
    box.add_css_class("vn-segmented-choice");
    auto buttons = std::make_shared<std::vector<Gtk::ToggleButton*>>();
    for (const auto& choice : choices) {
        auto* button = Gtk::make_managed<Gtk::ToggleButton>(L(choice.label));
        if (!buttons->empty())
            button->set_group(*buttons->front());
        box.append(*button);
        buttons->push_back(button);
    }
    auto guard = makeGuard();
    follow(box, value, guard, [buttons, value, choices] {
        auto index = indexOf(choices, value.get());
        for (size_t position = 0; position < buttons->size(); ++position)
            (*buttons)[position]->set_active(index && *index == position);
    });
    for (size_t position = 0; position < buttons->size(); ++position) {
        Gtk::ToggleButton* button = (*buttons)[position];
        button->signal_toggled().connect([button, value, choices, position, guard] {
            if (!*guard && button->get_active())
                value.set(choices[position].value);
        });
    }
}

template<typename T>
Gtk::Box* makeSegmented(Binding<T> value, std::vector<Choice<T>> choices)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    box->set_valign(Gtk::Align::CENTER);
    box->set_halign(Gtk::Align::END);
    bindSegmented(*box, std::move(value), std::move(choices));
    return box;
}

// The value `step` snaps to within [minimum, maximum]: the nearest whole
// number of steps from the minimum.
inline double snappedToStep(double value, double minimum, double maximum, double step)
{
    if (!std::isfinite(value))
        return minimum;
    double snapped = step > 0 ? minimum + std::round((value - minimum) / step) * step : value;
    if (snapped < minimum)
        return minimum;
    if (snapped > maximum)
        return maximum;
    return snapped;
}

// A horizontal slider from `minimum` to `maximum`; what the person picks
// snaps to `step`. A stored value between steps is shown where it is.
inline void bindSlider(Gtk::Scale& control, Binding<double> value, double minimum, double maximum, double step)
{
    using namespace SettingsBindingDetail;
    control.set_range(minimum, maximum);
    control.set_increments(step, step);
    auto guard = makeGuard();
    follow(control, value, guard, [&control, value] { control.set_value(value.get()); });
    control.signal_value_changed().connect([&control, value, guard, minimum, maximum, step] {
        if (*guard)
            return;
        double snapped = snappedToStep(control.get_value(), minimum, maximum, step);
        if (snapped != control.get_value()) {
            *guard = true;
            control.set_value(snapped);
            *guard = false;
        }
        value.set(snapped);
    });
}

inline Gtk::Scale* makeSlider(Binding<double> value, double minimum, double maximum, double step)
{
    auto* control = Gtk::make_managed<Gtk::Scale>(Gtk::Orientation::HORIZONTAL);
    control->set_draw_value(false);
    control->set_valign(Gtk::Align::CENTER);
    bindSlider(*control, std::move(value), minimum, maximum, step);
    return control;
}

// A text field: every edit is stored as typed, spaces included.
inline void bindEntry(Gtk::Entry& control, Binding<std::string> value)
{
    using namespace SettingsBindingDetail;
    auto guard = makeGuard();
    follow(control, value, guard, [&control, value] {
        // Only a different text replaces what is in the field, so the caret
        // stays where it is while the person types.
        if (std::string(control.get_text()) != value.get())
            control.set_text(value.get());
    });
    control.signal_changed().connect([&control, value, guard] {
        if (!*guard)
            value.set(control.get_text());
    });
}

inline Gtk::Entry* makeEntry(Binding<std::string> value, const std::string& placeholder = {})
{
    auto* control = Gtk::make_managed<Gtk::Entry>();
    control->set_valign(Gtk::Align::CENTER);
    if (!placeholder.empty())
        control->set_placeholder_text(placeholder);
    bindEntry(*control, std::move(value));
    return control;
}

// A colour button for a "#RRGGBB" text. A text that is no colour shows the
// design system's fallback colour and stays stored until a colour is picked.
void bindColorButton(Gtk::ColorButton& control, Binding<std::string> value);
Gtk::ColorButton* makeColorButton(Binding<std::string> value);

// A colour in words, for screen readers ("Rouge 92 %, vert 39 %, bleu 44 %").
std::string colorDescription(double red, double green, double blue);
// Keeps the colour a colour button shows described in French: the toolkit
// names its swatch in English each time the colour changes.
void describeColorInFrench(Gtk::ColorButton& control);

}
