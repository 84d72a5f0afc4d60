// The whole program with its data folder on a small file system that fills
// up while it runs, as a full disk does: the saves that fail are told once
// in the window, what was saved before stays whole, and the changes kept in
// memory reach the disk on their own once there is room again.
#include "WholeProgramTest.h"

#include "TestWaits.h"
#include "platform/AppLifecycle.h"
#include "platform/FileSystem.h"
#include "shell/ToastView.h"
#include "sidebar/QuietNotice.h"
#include "storage/DataFolders.h"

#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vantrel {
namespace {

bool writeText(const char* path, const std::string& text)
{
    int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(descriptor);
    return written;
}

// This program's own view of the mounts, made before any thread starts
// (a program with threads cannot leave its namespaces), so the small file
// system mounted below is seen by this program alone and goes with it. As
// root the mount namespace is enough; anyone else first takes a user
// namespace of their own, where they keep their user id.
int enterPrivateMounts()
{
    uid_t user = ::geteuid();
    gid_t group = ::getegid();
    if (user == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return errno;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return errno;
        if (!writeText("/proc/self/setgroups", "deny") || !writeText("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1")
            || !writeText("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1"))
            return errno ? errno : EPERM;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return errno;
    return 0;
}

const int privateMountsError = enterPrivateMounts();

std::string readWhole(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The addresses a store's file on disk holds; none when it does not decode.
std::optional<std::set<std::string>> addressesIn(const std::string& name)
{
    auto stored = nlohmann::json::parse(readWhole(joinPath(dataRoot(), name)), nullptr, false);
    if (!stored.is_array())
        return std::nullopt;
    std::set<std::string> addresses;
    for (const auto& item : stored) {
        if (item.is_object() && item.contains("url") && item["url"].is_string())
            addresses.insert(std::string(item["url"]));
    }
    return addresses;
}

bool holds(const std::string& name, const std::vector<std::string>& addresses)
{
    auto stored = addressesIn(name);
    return stored && std::all_of(addresses.begin(), addresses.end(), [&](const std::string& address) { return stored->contains(address); });
}

constexpr const char* failureTitle = "Modifications non enregistrées";

class FullDisk : public WholeProgramTest {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(privateMountsError, 0) << "no mount namespace of its own: " << g_strerror(privateMountsError);
        // The program's whole folder on a file system of its own, there
        // before anything of the program writes.
        std::string folder = ensureDirectory(applicationFolder());
        ASSERT_EQ(::mount("vantrel-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=24m,mode=0700"), 0) << g_strerror(errno);
        WholeProgramTest::SetUpTestSuite();
    }

    // Fills the file system up to its last byte.
    void fillTheDisk()
    {
        int descriptor = ::open(fillerPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(descriptor, 0) << g_strerror(errno);
        std::string chunk(1 << 20, 'x');
        for (size_t size = chunk.size(); size > 0; size /= 2) {
            while (::write(descriptor, chunk.data(), size) == static_cast<ssize_t>(size)) {
            }
        }
        int error = errno;
        ::close(descriptor);
        ASSERT_EQ(error, ENOSPC) << g_strerror(error);
    }

    static std::string fillerPath() { return joinPath(applicationFolder(), "remplissage"); }

    void visitAndBookmark(const std::string& address)
    {
        ASSERT_TRUE(openPage(address));
        browser().bookmarkActivePage();
    }

    size_t failureNotices()
    {
        size_t count = 0;
        for (const auto& notice : browser().notices.get())
            count += notice.toast.title == failureTitle;
        return count;
    }
};

TEST_F(FullDisk, aSaveTheFullDiskRefusesIsToldOnceAndItsChangesReachTheDiskOnceThereIsRoom)
{
    test::HttpTestServer server;
    for (const char* page : { "/avant", "/pendant-1", "/pendant-2" })
        server.route(page, test::HttpTestServer::Reply::html(200, std::string("<!doctype html><meta charset=utf-8><title>") + (page + 1) + "</title><p>" + (page + 1)));
    std::string before = server.url("/avant");
    std::vector<std::string> during = { server.url("/pendant-1"), server.url("/pendant-2") };

    // Saved while there is room.
    visitAndBookmark(before);
    ASSERT_TRUE(test::runUntil([&] { return holds("history.json", { before }) && holds("bookmarks.json", { before }); }, 30));
    EXPECT_EQ(failureNotices(), 0u);

    fillTheDisk();
    for (const auto& address : during)
        visitAndBookmark(address);

    // Told in the window, in French, with the reason, naming every file
    // whose changes wait, those that failed after the first included, each
    // once.
    auto told = [&] {
        for (const auto& notice : browser().notices.get()) {
            if (notice.toast.title == failureTitle && notice.toast.subtitle)
                return *notice.toast.subtitle;
        }
        return std::string();
    };
    auto namesOnce = [](const std::string& text, const std::string& name) {
        std::string quoted = "« " + name + " »";
        return text.find(quoted) != std::string::npos && text.find(quoted) == text.rfind(quoted);
    };
    EXPECT_TRUE(test::runUntil([&] { return namesOnce(told(), "bookmarks.json") && namesOnce(told(), "history.json"); }, 30))
        << "a failing file was not named: " << told();
    // The toast on screen now: one that named fewer files went away, and
    // may still be leaving.
    Gtk::Widget* shown = nullptr;
    ASSERT_TRUE(test::runUntil([&] {
        const auto& toasts = browser().toasts.get();
        auto current = std::find_if(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == failureTitle; });
        shown = current == toasts.end() ? nullptr : findShown([&](Gtk::Widget& widget) {
            auto* floating = dynamic_cast<ToastView*>(&widget);
            auto* quiet = dynamic_cast<QuietNotice*>(&widget);
            return (floating && floating->toast().id == current->id) || (quiet && quiet->toast().id == current->id);
        });
        return shown != nullptr;
    }, 30)) << "no notice of the failing saves";
    EXPECT_TRUE(told().starts_with("Le disque est plein : Vantrel n'a pas pu enregistrer « ")) << told();
    EXPECT_NE(told().find("Vos changements sont gardés en mémoire"), std::string::npos) << told();
    expectReadable(*shown, "la notice du disque plein");

    // What was saved before stays whole while the disk is full, and the
    // attempts that keep failing are not told again.
    EXPECT_TRUE(test::runPast(6));
    EXPECT_EQ(failureNotices(), 1u);
    EXPECT_EQ(addressesIn("history.json"), std::set<std::string>({ before }));
    EXPECT_EQ(addressesIn("bookmarks.json"), std::set<std::string>({ before }));

    // Room again: with nothing more done in the window, every change made
    // meanwhile reaches the disk, and the notice goes.
    ASSERT_EQ(::unlink(fillerPath().c_str()), 0);
    std::vector<std::string> all = { before, during[0], during[1] };
    EXPECT_TRUE(test::runUntil([&] { return holds("history.json", all) && holds("bookmarks.json", all); }, 120))
        << "the changes made on the full disk never reached it";
    EXPECT_TRUE(test::runUntil([&] {
        const auto& toasts = browser().toasts.get();
        return std::none_of(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == failureTitle; });
    }, 10));
    EXPECT_EQ(failureNotices(), 1u);
}

// The quit the person asks for while the disk is full: the window stays,
// a question says in their words what would be lost, a retry on a disk
// still full keeps asking, and once there is room the retry writes every
// change and the program quits.
TEST_F(FullDisk, quittingOnAFullDiskSaysWhatWouldBeLostAndKeepsItOnceThereIsRoom)
{
    test::HttpTestServer server;
    for (const char* page : { "/signet-1", "/signet-2" })
        server.route(page, test::HttpTestServer::Reply::html(200, std::string("<!doctype html><meta charset=utf-8><title>") + (page + 1) + "</title><p>" + (page + 1)));
    std::vector<std::string> pages = { server.url("/signet-1"), server.url("/signet-2") };
    // The program's quit, counted here instead of ending the test program.
    int quits = 0;
    AppLifecycle::setQuitHandler([&quits] { ++quits; });

    fillTheDisk();
    for (const auto& address : pages)
        visitAndBookmark(address);

    // Ctrl+Q at once, before any save's quiet spell is over.
    backToWindow();
    ASSERT_TRUE(input().key("ctrl+q"));
    auto question = [] {
        return dynamic_cast<Gtk::MessageDialog*>(findShown([](Gtk::Widget& widget) {
            auto* dialog = dynamic_cast<Gtk::MessageDialog*>(&widget);
            return dialog && std::string(dialog->property_text().get_value()) == "Quitter sans enregistrer ?";
        }));
    };
    ASSERT_TRUE(test::runUntil([&] { return question() != nullptr; }, 30)) << "no question at the quit";
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(windowOpen());
    std::string said = question()->property_secondary_text().get_value();
    EXPECT_TRUE(said.starts_with("Le disque est plein : Vantrel n'a pas pu enregistrer ")) << said;
    for (const char* kind : { "vos signets", "votre historique", "vos onglets ouverts" }) {
        EXPECT_NE(said.find(kind), std::string::npos) << kind << " not said in: " << said;
        EXPECT_EQ(said.find(kind), said.rfind(kind)) << kind << " said twice in: " << said;
    }
    EXPECT_EQ(said.find(".json"), std::string::npos) << said;
    EXPECT_NE(said.find("seront perdus"), std::string::npos) << said;
    expectReadable(*question(), "la question du disque plein");

    // A retry while the disk is still full keeps the question, and says so.
    auto* retry = buttonLabelled(*question(), "Réessayer");
    ASSERT_NE(retry, nullptr);
    ASSERT_NE(buttonLabelled(*question(), "Quitter quand même"), nullptr);
    ASSERT_TRUE(input().clickCentre(*retry));
    ASSERT_TRUE(test::runUntil([&] { return question() && question()->property_secondary_text().get_value().find("Toujours") == 0; }, 30));
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(holds("bookmarks.json", { pages[0] }));

    // Room again: the retry writes every change, then quits.
    ASSERT_EQ(::unlink(fillerPath().c_str()), 0);
    retry = buttonLabelled(*question(), "Réessayer");
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(input().clickCentre(*retry));
    EXPECT_TRUE(test::runUntil([&] { return quits == 1; }, 30)) << "the retry never quit";
    EXPECT_TRUE(test::runUntil([&] { return question() == nullptr; }, 10));
    EXPECT_TRUE(holds("bookmarks.json", pages));
    EXPECT_TRUE(holds("history.json", pages));
    auto session = nlohmann::json::parse(readWhole(joinPath(dataRoot(), "workspaces.json")), nullptr, false);
    std::set<std::string> tabs;
    std::function<void(const nlohmann::json&)> collect = [&](const nlohmann::json& value) {
        if (value.is_object() && value.contains("url") && value["url"].is_string())
            tabs.insert(std::string(value["url"]));
        if (value.is_structured()) {
            for (const auto& item : value)
                collect(item);
        }
    };
    collect(session);
    // The address bar opened both pages in the one tab: it shows the last.
    EXPECT_TRUE(tabs.contains(pages.back())) << "the open tab was not saved";
    AppLifecycle::setQuitHandler([] { application()->quit(); });
}

}
}
