// The accessible tree this process publishes over AT-SPI, read as a screen
// reader reads it: through the accessibility bus, from another connection,
// while the main loop keeps answering.
#pragma once

#include <gtkmm/widget.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// AT-SPI roles the checks name (values of AtspiRole).
enum class AtspiRole : unsigned {
    CheckBox = 7,
    CheckMenuItem = 8,
    ComboBox = 11,
    Dialog = 16,
    Filler = 20,
    Frame = 23,
    Label = 29,
    List = 31,
    ListItem = 32,
    MenuItem = 35,
    PageTab = 37,
    PasswordText = 40,
    PushButton = 43,
    RadioButton = 44,
    RadioMenuItem = 45,
    Slider = 51,
    SpinButton = 52,
    Text = 61,
    ToggleButton = 62,
    Entry = 79,
    Window = 69,
    Link = 88,
};

// AT-SPI states the checks read (values of AtspiStateType).
enum class AtspiState : unsigned {
    Checked = 4,
    Enabled = 8,
    Focusable = 11,
    Focused = 12,
    Selected = 23,
    Sensitive = 24,
    Showing = 25,
    Visible = 30,
};

struct AccessibleNode {
    std::string busName;
    std::string path;
    std::string name;
    unsigned role { 0 };
    std::string roleName;
    // On screen now, as its widget says (the toolkit lists hidden pages
    // too, without telling them apart); true until paired.
    bool showing { true };
    // Its AT-SPI states, one bit each, when read from another process.
    uint64_t states { 0 };
    // The C++ classes of the widget and its ancestors, once paired.
    std::string widgetPath;
    // The widget it stands for, once paired (only to compare with).
    const GtkWidget* widget { nullptr };
    std::vector<AccessibleNode> children;
};

// How far a window is read: its tree alone, or also, of every object, its
// parent and its relations, and of every relation's target its parent and
// children, as a screen reader asks before it speaks (the toolkit then makes
// those targets known on the bus, wherever they are).
enum class Reading { tree, withRelations };

// The tree of the top-level window whose accessible name is `windowName`
// (its title), or none when the bus or the window cannot be reached.
std::optional<AccessibleNode> readAccessibleWindow(const std::string& windowName, Reading reading = Reading::tree);

// Matches the nodes of `tree` with the widgets of `window` they stand for,
// which tells which are on screen and which classes they are.
void pairWithWidgets(AccessibleNode& tree, Gtk::Widget& window);

// Calls one method of `node` over the accessibility bus while the main loop
// runs; returns whether the call succeeded.
bool callAccessible(const AccessibleNode& node, const std::string& interface, const std::string& method, const std::string& argumentsText);

// The C++ classes of `widget` and of its ancestors below its window, outermost
// first, as a failure names a widget.
std::string widgetWhere(GtkWidget* widget);

// The node of a paired `tree` that stands for `widget`, if any.
const AccessibleNode* findNode(const AccessibleNode& tree, const Gtk::Widget& widget);

// The tree of the top-level window named `windowName` that the process
// `pid` (a program the test started) publishes, with each node's states;
// its `showing` is its own VISIBLE state (the toolkit sets SHOWING on
// windows only). None when the process is not on
// the accessibility desktop with such a window within `timeoutSeconds`.
std::optional<AccessibleNode> readProgramWindow(int pid, const std::string& windowName, double timeoutSeconds);

// The names of the top levels the process `pid` publishes now; none when
// the process is not on the accessibility desktop within `timeoutSeconds`.
std::optional<std::vector<std::string>> readProgramTopLevelNames(int pid, double timeoutSeconds);

// The states of `node` as they are now (read over the bus); none when it
// cannot be asked (it has gone).
std::optional<uint64_t> readStates(const AccessibleNode& node);

// The states of each of `nodes`, asked all at once.
std::vector<std::optional<uint64_t>> readStates(const std::vector<AccessibleNode>& nodes);

bool hasState(uint64_t states, AtspiState state);

// What a screen reader says as the keyboard lands somewhere: the focused
// object's name and description, then the names of its named ancestors,
// nearest first (the top level last).
struct HeardFocus {
    std::string name;
    std::string description;
    std::string roleName;
    std::vector<std::string> context;
    // Where the focused object is on the bus, to ask it more.
    std::string busName;
    std::string path;
    // The names of the named ancestors the focus entered, nearest first:
    // those it did not share with the focus heard before it. A screen
    // reader says these alone, even of an ancestor renamed since.
    std::vector<std::string> entered;
    // Everything said, in order, one space between.
    std::string spoken() const;
    // What a screen reader says as the focus lands: the name and the
    // description, then the ancestors entered.
    std::string spokenOnEntering() const;
};

// The whole text of the object at `path` on `busName` in a program the test
// started, as a screen reader reads a text field back; none when it offers
// no text or cannot be asked.
std::optional<std::string> readProgramText(const std::string& busName, const std::string& path);

// Listens, as a screen reader does, to the focus events on the accessibility
// bus from its creation on, and hears those of the process given to
// `follow` (a program the test started). A screen reader runs before the
// program starts: a listener created before the program is spawned, and
// told its process straight after, hears the focus its first window gives.
// The events arrive while the main loop runs; each is read at once.
class FocusListener {
public:
    FocusListener();
    explicit FocusListener(int pid);
    ~FocusListener();
    FocusListener(const FocusListener&) = delete;
    FocusListener& operator=(const FocusListener&) = delete;

    // Hears the process `pid` from now on, and whatever of it came before
    // (events that arrived before a process was followed are kept).
    void follow(int pid);

    // False when the accessibility bus could not be reached.
    bool listening() const { return m_subscription != 0; }
    // Every focus heard so far, oldest first.
    const std::vector<HeardFocus>& heard() const { return m_heard; }
    // The heard focuses from `index` on, one per line, for a message.
    std::string transcript(size_t from = 0) const;

private:
    void received(const char* sender, const char* path, GVariant* parameters);

    struct Pending {
        std::string sender;
        std::string path;
        GVariant* parameters;
    };

    int m_pid { 0 };
    unsigned m_subscription { 0 };
    std::string m_programBus;
    std::vector<HeardFocus> m_heard;
    // The object paths of the last focus heard and of its ancestors.
    std::vector<std::string> m_lastFocusPaths;
    std::vector<Pending> m_pending;
};

// Every node of `tree` (or only those showing, with their showing
// ancestors), depth first, with its path of ancestors' names.
void forEachNode(const AccessibleNode& tree, const std::function<void(const AccessibleNode&, const std::string& where)>& visit, bool showingOnly = false);

// The problems a screen reader user meets in `tree`: names that are type
// names anywhere in it (a screen reader reads hidden pages too), and
// controls without a name among what shows. One line each, with where it is.
std::vector<std::string> accessibilityFaults(const AccessibleNode& tree);

// The top levels this process publishes now, each without its children.
std::vector<AccessibleNode> readAccessibleTopLevels();

// Top levels a screen reader cannot tell apart: without a name, with a
// type name, or not presented as a window (frame, dialog or window).
std::vector<std::string> topLevelFaults(const std::vector<AccessibleNode>& topLevels);

}
