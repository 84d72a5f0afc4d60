#include "WebTestSupport.h"

#include "browser/QuickActions.h"
#include "web/WebContextMenu.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <clocale>
#include <set>

namespace vantrel {

// The web layer's tests run as on an English-speaking system, before GTK
// and the web processes start: whatever the system's language, the menus of
// pages must speak French.
class EnglishSpeakingSystem : public ::testing::Environment {
public:
    void SetUp() override
    {
        // C.UTF-8 where the machine has no English locale built.
        bool english = std::setlocale(LC_ALL, "en_US.UTF-8") != nullptr;
        std::setlocale(LC_ALL, "C");
        g_setenv("LANG", english ? "en_US.UTF-8" : "C.UTF-8", TRUE);
        g_setenv("LANGUAGE", "en", TRUE);
    }
};
const auto* englishSpeakingSystem = ::testing::AddGlobalTestEnvironment(new EnglishSpeakingSystem);

// One item of an open context menu, as GTK shows it.
struct ShownItem {
    std::string label;
    GtkWidget* button { nullptr };
};

class WebContextMenuTest : public test::WebTest {
protected:
    WebContextMenuTest()
    {
        server.page("/", "<html><head><title>Départ</title></head><body><a href='/cible'>lien</a></body></html>");
        server.page("/cible", "<html><head><title>Cible</title></head><body>Cible</body></html>");
        server.page("/autre", "<html><head><title>Autre</title></head><body>Autre</body></html>");
    }

    // Right-clicks the element with real X input and waits for the menu.
    GtkWidget* openMenuOn(const std::shared_ptr<BrowserTab>& tab, const std::string& selector)
    {
        if (!clickElement(tab, selector, "", 3))
            return nullptr;
        GtkWidget* menu = nullptr;
        if (!test::runUntil([&] {
                menu = findPopover(GTK_WIDGET(viewOf(tab)));
                return menu && gtk_widget_get_mapped(menu);
            }, test::pageTimeout))
            return nullptr;
        // Let the items take their state.
        test::runFor(0.2);
        return menu;
    }

    static GtkWidget* findPopover(GtkWidget* widget)
    {
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_POPOVER_MENU(child))
                return child;
            if (auto* found = findPopover(child))
                return found;
        }
        return nullptr;
    }

    // The labels of the menu's model, sections and submenus included.
    static void collectLabels(GMenuModel* model, std::vector<std::string>& labels)
    {
        for (int index = 0; index < g_menu_model_get_n_items(model); ++index) {
            char* label = nullptr;
            if (g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
                labels.push_back(label);
                g_free(label);
            }
            for (const char* link : { G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU }) {
                if (GMenuModel* inner = g_menu_model_get_item_link(model, index, link)) {
                    collectLabels(inner, labels);
                    g_object_unref(inner);
                }
            }
        }
    }

    static std::vector<std::string> labelsOf(GtkWidget* menu)
    {
        std::vector<std::string> labels;
        collectLabels(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(menu)), labels);
        return labels;
    }

    // The button GTK draws for the item labelled `label`.
    static GtkWidget* buttonFor(GtkWidget* widget, const std::string& label)
    {
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(child), "text") && std::string(G_OBJECT_TYPE_NAME(child)) == "GtkModelButton") {
                char* text = nullptr;
                g_object_get(child, "text", &text, nullptr);
                bool match = text && label == text;
                g_free(text);
                if (match)
                    return child;
            }
            if (auto* found = buttonFor(child, label))
                return found;
        }
        return nullptr;
    }

    // Clicks a menu item with real X input: the menu is a popup surface
    // placed against the test window.
    bool clickItem(GtkWidget* menu, GtkWidget* button)
    {
        GtkNative* native = GTK_NATIVE(menu);
        GdkSurface* popup = gtk_native_get_surface(native);
        double shadowX = 0, shadowY = 0;
        gtk_native_get_surface_transform(native, &shadowX, &shadowY);
        graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(button)) / 2, static_cast<float>(gtk_widget_get_height(button)) / 2);
        graphene_point_t inMenu;
        if (!popup || !gtk_widget_compute_point(button, menu, &centre, &inMenu))
            return false;
        int x = gdk_popup_get_position_x(GDK_POPUP(popup)) + static_cast<int>(shadowX + inMenu.x);
        int y = gdk_popup_get_position_y(GDK_POPUP(popup)) + static_cast<int>(shadowY + inMenu.y);
        return xdotool({ "mousemove", "--window", windowID(), std::to_string(x), std::to_string(y), "click", "1" });
    }

    static std::optional<std::string> clipboardText()
    {
        struct Read {
            bool done { false };
            std::optional<std::string> text;
        } read;
        GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
        gdk_clipboard_read_text_async(clipboard, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* read = static_cast<Read*>(data);
            if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
                read->text = text;
                g_free(text);
            }
            read->done = true;
        }, &read);
        EXPECT_TRUE(test::runUntil([&] { return read.done; }, 5)) << "the clipboard was never read";
        return read.text;
    }

    test::TestServer server;
};

// Every label the page's menu may show: WebKit's items said in French, and
// the browser's own.
const std::set<std::string> frenchLabels {
    "Ouvrir le lien", "Ouvrir dans un sous-onglet", "Télécharger le fichier lié", "Copier le lien", "Ouvrir l'image dans un sous-onglet",
    "Enregistrer l'image", "Copier l'image", "Copier l'adresse de l'image", "Ouvrir le cadre dans un sous-onglet", "Précédent", "Suivant",
    "Arrêter", "Recharger", "Copier", "Couper", "Coller", "Supprimer", "Tout sélectionner", "Méthodes de saisie",
    "Insérer un caractère de contrôle Unicode", "Aucune suggestion", "Ignorer l'orthographe", "Ajouter au dictionnaire", "Ignorer la grammaire",
    "Police", "Gras", "Italique", "Souligné", "Contour", "Inspecter l'élément", "Ouvrir la vidéo dans un sous-onglet",
    "Ouvrir l'audio dans un sous-onglet", "Copier l'adresse de la vidéo", "Copier l'adresse de l'audio", "Afficher les commandes",
    "Lire en boucle", "Plein écran", "Lire", "Pause", "Couper le son", "Télécharger la vidéo", "Télécharger l'audio", "Insérer un émoji",
    "Coller sans la mise en forme",
    "Garder dans le Notebook", "Expliquer avec Ivra", "Ouvrir le lien dans le volet voisin", "Supprimer cet élément (Zap)", "Dupliquer en session isolée",
};

TEST_F(WebContextMenuTest, everyItemSpeaksFrenchOnAnEnglishSystem)
{
    server.page("/formulaire", "<title>Formulaire</title><a id=lien href='/cible'>lien</a>"
                               "<p id=texte>Du texte à choisir.</p><textarea id=champ>abc</textarea>"
                               "<img id=image width=40 height=40 src='data:image/svg+xml,<svg xmlns=%22http://www.w3.org/2000/svg%22/>'>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(loadAndWait(tab, server.url("/formulaire")));
    evaluate(tab, "getSelection().selectAllChildren(document.getElementById('texte')); 0");

    struct Case {
        const char* selector;
        std::vector<std::string> expected; // among what shows
    } cases[] = {
        { "#lien", { "Ouvrir le lien", "Ouvrir dans un sous-onglet", "Télécharger le fichier lié", "Copier le lien" } },
        { "#champ", { "Couper", "Copier", "Coller" } },
        { "#image", { "Ouvrir l'image dans un sous-onglet", "Copier l'image" } },
        { "body", { "Précédent", "Recharger" } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.selector);
        GtkWidget* menu = openMenuOn(tab, test.selector);
        ASSERT_TRUE(menu);
        auto labels = labelsOf(menu);
        for (const auto& label : labels)
            EXPECT_TRUE(frenchLabels.contains(label)) << "not the program's French: " << label;
        for (const auto& label : test.expected)
            EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
        EXPECT_EQ(labels.front(), "Garder dans le Notebook");
        gtk_popover_popdown(GTK_POPOVER(menu));
        test::runFor(0.2);
    }
}

TEST_F(WebContextMenuTest, aRelabelledItemKeepsItsStateAndStillDoesItsWork)
{
    server.page("/seule", "<title>Seule</title><a id=lien href='/cible?x=1'>lien</a>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/seule")));

    // Nothing to go back to: "Précédent" shows disabled, as WebKit had it.
    GtkWidget* menu = openMenuOn(tab, "body");
    ASSERT_TRUE(menu);
    GtkWidget* back = buttonFor(menu, "Précédent");
    ASSERT_TRUE(back);
    EXPECT_FALSE(gtk_widget_is_sensitive(back));
    GtkWidget* reload = buttonFor(menu, "Recharger");
    ASSERT_TRUE(reload);
    EXPECT_TRUE(gtk_widget_is_sensitive(reload));
    gtk_popover_popdown(GTK_POPOVER(menu));
    test::runFor(0.2);

    // "Copier le lien" still copies the link.
    gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), "avant");
    menu = openMenuOn(tab, "#lien");
    ASSERT_TRUE(menu);
    GtkWidget* copy = buttonFor(menu, "Copier le lien");
    ASSERT_TRUE(copy);
    ASSERT_TRUE(clickItem(menu, copy));
    EXPECT_TRUE(test::runUntil([&] { return clipboardText() == std::optional<std::string>(server.url("/cible?x=1")); }, test::pageTimeout));
}

TEST_F(WebContextMenuTest, theOtherPaneItemAppearsOnlyWithASecondPane)
{
    auto tab = openTab();
    std::vector<std::string> single { "Garder dans le Notebook", "Supprimer cet élément (Zap)", "Dupliquer en session isolée" };
    EXPECT_EQ(contextMenuItemTitles(store(), *tab), single);

    store().openInSecondaryPane(*Url::parse(server.url("/autre")), tab);
    auto titles = contextMenuItemTitles(store(), *tab);
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[1], "Ouvrir le lien dans le volet voisin");
}

TEST_F(WebContextMenuTest, theExplainItemShowsWithAIOnAndAgentsThatTakeQuickActions)
{
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    struct Uninstall {
        ~Uninstall() { QuickActions::run = {}; }
    } uninstall;
    std::vector<std::pair<QuickAction, BrowserStore*>> asked;
    auto agents = [&](QuickAction action, BrowserStore& target) { asked.emplace_back(action, &target); };
    struct Case {
        bool ai;
        bool agents;
        bool secondPane;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        { true, false, false, { "Garder dans le Notebook", "Supprimer cet élément (Zap)", "Dupliquer en session isolée" } },
        { false, true, false, { "Garder dans le Notebook", "Supprimer cet élément (Zap)", "Dupliquer en session isolée" } },
        { true, true, false, { "Garder dans le Notebook", "Expliquer avec Ivra", "Supprimer cet élément (Zap)", "Dupliquer en session isolée" } },
        { true, true, true,
            { "Garder dans le Notebook", "Expliquer avec Ivra", "Ouvrir le lien dans le volet voisin", "Supprimer cet élément (Zap)",
                "Dupliquer en session isolée" } },
        { false, true, true, { "Garder dans le Notebook", "Ouvrir le lien dans le volet voisin", "Supprimer cet élément (Zap)", "Dupliquer en session isolée" } },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(testing::Message() << "ai " << item.ai << ", agents " << item.agents << ", two panes " << item.secondPane);
        m_settings.aiEnabled.set(item.ai);
        QuickActions::run = item.agents ? std::function<void(QuickAction, BrowserStore&)>(agents) : nullptr;
        if (item.secondPane && !store().tabWithID(store().secondaryID.get()))
            store().openInSecondaryPane(*Url::parse(server.url("/autre")), tab);
        EXPECT_EQ(contextMenuItemTitles(store(), *tab), item.titles);
    }

    // The item of a real menu asks the agents to simplify, for this store.
    m_settings.aiEnabled.set(true);
    QuickActions::run = agents;
    show(tab);
    test::runFor(0.3);
    GtkWidget* menu = openMenuOn(tab, "a");
    ASSERT_TRUE(menu);
    auto labels = labelsOf(menu);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[1], "Expliquer avec Ivra");
    GtkWidget* explain = buttonFor(menu, "Expliquer avec Ivra");
    ASSERT_TRUE(explain);
    ASSERT_TRUE(clickItem(menu, explain));
    EXPECT_TRUE(test::runUntil([&] { return !asked.empty(); }, 10));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, QuickAction::simplify);
    EXPECT_EQ(asked[0].second, &store());
}

TEST_F(WebContextMenuTest, theLinkOpensInTheOtherPaneFromEitherSide)
{
    auto primary = openTab();
    ASSERT_TRUE(loadAndWait(primary, server.url("/")));
    store().select(primary, Pane::primary);
    store().openInSecondaryPane(*Url::parse(server.url("/autre")), primary);
    auto secondary = store().tabWithID(store().secondaryID.get());
    ASSERT_TRUE(secondary);
    ASSERT_NE(secondary, primary);

    // From the primary pane the link goes to the secondary one.
    primary->lastContextLink = Url::parse(server.url("/cible"));
    ASSERT_EQ(store().selectedID.get(), primary->id);
    openContextLinkInOtherPane(*controllerOf(primary));
    secondary = store().tabWithID(store().secondaryID.get());
    ASSERT_TRUE(secondary);
    ASSERT_TRUE(test::runUntil([&] { return secondary->url.get() && secondary->url.get()->absoluteString() == server.url("/cible"); }, test::pageTimeout));

    // From the secondary pane it loads into the primary pane's tab.
    secondary->ensureController();
    secondary->lastContextLink = Url::parse(server.url("/autre"));
    ASSERT_TRUE(controllerOf(secondary));
    openContextLinkInOtherPane(*controllerOf(secondary));
    EXPECT_TRUE(test::runUntil([&] { return primary->url.get() && primary->url.get()->absoluteString() == server.url("/autre"); }, test::pageTimeout));
}

TEST_F(WebContextMenuTest, nothingHappensWithoutALinkUnderThePointer)
{
    auto primary = openTab();
    ASSERT_TRUE(loadAndWait(primary, server.url("/")));
    store().openInSecondaryPane(*Url::parse(server.url("/autre")), primary);
    auto before = store().secondaryID.get();
    primary->lastContextLink.reset();
    openContextLinkInOtherPane(*controllerOf(primary));
    EXPECT_EQ(store().secondaryID.get(), before);
    EXPECT_EQ(primary->url.get()->absoluteString(), server.url("/"));
}

}
