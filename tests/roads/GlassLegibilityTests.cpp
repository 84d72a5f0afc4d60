// What a person sees of the command bar over a page of black text: the
// page's lines do not read through the card, the card's own text does, in
// both schemes. Measured on the window as drawn.
#include "LiveWindow.h"

#include "design/ColorScheme.h"
#include "design/Gallery.h"
#include "platform/FileSystem.h"
#include "shell/AgentCursorOverlay.h"
#include "shell/CommandBarView.h"
#include "shell/ContentArea.h"
#include "shell/DropzoneDrawer.h"
#include "shell/FindBar.h"
#include "shell/OverlayViews.h"
#include "shell/PaneView.h"
#include "shell/PeekCard.h"
#include "shell/ShieldPop.h"
#include "shell/SplitDropPreview.h"
#include "shell/TabSplitDrop.h"
#include "shell/ToastStack.h"
#include "shell/ToastView.h"
#include "shell/WindowSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vantrel::test {
namespace {

// The window's pixels as relative luminances (0 black, 1 white).
class Picture {
public:
    explicit Picture(const Glib::RefPtr<Gdk::Texture>& texture)
        : m_width(texture->get_width())
        , m_height(texture->get_height())
        , m_bytes(static_cast<size_t>(m_width) * m_height * 4)
    {
        texture->download(m_bytes.data(), static_cast<gsize>(m_width) * 4);
    }

    double luminance(int x, int y) const
    {
        // Premultiplied B, G, R, A in memory; the window is opaque.
        const guint8* pixel = &m_bytes[(static_cast<size_t>(y) * m_width + x) * 4];
        auto linear = [](guint8 value) {
            double channel = value / 255.0;
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(pixel[2]) + 0.7152 * linear(pixel[1]) + 0.0722 * linear(pixel[0]);
    }

    std::vector<double> area(const graphene_rect_t& rect) const
    {
        std::vector<double> values;
        for (int y = static_cast<int>(rect.origin.y); y < static_cast<int>(rect.origin.y + rect.size.height) && y < m_height; ++y) {
            for (int x = static_cast<int>(rect.origin.x); x < static_cast<int>(rect.origin.x + rect.size.width) && x < m_width; ++x)
                values.push_back(luminance(x, y));
        }
        return values;
    }

private:
    int m_width;
    int m_height;
    std::vector<guint8> m_bytes;
};

double deviation(const std::vector<double>& values)
{
    double mean = 0;
    for (double value : values)
        mean += value;
    mean /= static_cast<double>(values.size());
    double sum = 0;
    for (double value : values)
        sum += (value - mean) * (value - mean);
    return std::sqrt(sum / static_cast<double>(values.size()));
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The contrast ratio of two luminances, as the accessibility guidelines
// define it (1 to 21).
double contrast(double first, double second)
{
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Black text filling the whole page: one justified paragraph.
std::string blackTextPage()
{
    std::string body;
    for (int sentence = 0; sentence < 400; ++sentence)
        body += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. ";
    return "<html><head><meta charset=\"utf-8\"><title>Texte</title><style>body{font:18px/1.35 sans-serif;color:#000;background:#fff;margin:16px;"
           "text-align:justify}</style></head><body><p>"
        + body + "</p></body></html>";
}

ToastStack* findToastStack(Gtk::Widget& widget)
{
    if (auto* stack = dynamic_cast<ToastStack*>(&widget))
        return stack;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = findToastStack(*child))
            return found;
    }
    return nullptr;
}

class GlassLegibilityTest : public LiveWindowTest, public ::testing::WithParamInterface<ColorScheme> {
protected:
    ~GlassLegibilityTest() override
    {
        WindowSlots::logbookPrompt = nullptr;
        WindowSlots::dropzoneDrawer = nullptr;
        WindowSlots::agentCursor = nullptr;
    }
};

TEST_P(GlassLegibilityTest, thePageDoesNotReadThroughTheCommandBarAndItsOwnTextDoes)
{
    bool dark = GetParam() == ColorScheme::dark;
    world.settings.appearanceMode.set(dark ? "dark" : "light");
    PageServer server;
    server.page("/texte.html", blackTextPage());
    auto tab = addTab("Texte", server.url("/texte.html"));
    world.browser.select(tab);
    openMainWindow(1200, 780);
    setColorScheme(mainWindow(), dark ? ColorScheme::dark : ColorScheme::light);
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(waitForPage(tab, server.url("/texte.html")));
    runFor(1.0);

    ASSERT_TRUE(input().key("ctrl+l"));
    ASSERT_TRUE(runUntil([&] { return view().commandBar() != nullptr && view().commandBar()->get_height() > 100; }, 5));
    CommandBarView& bar = *view().commandBar();
    runFor(0.6);
    graphene_rect_t card;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(bar.gobj()), GTK_WIDGET(mainWindow().gobj()), &card));
    // The query row right of the address: only glass there (the rows below
    // have their own selection and badges).
    graphene_rect_t glassOnly = GRAPHENE_RECT_INIT(card.origin.x + card.size.width * 0.55f, card.origin.y + 6, card.size.width * 0.4f, 46);
    // The address typed in the field, on the left of the query row.
    graphene_rect_t ownText = GRAPHENE_RECT_INIT(card.origin.x + 46, card.origin.y + 18, 200, 22);

    auto drawn = [&] {
        Glib::RefPtr<Gdk::Texture> texture;
        EXPECT_TRUE(runUntil([&] { return static_cast<bool>(texture = renderWidget(mainWindow())); }, 5)) << "the window was never drawn";
        return texture;
    };
    auto withBar = drawn();
    ASSERT_TRUE(withBar);
    if (const char* folder = std::getenv("VANTREL_PICTURES"))
        withBar->save_to_png(joinPath(folder, dark ? "command-bar-over-text-dark.png" : "command-bar-over-text-light.png"));
    Picture shown(withBar);

    ASSERT_TRUE(input().key("Escape"));
    ASSERT_TRUE(runUntil([&] { return view().commandBar() == nullptr; }, 5));
    runFor(0.6);
    auto withoutBar = drawn();
    ASSERT_TRUE(withoutBar);
    Picture page(withoutBar);

    // The same place of the page, uncovered, is black text on white.
    double pageDeviation = deviation(page.area(glassOnly));
    EXPECT_GT(pageDeviation, 0.15) << "the measured place holds no text";
    // Under the card only a soft wash is left of it.
    double glassDeviation = deviation(shown.area(glassOnly));
    EXPECT_LT(glassDeviation, pageDeviation / 8) << "the page's lines read through the card";
    EXPECT_LT(glassDeviation, 0.02);

    // The card's own text stands out of the glass.
    auto text = shown.area(ownText);
    double background = median(text);
    double ink = dark ? *std::max_element(text.begin(), text.end()) : *std::min_element(text.begin(), text.end());
    EXPECT_GT(contrast(ink, background), 7.0) << "ink " << ink << " on " << background;

    // Emptied, the field's prompt reads on the same glass.
    ASSERT_TRUE(input().key("ctrl+l"));
    ASSERT_TRUE(runUntil([&] { return view().commandBar() != nullptr && view().commandBar()->get_height() > 100; }, 5));
    ASSERT_TRUE(input().key("ctrl+a"));
    ASSERT_TRUE(input().key("BackSpace"));
    runFor(0.6);
    EXPECT_EQ(contrastFaultLines(mainWindow(), "fenêtre"), "");
    if (const char* folder = std::getenv("VANTREL_PICTURES"))
        drawn()->save_to_png(joinPath(folder, dark ? "command-bar-prompt-dark.png" : "command-bar-prompt-light.png"));
}

TEST_P(GlassLegibilityTest, thePageDoesNotReadThroughTheToastsAndTheFindBar)
{
    bool dark = GetParam() == ColorScheme::dark;
    world.settings.appearanceMode.set(dark ? "dark" : "light");
    installOverlayViews();
    PageServer server;
    server.page("/texte.html", blackTextPage());
    auto tab = addTab("Texte", server.url("/texte.html"));
    world.browser.select(tab);
    openMainWindow(1200, 780);
    setColorScheme(mainWindow(), dark ? ColorScheme::dark : ColorScheme::light);
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(waitForPage(tab, server.url("/texte.html")));
    // Without the sidebar the toasts float over the page.
    ASSERT_TRUE(input().key("ctrl+alt+b"));
    ASSERT_TRUE(runUntil([&] { return world.browser.sidebarHidden.get(); }, 5));
    ASSERT_TRUE(input().key("ctrl+f"));
    PaneView* pane = view().contentArea().primaryPane();
    ASSERT_TRUE(runUntil([&] { return pane->findBar() != nullptr && pane->findBar()->field().is_focus(); }, 5));
    // A word the page does not hold: no highlight moves between the pictures.
    ASSERT_TRUE(input().type("zzz"));
    EXPECT_TRUE(runUntil([&] { return pane->findBar()->query() == "zzz"; }, 10)) << pane->findBar()->query();
    world.browser.showToast(Toast { .icon = "link", .title = "Lien copié", .subtitle = "127.0.0.1", .tint = "blue", .duration = 60 });
    auto* stack = findToastStack(view());
    ASSERT_TRUE(stack);
    ASSERT_TRUE(runUntil([&] { return !stack->toastViews().empty(); }, 5));
    runFor(1.5);

    // The same window over the page's text, then over the same page with its
    // text turned white: what differs under a capsule is what reads through.
    // The capsules' own content is hidden for it: only their glass is left.
    for (Gtk::Widget* capsule : { static_cast<Gtk::Widget*>(stack->toastViews().front()), static_cast<Gtk::Widget*>(pane->findBar()) }) {
        for (auto* child = capsule->get_first_child(); child; child = child->get_next_sibling())
            child->set_opacity(0);
    }
    auto drawn = [&] {
        Glib::RefPtr<Gdk::Texture> texture;
        mainWindow().queue_draw();
        runFor(0.5);
        EXPECT_TRUE(runUntil([&] { return static_cast<bool>(texture = renderWidget(mainWindow())); }, 5)) << "the window was never drawn";
        return texture;
    };
    auto overText = drawn();
    ASSERT_TRUE(overText);
    if (const char* folder = std::getenv("VANTREL_PICTURES"))
        overText->save_to_png(joinPath(folder, dark ? "toast-find-over-text-dark.png" : "toast-find-over-text-light.png"));
    tab->controller->evaluateScript("document.body.style.color = 'white'");
    runFor(1.0);
    auto overBlank = drawn();
    ASSERT_TRUE(overBlank);
    if (const char* folder = std::getenv("VANTREL_PICTURES"))
        overBlank->save_to_png(joinPath(folder, dark ? "toast-find-over-blank-dark.png" : "toast-find-over-blank-light.png"));

    Picture text(overText);
    Picture blank(overBlank);
    // How sharp the text's own mark is in an area: the mean step between
    // neighbouring pixels of the difference of the two pictures. Letters are
    // all steps; a blurred wash has next to none.
    auto sharpness = [&](const graphene_rect_t& rect) {
        auto first = text.area(rect);
        auto second = blank.area(rect);
        int width = static_cast<int>(rect.size.width);
        double steps = 0;
        int count = 0;
        for (size_t index = 0; index + 1 < first.size(); ++index) {
            if (static_cast<int>((index + 1) % static_cast<size_t>(width)) == 0)
                continue;
            steps += std::abs((first[index + 1] - second[index + 1]) - (first[index] - second[index]));
            ++count;
        }
        return count ? steps / count : 0.0;
    };
    struct Case {
        const char* name;
        Gtk::Widget* widget;
    };
    const Case cases[] { { "toast", stack->toastViews().front() }, { "find bar", pane->findBar() } };
    for (const auto& item : cases) {
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(item.widget->gobj(), GTK_WIDGET(mainWindow().gobj()), &bounds)) << item.name;
        graphene_rect_t inside;
        graphene_rect_inset_r(&bounds, bounds.size.height / 2, 4, &inside);
        // Beside it, the page's text itself changes this much.
        graphene_rect_t beside = GRAPHENE_RECT_INIT(inside.origin.x - inside.size.width - 20, inside.origin.y, inside.size.width, inside.size.height);
        double throughGlass = sharpness(inside);
        double uncovered = sharpness(beside);
        EXPECT_GT(uncovered, 0.05) << item.name;
        EXPECT_LT(throughGlass, uncovered / 20) << item.name << ": the page's text reads through (" << throughGlass << " against " << uncovered << ")";
    }
}

// The other surfaces that float over the page, in the dark scheme over a
// page of black text on white, where dark glass has the least to hold on
// to: the shield notice, the split's drop label, the agent's pointer label,
// the Dropzone card and the link peek. Each is measured where it rests.
class FloatingSurfacesTest : public LiveWindowTest {
protected:
    ~FloatingSurfacesTest() override
    {
        WindowSlots::logbookPrompt = nullptr;
        WindowSlots::dropzoneDrawer = nullptr;
        WindowSlots::agentCursor = nullptr;
    }

    // The texts of the window as drawn now below their ratio, one line
    // each, its picture kept when asked. `shown`: a text of the surface,
    // which must have been measured (a drawing the renderer refused would
    // otherwise pass for one without faults).
    std::string faultsOf(const std::string& surface, const std::string& shown, const std::string& pictureName)
    {
        const char* folder = std::getenv("VANTREL_PICTURES");
        std::vector<TextContrast> texts;
        auto holdsShown = [&] {
            return std::any_of(texts.begin(), texts.end(), [&](const TextContrast& text) { return text.text == shown; });
        };
        if (!runUntil([&] {
                texts = measureTexts(mainWindow(), folder ? joinPath(folder, pictureName) : std::string());
                return holdsShown();
            }, 5))
            return surface + ": « " + shown + " » was not measured";
        std::string lines;
        for (const auto& text : texts) {
            if (text.ratio < text.required)
                lines += surface + ": « " + text.text + " » " + std::to_string(text.ratio) + ":1 in " + text.where + "\n";
        }
        return lines;
    }
};

template <typename View>
View* findView(Gtk::Widget& widget)
{
    if (auto* view = dynamic_cast<View*>(&widget))
        return view;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = findView<View>(*child))
            return found;
    }
    return nullptr;
}

TEST_F(FloatingSurfacesTest, theSurfacesOverAWhitePageReadInTheDarkScheme)
{
    world.settings.appearanceMode.set("dark");
    installOverlayViews();
    PageServer server;
    server.page("/texte.html", blackTextPage());
    server.page("/lien.html", blackTextPage());
    auto tab = addTab("Texte", server.url("/texte.html"));
    world.browser.select(tab);
    openMainWindow(1200, 780);
    setColorScheme(mainWindow(), ColorScheme::dark);
    ASSERT_TRUE(waitForPage(tab, server.url("/texte.html")));
    PaneView* pane = view().contentArea().primaryPane();
    ASSERT_TRUE(pane);

    // The shield notice, with both of its lines.
    tab->trackersBlocked.set(3);
    tab->adsBlocked.set(2);
    ASSERT_TRUE(runUntil([&] { return pane->shieldPop() && pane->shieldPop()->isShown(); }, 5));
    ASSERT_TRUE(waitUntilResting(*pane->shieldPop()));
    EXPECT_EQ(faultsOf("avis du bouclier", "3 traqueurs bloqués", "shield-pop-dark.png"), "");
    pane->shieldPop()->dismiss();

    // The split's drop label, while a tab is held over the left half.
    dragWatcher.draggingTab.set(tab->id);
    ASSERT_TRUE(runUntil([&] { return view().contentArea().drop() != nullptr; }, 5));
    view().contentArea().drop()->dropEntered(10);
    ASSERT_TRUE(waitUntilResting(view().contentArea().dropPreview()));
    runFor(0.4);
    EXPECT_EQ(faultsOf("dépôt côte à côte", "Ouvrir à gauche", "split-drop-dark.png"), "");
    view().contentArea().drop()->dropExited();
    dragWatcher.draggingTab.set(std::nullopt);

    // The agent's pointer and its label.
    world.browser.agentCursor.set(AgentCursor { tab->id, { 300, 200 }, false, "Saisie" });
    AgentCursorOverlay* cursor = nullptr;
    ASSERT_TRUE(runUntil([&] { return (cursor = findView<AgentCursorOverlay>(*pane)) && cursor->isShowing(); }, 5));
    ASSERT_TRUE(waitUntilResting(cursor->capsule()));
    EXPECT_EQ(faultsOf("pointeur de l'agent", "Saisie", "agent-cursor-dark.png"), "");
    world.browser.agentCursor.set(std::nullopt);

    // The Dropzone card, open with one note on its shelf.
    auto* drawer = findView<DropzoneDrawer>(view());
    ASSERT_TRUE(drawer);
    drawer->dropText("Une note à garder pour plus tard");
    drawer->open();
    ASSERT_TRUE(runUntil([&] { return drawer->isOpen() && drawer->card().get_mapped(); }, 5));
    ASSERT_TRUE(waitUntilResting(drawer->card()));
    runFor(0.4);
    EXPECT_EQ(faultsOf("Dropzone", "Une note à garder pour plus tard", "dropzone-card-dark.png"), "");
    drawer->fold();
    ASSERT_TRUE(runUntil([&] { return !drawer->isOpen(); }, 5));

    // The link peek, its header over the page.
    world.browser.openPeek(*Url::parse(server.url("/lien.html")));
    ASSERT_TRUE(runUntil([&] { return pane->peekCard() && pane->peekCard()->shown(); }, 10));
    ASSERT_TRUE(waitUntilResting(*pane->peekCard()));
    runFor(0.4);
    EXPECT_EQ(faultsOf("aperçu du lien", "Garder en onglet", "link-peek-dark.png"), "");
    world.browser.closePeek();
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, GlassLegibilityTest, ::testing::Values(ColorScheme::light, ColorScheme::dark),
    [](const ::testing::TestParamInfo<ColorScheme>& info) { return info.param == ColorScheme::dark ? std::string("dark") : std::string("light"); });

}
}
