// The largest inputs people bring, driven with the real pointer and keys on
// the whole program: passages of 20,000 characters kept from a page with
// the "Garder" pill and the context menu, the pill near every edge of the
// page, the library panel over 10,000 bookmarks, 100,000 visits and 10,000
// keeps, and the bell's notices at their ceiling with unbroken texts.
#include "WholeProgramTest.h"

#include "TestWaits.h"

#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "library/NotebookStore.h"
#include "pages/LibraryKeep.h"
#include "pages/LibraryListSections.h"
#include "pages/LibraryNotebook.h"
#include "pages/LibraryPanel.h"
#include "pages/LibraryRow.h"
#include "design/VnSearchField.h"
#include "design/VnSegmented.h"
#include "sidebar/NoticeBell.h"
#include "sidebar/QuietNotice.h"
#include "sidebar/SidebarActivity.h"
#include "sidebar/SidebarView.h"

#include <gtkmm/popovermenu.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <nlohmann/json.hpp>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

// Puts the keeps back as they were, whatever the road did.
struct LargeInputsNotebookRestore {
    NotebookStore& notebook { NotebookStore::shared() };
    std::vector<KeepItem> keeps { notebook.keeps.get() };
    std::vector<PersonalNote> notes { notebook.notes.get() };
    ~LargeInputsNotebookRestore()
    {
        notebook.keeps.set(keeps);
        notebook.notes.set(notes);
    }
};

class WholeProgramLargeInputs : public WholeProgramTest {
protected:
    WebTabController* controller()
    {
        auto tab = browser().activeTab();
        return tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
    }

    Gtk::Widget& page() { return controller()->webView().widget(); }

    std::optional<nlohmann::json> inPage(const std::string& script)
    {
        auto tab = browser().activeTab();
        auto text = tab ? evaluateInPage(*tab, "JSON.stringify(" + script + ")") : std::nullopt;
        if (!text || *text == "null" || *text == "undefined")
            return std::nullopt;
        return nlohmann::json::parse(*text, nullptr, false);
    }

    // Where the pill is drawn, in the page's viewport, or none.
    std::optional<nlohmann::json> pill()
    {
        auto* web = controller();
        if (!web)
            return std::nullopt;
        bool done = false;
        std::optional<std::string> answer;
        web->evaluateInProgramWorld("JSON.stringify(window.__quilm ? window.__quilm.pillPosition() : null)", [&](std::optional<std::string> text) {
            answer = std::move(text);
            done = true;
        });
        if (!runUntil([&] { return done; }, 20) || !answer || *answer == "null")
            return std::nullopt;
        auto place = nlohmann::json::parse(*answer, nullptr, false);
        return place.is_object() ? std::optional(place) : std::nullopt;
    }

    // Clicks `count` times in a row at a point of the page, as a person
    // double- or triple-clicks to select a word or a paragraph.
    [[nodiscard]] bool clicks(double x, double y, int count, int button = 1)
    {
        if (!input().moveTo(page(), x, y))
            return false;
        return test::runXdotool({ "click", "--repeat", std::to_string(count), "--delay", "80", std::to_string(button) }) && (test::RealInput::settle(), true);
    }

    // Selects with `count` clicks at a point until the page's selection,
    // trimmed and cut as the pill cuts it, is `expected` (or any word when
    // that is empty): a busy machine may take three clicks for two.
    [[nodiscard]] bool selectWithClicks(double x, double y, int count, const std::string& expected, size_t cut = 5000)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0 && !clicks(x + 200, y, 1))
                return false;
            if (!clicks(x, y, count))
                return false;
            bool selected = runUntil([&] {
                auto text = inPage("String(getSelection()).trim().slice(0, " + std::to_string(cut) + ")");
                return text && text->is_string() && (expected.empty() ? text->get<std::string>().size() >= 3 : text->get<std::string>() == expected);
            }, 3);
            if (selected)
                return true;
        }
        return false;
    }

    [[nodiscard]] bool wheel(int button, int steps)
    {
        if (!input().moveTo(page(), page().get_width() / 2.0, page().get_height() / 2.0))
            return false;
        bool sent = test::runXdotool({ "click", "--repeat", std::to_string(steps), "--delay", "15", std::to_string(button) });
        test::RealInput::settle(0.4);
        // The page may still be scrolling on a busy machine: a word found
        // under a point now would be another by the time it is clicked.
        std::optional<nlohmann::json> last;
        int still = 0;
        bool rests = runUntil([&] {
            auto place = inPage("[scrollX, scrollY]");
            still = place && last && *place == *last ? still + 1 : 0;
            last = place;
            return still >= 3;
        }, 10);
        return sent && rests;
    }

    Gtk::Widget* sidebar()
    {
        return sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<SidebarView*>(&widget) != nullptr; });
    }

    void dismissToasts()
    {
        for (const auto& toast : browser().toasts.get())
            browser().dismissToast(toast.id);
    }
};

std::string sentences(size_t size)
{
    std::string text;
    while (text.size() < size)
        text += "Un long passage garde tel quel, mot apres mot. ";
    text.resize(size);
    return text;
}

std::string largeInputsPage()
{
    std::string line;
    for (int index = 0; index < 400; ++index)
        line += "<span>mot" + std::to_string(1000 + index) + "</span> ";
    return "<!doctype html><html><head><meta charset=utf-8><title>Passages</title></head>"
           "<body style='margin:0;font:16px sans-serif;width:1000px'>"
           "<p id=line style='white-space:nowrap;margin:60px 30px'>" + line + "</p>"
           "<p id=passage style='margin:60px 30px'>" + sentences(20000) + "</p>"
           "<p id=word style='margin:60px 30px;overflow-wrap:anywhere'>" + std::string(20000, 'x') + "</p>"
           // The bottom ones clear the sideways scroll bar, which takes the
           // page's last pixels for the pointer.
           "<div id=nw style='position:fixed;left:0;top:0'>(nordouest)</div>\n"
           "<div id=ne style='position:fixed;right:0;top:0'>(nordest)</div>\n"
           "<div id=sw style='position:fixed;left:0;bottom:18px'>(sudouest)</div>\n"
           "<div id=se style='position:fixed;right:0;bottom:18px'>(sudest)</div>\n"
           "</body></html>";
}

// A passage of 20,000 characters, an unbroken word of as many, a word in
// each corner of the page, a word further down a scrolled page and one far
// along a line that scrolls sideways: each is selected with the pointer,
// the pill shows whole inside the page where it can be clicked, and its
// click keeps exactly what the page offers, once, with a notice that stays
// within the sidebar.
TEST_F(WholeProgramLargeInputs, theKeepPillKeepsLongPassagesAndShowsWholeNearEveryEdge)
{
    LargeInputsNotebookRestore restore;
    test::HttpTestServer server;
    server.route("/passages.html", test::HttpTestServer::Reply::html(200, largeInputsPage()));
    ASSERT_TRUE(openPage(server.url("/passages.html")));
    ASSERT_TRUE(controller());
    auto* bar = sidebar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(test::waitUntilResting(*bar));
    int sidebarWidth = bar->get_width();

    struct Case {
        const char* name;
        // Where to click: the element's box; for "line" the word of the
        // long line under the page's middle, for "middle" the page's middle
        // (what is kept is then what the clicks selected).
        const char* element;
        int clicks;
        // Scrolled before: wheel button and steps.
        int wheelButton;
        int wheelSteps;
        std::string kept;
    } cases[] {
        { "passage", "passage", 3, 0, 0, sentences(20000).substr(0, 5000) },
        { "word", "word", 3, 0, 0, std::string(5000, 'x') },
        { "top left", "nw", 2, 0, 0, "nordouest" },
        { "top right", "ne", 2, 0, 0, "nordest" },
        { "bottom left", "sw", 2, 0, 0, "sudouest" },
        { "bottom right", "se", 2, 0, 0, "sudest" },
        { "sideways", "line", 2, 7, 60, "" },
        { "scrolled", "middle", 2, 5, 40, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dismissToasts();
        backToWindow();
        // The long line is at the page's top.
        if (std::string(c.element) == "line")
            inPage("scrollTo(0, 0)");
        if (c.wheelButton) {
            ASSERT_TRUE(wheel(c.wheelButton, c.wheelSteps));
        }
        std::optional<nlohmann::json> box;
        std::string expected = c.kept;
        if (std::string(c.element) == "line") {
            // The word drawn in the middle of the long line, wherever the
            // page stands now.
            box = inPage("(() => { const line = document.getElementById('line').getBoundingClientRect();"
                         " const y = Math.min(Math.max(line.top + line.height / 2, 20), innerHeight - 20);"
                         " const word = document.elementFromPoint(innerWidth / 2, y);"
                         " if (!word || word.tagName !== 'SPAN') return null;"
                         " const r = word.getBoundingClientRect(); return {left: r.left, top: r.top, width: r.width, height: r.height, text: word.textContent}; })()");
            ASSERT_TRUE(box) << "no word of the long line under the page's middle";
            expected = (*box)["text"].get<std::string>();
        } else if (std::string(c.element) == "middle") {
            box = inPage("({left: innerWidth / 2 - 20, top: innerHeight / 2 - 10, width: 40, height: 20})");
            ASSERT_TRUE(box);
        } else {
            // Brought to the top of the page first: the long paragraphs
            // run past its bottom.
            box = inPage("(() => { const element = document.getElementById('" + std::string(c.element) + "');"
                         " if (element.getBoundingClientRect().top > innerHeight / 2) element.scrollIntoView();"
                         " const r = element.getBoundingClientRect();"
                         " return {left: r.left, top: r.top, width: r.width, height: r.height}; })()");
            ASSERT_TRUE(box);
        }
        if (c.wheelButton == 5) {
            EXPECT_GT(inPage("scrollY")->get<double>(), 100) << "the page never scrolled";
        }
        if (c.wheelButton == 7) {
            EXPECT_GT(inPage("scrollX")->get<double>(), 100) << "the line never scrolled sideways";
        }
        // Clear of the words in the page's corners, which the long
        // paragraphs pass under.
        double x = (*box)["left"].get<double>() + std::min((*box)["width"].get<double>() > 300 ? 200.0 : 20.0, (*box)["width"].get<double>() / 2);
        double y = (*box)["top"].get<double>() + std::min(10.0, (*box)["height"].get<double>() / 2);
        size_t before = NotebookStore::shared().keeps.get().size();
        ASSERT_TRUE(selectWithClicks(x, y, c.clicks, expected)) << "the pointer never selected \"" << expected.substr(0, 40) << "\"";
        std::optional<nlohmann::json> place;
        ASSERT_TRUE(runUntil([&] { return (place = pill()).has_value(); }, 10))
            << "the pill never showed; clicked at " << x << ", " << y << " over " << box->dump() << ", the page selected \""
            << inPage("String(getSelection()).trim().slice(0, 40)").value_or("") << "\"";
        auto selected = inPage("String(getSelection()).trim().slice(0, 5000)");
        ASSERT_TRUE(selected && selected->is_string());
        if (expected.empty())
            expected = selected->get<std::string>();
        EXPECT_GE(expected.size(), 3u);
        EXPECT_EQ(selected->get<std::string>(), expected) << "the pointer selected something else";

        // Whole inside the page's viewport, clear of its scroll bars.
        auto viewport = inPage("({width: document.documentElement.clientWidth, height: document.documentElement.clientHeight})");
        ASSERT_TRUE(viewport);
        double left = (*place)["left"], top = (*place)["top"], width = (*place)["width"], height = (*place)["height"];
        EXPECT_GT(width, 40);
        EXPECT_GE(left, 0);
        EXPECT_GE(top, 0);
        EXPECT_LE(left + width, (*viewport)["width"].get<double>()) << "the pill runs off the page's right edge";
        EXPECT_LE(top + height, (*viewport)["height"].get<double>()) << "the pill runs off the page's bottom edge";

        // The pill's click, where it is drawn.
        ASSERT_TRUE(input().click(page(), left + width / 2, top + height / 2));
        ASSERT_TRUE(runUntil([&] { return NotebookStore::shared().keeps.get().size() == before + 1; }, 10)) << "the click kept nothing";
        EXPECT_EQ(NotebookStore::shared().keeps.get().front().text, expected);
        EXPECT_EQ(NotebookStore::shared().keeps.get().front().pageTitle, "Passages");
        QuietNotice* notice = nullptr;
        ASSERT_TRUE(runUntil([&] {
            notice = dynamic_cast<QuietNotice*>(sidebarWidget([](Gtk::Widget& widget) {
                auto* card = dynamic_cast<QuietNotice*>(&widget);
                return card && card->toast().title == "Gardé dans le Notebook";
            }));
            return notice != nullptr;
        }, 10)) << "no notice said it was kept";
        ASSERT_TRUE(test::waitUntilResting(*notice));
        EXPECT_EQ(bar->get_width(), sidebarWidth);
        EXPECT_LE(notice->get_width(), sidebarWidth);
        EXPECT_LE(notice->get_height(), 80);
        // Past the pill's own wait between two keeps: it kept once.
        ASSERT_TRUE(test::runPast(1.0));
        EXPECT_EQ(NotebookStore::shared().keeps.get().size(), before + 1);
    }
    dismissToasts();
}

// "Garder dans le Notebook" in the page's context menu keeps the whole
// selection, 20,000 characters, once.
TEST_F(WholeProgramLargeInputs, theContextMenuKeepsAWholeLongPassage)
{
    LargeInputsNotebookRestore restore;
    test::HttpTestServer server;
    server.route("/passages.html", test::HttpTestServer::Reply::html(200, largeInputsPage()));
    ASSERT_TRUE(openPage(server.url("/passages.html")));
    ASSERT_TRUE(controller());

    struct Case {
        const char* element;
        std::string kept;
    } cases[] { { "passage", sentences(20000) }, { "word", std::string(20000, 'x') } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        backToWindow();
        auto box = inPage("(() => { const element = document.getElementById('" + std::string(c.element) + "'); element.scrollIntoView();"
                          " const r = element.getBoundingClientRect(); return {left: r.left, top: r.top}; })()");
        ASSERT_TRUE(box);
        size_t before = NotebookStore::shared().keeps.get().size();
        ASSERT_TRUE(selectWithClicks((*box)["left"].get<double>() + 200, std::max(10.0, (*box)["top"].get<double>() + 10), 3, c.kept, c.kept.size()))
            << "the triple click did not select the paragraph";
        ASSERT_TRUE(clicks((*box)["left"].get<double>() + 240, std::max(10.0, (*box)["top"].get<double>() + 30), 1, 3));
        Gtk::Widget* menu = nullptr;
        ASSERT_TRUE(runUntil([&] { return (menu = findShown([](Gtk::Widget& widget) { return GTK_IS_POPOVER_MENU(widget.gobj()); })) != nullptr; }, 10))
            << "no context menu";
        Gtk::Widget* item = nullptr;
        ASSERT_TRUE(runUntil([&] { return (item = test::restingItem(*menu, "Garder dans le Notebook")) != nullptr; }, 10));
        ASSERT_TRUE(input().clickCentre(*item));
        ASSERT_TRUE(runUntil([&] { return NotebookStore::shared().keeps.get().size() == before + 1; }, 10)) << "the menu kept nothing";
        EXPECT_EQ(NotebookStore::shared().keeps.get().front().text, c.kept);
        ASSERT_TRUE(test::runPast(0.5));
        EXPECT_EQ(NotebookStore::shared().keeps.get().size(), before + 1);
    }
    dismissToasts();
}

// Puts the library back as it was, whatever the road did.
struct LargeLibraryRestore {
    std::vector<Bookmark> bookmarks { BookmarkStore::shared().items.get() };
    std::vector<HistoryEntry> visits { HistoryStore::shared().entries.get() };
    LargeInputsNotebookRestore notebook;
    ~LargeLibraryRestore()
    {
        BookmarkStore::shared().setItems(bookmarks);
        HistoryStore::shared().entries.set(visits);
    }
};

Gtk::ScrolledWindow* scrollerAround(Gtk::Widget* widget)
{
    for (; widget; widget = widget->get_parent()) {
        if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(widget))
            return scroller;
    }
    return nullptr;
}

// The panel over 10,000 bookmarks, 100,000 visits and 10,000 keeps, some
// titled with one unbroken word of 5,000 characters: each section opens
// from its switch, answers a search typed into its field, scrolls to its
// end with the wheel, and every row keeps its height and the panel's width.
TEST_F(WholeProgramLargeInputs, theLibraryPanelsSectionsKeepTheirRowsOverTheLargestLibrary)
{
    LargeLibraryRestore restore;
    const std::string longWord(5000, 'w');
    auto now = std::chrono::system_clock::now();
    std::vector<Bookmark> marks;
    marks.reserve(10000);
    for (int index = 0; index < 10000; ++index)
        marks.push_back(Bookmark { Uuid::random(), index % 50 ? "Signet " + std::to_string(index) : longWord,
            *Url::parse("https://mark" + std::to_string(index % 90) + ".test/" + std::to_string(index)), index % 3 ? "" : "Travail", "Vantrel" });
    BookmarkStore::shared().setItems(std::move(marks));
    std::vector<HistoryEntry> visits;
    visits.reserve(100000);
    for (int index = 0; index < 100000; ++index)
        visits.push_back(HistoryEntry { Uuid::random(), *Url::parse("https://www.visit" + std::to_string(index % 700) + ".test/" + std::to_string(index)),
            index % 50 ? "Visite " + std::to_string(index) : longWord, Date(now - std::chrono::minutes(3 * index)) });
    HistoryStore::shared().entries.set(std::move(visits));
    std::vector<KeepItem> keeps;
    keeps.reserve(10000);
    for (int index = 0; index < 10000; ++index)
        keeps.push_back(KeepItem { Uuid::random(), index % 50 ? "Un passage gardé numéro " + std::to_string(index) : longWord,
            Url::parse("https://read" + std::to_string(index % 20) + ".test/"), "Lecture", Date(now - std::chrono::hours(index)), "", "ice" });
    NotebookStore::shared().keeps.set(std::move(keeps));

    backToWindow();
    browser().lastLibrary = LibrarySection::notebook;
    ASSERT_TRUE(input().key("ctrl+j"));
    LibraryPanel* panel = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = shown<LibraryPanel>()) != nullptr; }, 10)) << "Ctrl+J opened no panel";

    struct Case {
        LibrarySection section;
        size_t segment;
        std::string search;
    } cases[] {
        { LibrarySection::history, 2, "visite 99" },
        { LibrarySection::bookmarks, 3, "signet 99" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        ASSERT_TRUE(input().waitUntilResting(panel->sectionSwitch().segment(c.segment)));
        ASSERT_TRUE(input().clickCentre(panel->sectionSwitch().segment(c.segment)));
        ASSERT_TRUE(runUntil([&] { return panel->section() == c.section && panel->sectionView() && panel->sectionFilled(); }, 30)) << "the section never filled";
        ASSERT_TRUE(test::waitForFrames(*panel));
        int panelWidth = panel->get_width();

        // Typed into the field, key by key: the list answers.
        ASSERT_TRUE(input().clickCentre(panel->searchField().entry()));
        ASSERT_TRUE(input().type(c.search));
        ASSERT_TRUE(runUntil([&] { return panel->query() == c.search && panel->sectionFilled(); }, 30)) << "the search holds " << panel->query();
        ASSERT_TRUE(test::waitForFrames(*panel));
        if (auto* list = dynamic_cast<LibraryListSection*>(panel->sectionView())) {
            ASSERT_FALSE(list->rows().empty());
            for (auto* row : list->rows())
                EXPECT_NE(row->content().title.find(c.search.substr(7)), std::string::npos) << row->content().title;
        }
        if (auto* notebook = dynamic_cast<LibraryNotebook*>(panel->sectionView())) {
            EXPECT_FALSE(notebook->keeps().empty());
        }
        ASSERT_TRUE(input().key("ctrl+a"));
        ASSERT_TRUE(input().key("BackSpace"));
        ASSERT_TRUE(runUntil([&] { return panel->query().empty() && panel->sectionFilled(); }, 30));
        ASSERT_TRUE(test::waitForFrames(*panel));

        // Rows of one unbroken word keep the height and width of the
        // others.
        if (auto* list = dynamic_cast<LibraryListSection*>(panel->sectionView())) {
            bool sawLong = false;
            for (auto* row : list->rows()) {
                sawLong = sawLong || row->content().title == longWord;
                ASSERT_EQ(row->get_height(), LibraryRow::height) << row->content().title.substr(0, 20);
                ASSERT_LE(row->get_width(), panelWidth);
            }
            EXPECT_TRUE(sawLong);

            // The first row is one long word: its remove button shows under
            // the pointer, inside the panel, and removes the record.
            auto count = [&] { return c.section == LibrarySection::history ? HistoryStore::shared().entries.get().size() : BookmarkStore::shared().items.get().size(); };
            size_t before = count();
            // The pointer goes over the row once it rests, and again, a
            // pixel aside, while it shows no hover: a row laid out anew
            // under a still pointer hears of it at the next move, as a
            // person's hand always makes one. The list is at its top, where
            // the row is drawn.
            auto* listScroller = scrollerAround(panel->sectionView());
            ASSERT_TRUE(listScroller);
            LibraryRow* first = nullptr;
            int aside = 0;
            ASSERT_TRUE(runUntil(
                [&] {
                    first = list->rows().empty() ? nullptr : list->rows().front();
                    if (!first)
                        return false;
                    if (first->hover() && first->removeButton().get_opacity() == 1)
                        return true;
                    listScroller->get_vadjustment()->set_value(0);
                    if (test::waitUntilResting(first->mainButton(), 1))
                        (void)input().moveTo(first->mainButton(), 30 + (aside ^= 1), LibraryRow::height / 2.0);
                    test::RealInput::settle(0.1);
                    return false;
                },
                10))
                << "the remove button never showed";
            ASSERT_EQ(first->content().title, longWord);
            ASSERT_TRUE(input().waitUntilResting(first->removeButton()));
            EXPECT_EQ(test::joinedFaults(test::layoutFaults(*first)), "");
            graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
            ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(first->removeButton().gobj()), GTK_WIDGET(panel->gobj()), &origin, &at));
            EXPECT_LE(at.x + first->removeButton().get_width(), panelWidth) << "the remove button lies past the panel's edge";
            ASSERT_TRUE(input().clickCentre(first->removeButton()));
            ASSERT_TRUE(runUntil([&] { return count() == before - 1 && !list->rows().empty() && list->rows().front()->content().title != longWord; }, 20))
                << "the remove button removed nothing";
        }
        if (auto* notebook = dynamic_cast<LibraryNotebook*>(panel->sectionView())) {
            int shortHeight = 0, longHeight = 0;
            for (auto* card : notebook->keeps()) {
                ASSERT_LE(card->get_width(), panelWidth);
                (card->item().text == longWord ? longHeight : shortHeight) = card->get_height();
            }
            EXPECT_GT(longHeight, 0);
            EXPECT_LE(longHeight, shortHeight * 3) << "a card of one long word runs to " << longHeight << " px";
        }

        // The wheel to the end of the list.
        auto* scroller = scrollerAround(panel->sectionView());
        ASSERT_TRUE(scroller);
        auto adjustment = scroller->get_vadjustment();
        ASSERT_TRUE(input().moveTo(*scroller, scroller->get_width() / 2.0, scroller->get_height() / 2.0));
        for (int round = 0; round < 40 && adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper() - 1; ++round) {
            ASSERT_TRUE(test::runXdotool({ "click", "--repeat", "40", "--delay", "8", "5" }));
            test::RealInput::settle(0.2);
        }
        EXPECT_GE(adjustment->get_value() + adjustment->get_page_size(), adjustment->get_upper() - 1) << "the wheel never reached the end";
        EXPECT_EQ(panel->get_width(), panelWidth);
        // Back to the top for the next section.
        adjustment->set_value(0);
    }
    ASSERT_TRUE(input().clickCentre(panel->closeButton()));
    EXPECT_TRUE(runUntil([&] { return !shown<LibraryPanel>(); }, 10));
}

// The panel's Notebook section over 10,000 keeps, some of one unbroken word
// of 5,000 characters, under two notes: it opens from Ctrl+J, answers a
// search typed into the panel's field, scrolls to its end with the wheel,
// and the card under the pointer shows twelve lines and its buttons, whose
// trash deletes the keep where it is drawn. No card lies over another, over
// the notes or past the panel's edges.
TEST_F(WholeProgramLargeInputs, theLibraryPanelsNotebookSectionScrollsAndDeletesAmongTenThousandKeeps)
{
    LargeInputsNotebookRestore restore;
    auto& notebook = NotebookStore::shared();
    const std::string longWord(5000, 'w');
    std::string sentences;
    while (sentences.size() < 1500)
        sentences += " Une phrase de plus pour remplir les lignes du panneau.";
    auto now = std::chrono::system_clock::now();
    std::vector<KeepItem> keeps;
    keeps.reserve(10000);
    for (int index = 0; index < 10000; ++index)
        keeps.push_back(KeepItem { Uuid::random(), index % 50 ? "Un passage gardé de la page " + std::to_string(index) + "." + sentences : longWord,
            Url::parse("https://read" + std::to_string(index % 20) + ".test/"), "Lecture", Date(now - std::chrono::hours(index)), "", "ice" });
    notebook.keeps.set(keeps);
    notebook.notes.set({ PersonalNote { Uuid::random(), "Courses", "Pain, lait", Date(now) }, PersonalNote { Uuid::random(), "Idées", "", Date(now) } });

    backToWindow();
    browser().lastLibrary = LibrarySection::notebook;
    ASSERT_TRUE(input().key("ctrl+j"));
    LibraryPanel* panel = nullptr;
    LibraryNotebook* section = nullptr;
    ASSERT_TRUE(runUntil([&] { return (panel = shown<LibraryPanel>()) && (section = dynamic_cast<LibraryNotebook*>(panel->sectionView())) && panel->sectionFilled(); }, 30))
        << "the Notebook section never filled";
    ASSERT_TRUE(test::waitForFrames(*panel));
    int panelWidth = panel->get_width();
    auto& list = section->keepsList();
    auto adjustment = section->get_vadjustment();

    // The cards shown lie inside the panel, one under the other, below the
    // notes; inside each, the passage lies above the footer.
    auto expectCardsInThePanel = [&](const std::string& when) {
        SCOPED_TRACE(when);
        std::vector<std::pair<double, double>> spans;
        for (auto* card : section->keeps()) {
            if (!card->is_drawable())
                continue;
            graphene_rect_t inList, inPanel;
            ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(card->gobj()), GTK_WIDGET(list.gobj()), &inList));
            ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(card->gobj()), GTK_WIDGET(panel->gobj()), &inPanel));
            EXPECT_GE(inPanel.origin.x, 0) << card->item().text.substr(0, 30);
            EXPECT_LE(inPanel.origin.x + inPanel.size.width, panelWidth + 0.5) << card->item().text.substr(0, 30);
            EXPECT_LE(inList.size.height, 400) << "a card of " << card->item().text.size() << " characters runs to " << inList.size.height << " px";
            spans.emplace_back(inList.origin.y, inList.origin.y + inList.size.height);
            graphene_rect_t text, buttons;
            ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(card->textLabel().gobj()), GTK_WIDGET(card->gobj()), &text));
            ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(card->siteLabel().gobj()), GTK_WIDGET(card->gobj()), &buttons));
            EXPECT_LE(text.origin.y + text.size.height, buttons.origin.y + 0.5) << "the passage runs over the footer";
            EXPECT_LE(text.origin.x + text.size.width, inList.size.width + 0.5) << "the passage runs past its card";
        }
        ASSERT_FALSE(spans.empty()) << "no card shows";
        std::sort(spans.begin(), spans.end());
        for (size_t index = 1; index < spans.size(); ++index)
            EXPECT_LE(spans[index - 1].second, spans[index].first + 0.5) << "two cards lie over each other";
        auto* title = test::findWidget<Gtk::Label>(list, [](Gtk::Label& label) { return label.get_text() == "Gardé depuis le web"; });
        if (title && title->is_drawable()) {
            graphene_rect_t box;
            ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(title->gobj()), GTK_WIDGET(list.gobj()), &box));
            EXPECT_LE(box.origin.y + box.size.height, spans.front().first) << "a card lies over the notes and the title";
        }
    };
    EXPECT_TRUE(test::findWidget(list, [](Gtk::Widget& widget) { return widget.has_css_class("vn-library-note") && widget.is_drawable(); }))
        << "the notes show above the keeps";
    expectCardsInThePanel("opened");
    EXPECT_LT(section->keeps().size(), 400u) << "the section made a card for every keep";

    // A search typed key by key into the panel's field.
    const std::string search = "page 99";
    size_t matching = 0;
    for (const auto& keep : keeps)
        matching += keep.text.find(search) != std::string::npos;
    ASSERT_TRUE(input().clickCentre(panel->searchField().entry()));
    ASSERT_TRUE(input().type(search));
    ASSERT_TRUE(runUntil([&] { return panel->query() == search && panel->sectionFilled(); }, 30)) << "the search holds \"" << panel->query() << "\", filled " << panel->sectionFilled();
    EXPECT_EQ(section->shownKeeps().size(), matching);
    ASSERT_TRUE(test::waitForFrames(*panel));
    for (auto* card : section->keeps())
        EXPECT_NE(card->item().text.find(search), std::string::npos) << card->item().text.substr(0, 30);
    expectCardsInThePanel("searched");
    ASSERT_TRUE(input().key("ctrl+a"));
    ASSERT_TRUE(input().key("BackSpace"));
    ASSERT_TRUE(runUntil([&] { return panel->query().empty() && panel->sectionFilled() && section->shownKeeps().size() == keeps.size(); }, 30));
    ASSERT_TRUE(test::waitForFrames(*panel));

    // The wheel to the end: the oldest keep shows last.
    ASSERT_TRUE(input().moveTo(*section, section->get_width() / 2.0, section->get_height() / 2.0));
    for (int round = 0; round < 400 && adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper() - 1; ++round) {
        ASSERT_TRUE(test::runXdotool({ "click", "--repeat", "40", "--delay", "8", "5" }));
        test::RealInput::settle(0.1);
    }
    EXPECT_GE(adjustment->get_value() + adjustment->get_page_size(), adjustment->get_upper() - 1) << "the wheel never reached the end";
    LibraryKeep* last = nullptr;
    ASSERT_TRUE(runUntil([&] {
        auto cards = section->keeps();
        return !cards.empty() && (last = cards.back())->item().id == keeps.back().id && last->is_drawable();
    }, 20)) << "the oldest keep never showed";
    ASSERT_TRUE(test::waitUntilResting(*section));
    expectCardsInThePanel("at the end");
    EXPECT_EQ(panel->get_width(), panelWidth);

    // The pointer over a card wholly shown: twelve lines and the buttons.
    LibraryKeep* card = nullptr;
    for (auto* shownCard : section->keeps()) {
        graphene_rect_t box;
        if (shownCard->is_drawable() && shownCard->item().text != longWord
            && gtk_widget_compute_bounds(GTK_WIDGET(shownCard->gobj()), GTK_WIDGET(section->gobj()), &box) && box.origin.y >= 0
            && box.origin.y + box.size.height <= section->get_height() / 2.0) {
            card = shownCard;
            break;
        }
    }
    ASSERT_TRUE(card) << "no card shows whole in the upper half of the section";
    Uuid hovered = card->item().id;
    int restingHeight = card->textLabel().get_height();
    ASSERT_TRUE(input().moveTo(*card, 40, 20));
    ASSERT_TRUE(runUntil([&] { return card->hover() && card->textLabel().get_lines() == LibraryKeep::hoverLines && card->hoverButtons().get_visible() && card->deleteButton(); }, 10))
        << "the card under the pointer never opened";
    ASSERT_TRUE(input().waitUntilResting(*card->deleteButton()));
    EXPECT_EQ(card->item().id, hovered);
    EXPECT_GT(card->textLabel().get_height(), restingHeight * 2) << "the hovered passage shows no more lines";
    for (Gtk::Widget* button : { static_cast<Gtk::Widget*>(card->copyButton()), static_cast<Gtk::Widget*>(card->deleteButton()) }) {
        graphene_rect_t box;
        ASSERT_TRUE(gtk_widget_compute_bounds(button->gobj(), GTK_WIDGET(panel->gobj()), &box));
        EXPECT_GT(box.size.width, 0);
        EXPECT_LE(box.origin.x + box.size.width, panelWidth) << "a button lies past the panel's edge";
    }
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(*card)), "");
    expectCardsInThePanel("hovered");

    // Its trash, where it is drawn, deletes that keep and opens no page.
    size_t tabs = browser().currentTabs().size();
    ASSERT_TRUE(input().clickCentre(*card->deleteButton()));
    auto stored = [&](const Uuid& id) {
        const auto& now = notebook.keeps.get();
        return std::any_of(now.begin(), now.end(), [&](const KeepItem& keep) { return keep.id == id; });
    };
    ASSERT_TRUE(runUntil([&] { return notebook.keeps.get().size() == keeps.size() - 1 && section->shownKeeps().size() == keeps.size() - 1; }, 20))
        << "the trash deleted nothing";
    EXPECT_FALSE(stored(hovered));
    ASSERT_TRUE(test::runPast(0.3));
    EXPECT_EQ(browser().currentTabs().size(), tabs) << "the trash's click opened the page";
    ASSERT_TRUE(test::waitUntilResting(*section));
    expectCardsInThePanel("deleted");
    for (auto* shownCard : section->keeps())
        EXPECT_NE(shownCard->item().id, hovered);

    ASSERT_TRUE(input().clickCentre(panel->closeButton()));
    EXPECT_TRUE(runUntil([&] { return !shown<LibraryPanel>(); }, 10));
}

// The bell over its ceiling of notices, among them titles and subtitles of
// one unbroken word: the list stays in its popover's width and height,
// scrolls to its oldest notice, and its buttons work where they are drawn.
TEST_F(WholeProgramLargeInputs, theBellsNoticesStayInTheirPopoverAndTheirButtonsWork)
{
    dismissToasts();
    browser().notices.set({});
    int actions = 0;

    // On screen first: a notice of long words keeps the sidebar's width,
    // and its action button stays beside its texts.
    auto* bar = sidebar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(test::waitUntilResting(*bar));
    int sidebarWidth = bar->get_width();
    browser().showToast(Toast { .icon = "checkmark", .title = std::string(3000, 't'), .subtitle = std::string(5000, 's'),
        .actionLabel = std::string(400, 'a'), .action = [&actions] { ++actions; }, .duration = 30 });
    QuietNotice* onScreen = nullptr;
    ASSERT_TRUE(runUntil([&] { return (onScreen = dynamic_cast<QuietNotice*>(sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<QuietNotice*>(&widget) != nullptr; }))) != nullptr; }, 10));
    ASSERT_TRUE(test::waitUntilResting(*onScreen));
    EXPECT_EQ(bar->get_width(), sidebarWidth);
    EXPECT_LE(onScreen->get_width(), sidebarWidth);
    ASSERT_TRUE(onScreen->actionButton());
    EXPECT_LE(onScreen->actionButton()->get_width(), onScreen->get_width() / 2);
    ASSERT_TRUE(input().clickCentre(*onScreen->actionButton()));
    ASSERT_TRUE(runUntil([&] { return actions == 1 && browser().toasts.get().empty(); }, 10)) << "the action button did nothing";
    actions = 0;
    for (int index = 0; index < 500; ++index) {
        Toast toast { .icon = "checkmark", .title = index % 7 ? "Notice " + std::to_string(index) : std::string(3000, 't'),
            .subtitle = index % 5 ? std::string("Un détail") : std::string(5000, 's'), .duration = 0.2 };
        if (index % 3 == 0) {
            toast.actionLabel = index % 9 ? std::string("Ouvrir") : std::string(400, 'a');
            toast.action = [&actions] { ++actions; };
        }
        browser().showToast(toast);
    }
    ASSERT_TRUE(runUntil([&] { return browser().toasts.get().empty(); }, 20));
    auto* activity = dynamic_cast<SidebarActivity*>(sidebarWidget([](Gtk::Widget& widget) { return dynamic_cast<SidebarActivity*>(&widget) != nullptr; }));
    ASSERT_TRUE(activity);
    NoticeBell& bell = activity->bell();
    backToWindow();
    ASSERT_TRUE(input().waitUntilResting(bell));
    ASSERT_TRUE(input().clickCentre(bell));
    ASSERT_TRUE(runUntil([&] { return bell.popover().get_mapped(); }, 10)) << "the bell opened nothing";
    ASSERT_TRUE(input().waitUntilResting(bell.content()));

    // Its width and height, whatever the texts.
    EXPECT_LE(bell.content().get_width(), 340) << "the list is " << bell.content().get_width() << " px wide";
    EXPECT_LE(bell.popover().get_height(), 520);
    EXPECT_LE(bell.popover().get_width(), window().get_width());
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(findWidget(bell.content(), [](Gtk::Widget& widget) { return dynamic_cast<Gtk::ScrolledWindow*>(&widget) != nullptr; }));
    ASSERT_TRUE(scroller);
    std::vector<QuietNotice*> cards;
    findWidget(bell.content(), [&](Gtk::Widget& widget) {
        if (auto* card = dynamic_cast<QuietNotice*>(&widget))
            cards.push_back(card);
        return false;
    });
    ASSERT_EQ(cards.size(), 40u);
    for (auto* card : cards) {
        EXPECT_LE(card->get_width(), bell.content().get_width());
        EXPECT_LE(card->get_height(), 80) << card->toast().title.substr(0, 20);
        if (card->actionButton()) {
            EXPECT_LE(card->actionButton()->get_width(), bell.content().get_width() / 2) << *card->toast().actionLabel;
        }
    }

    // The wheel to the oldest notice.
    auto adjustment = scroller->get_vadjustment();
    ASSERT_TRUE(input().moveTo(*scroller, scroller->get_width() / 2.0, scroller->get_height() / 2.0));
    for (int round = 0; round < 20 && adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper() - 1; ++round) {
        ASSERT_TRUE(test::runXdotool({ "click", "--repeat", "20", "--delay", "8", "5" }));
        test::RealInput::settle(0.2);
    }
    EXPECT_GE(adjustment->get_value() + adjustment->get_page_size(), adjustment->get_upper() - 1) << "the list never reached its end";

    // An action button at the end of the list, with its long label, runs
    // its action where it is drawn.
    QuietNotice* withAction = nullptr;
    for (auto* card : cards) {
        if (card->actionButton() && card->get_mapped())
            withAction = card;
    }
    ASSERT_TRUE(withAction);
    ASSERT_TRUE(input().waitUntilResting(*withAction->actionButton()));
    EXPECT_LE(withAction->actionButton()->get_width(), bell.content().get_width() / 2);
    ASSERT_TRUE(input().clickCentre(*withAction->actionButton()));
    EXPECT_TRUE(runUntil([&] { return actions == 1; }, 10)) << "the action button did nothing";

    // "Tout effacer" empties the list.
    if (!bell.popover().get_mapped()) {
        ASSERT_TRUE(input().clickCentre(bell));
        ASSERT_TRUE(runUntil([&] { return bell.popover().get_mapped(); }, 10));
    }
    Gtk::Button* clear = nullptr;
    ASSERT_TRUE(runUntil([&] { return (clear = buttonLabelled(bell.content(), "Tout effacer")) != nullptr; }, 10));
    ASSERT_TRUE(input().waitUntilResting(*clear));
    ASSERT_TRUE(input().clickCentre(*clear));
    EXPECT_TRUE(runUntil([&] { return browser().notices.get().empty(); }, 10));
    ASSERT_TRUE(input().key("Escape"));
    EXPECT_TRUE(runUntil([&] { return !bell.popover().get_mapped(); }, 10));
}

}
}
