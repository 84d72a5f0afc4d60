/*
 * Checks how a problem report is built and handed over, without starting a mail program or
 * touching the real clipboard. The fixture puts recording callbacks in place of the URI opener and
 * the clipboard writer, and fills the journal with numbered lines, so a test can tell from the
 * first line number how much of the tail was kept. Fixture tests run a report, then decode the
 * recorded mailto URI or look at the folder made for the attachment. The last test checks the
 * texts alone, on facts given by hand.
 */
#include "ShellTestSupport.h"

#include "browser/BrowserHooks.h"
#include "shell/ProblemReport.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

namespace vantrel {
namespace {

std::string queryValue(const std::string& uri, const std::string& name)
{
    // The "=" in the search keeps "attach" from matching "attachment=". The separator is "?" for
    // the first parameter and "&" for later ones.
    auto start = uri.find((uri.find('?') == uri.find(name + "=") - 1 ? "?" : "&") + name + "=");
    if (start == std::string::npos)
        return "<absent>";
    // Skips the separator, the name and the "=": for "subject", 7 + 2 = 9 characters.
    start += name.size() + 2;
    auto end = uri.find('&', start);
    std::string encoded = uri.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Gives null on a malformed escape, which becomes "<bad>" so that a comparison fails with a
    // readable value.
    gchar* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
    std::string value(decoded ? decoded : "<bad>");
    g_free(decoded);
    return value;
}

class ProblemReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The flag is read at each call, so a test can still change it after SetUp.
        ProblemReport::setUriOpener([this](const std::string& uri) {
            opened.push_back(uri);
            return mailProgramAnswers;
        });
        setClipboardWriter([this](const std::string& text) { clipboard.push_back(text); });
        std::string text;
        for (int line = 1; line <= 350; ++line)
            text += "[2026-03-14T09:26:53Z] ligne " + std::to_string(line) + "\n";
        writeAtomically(text, world.journal.filePath());
    }
    void TearDown() override
    {
        // The callbacks capture this fixture, so they must be gone before it is destroyed.
        ProblemReport::setUriOpener({});
        setClipboardWriter({});
    }

    test::ShellWorld world;
    std::vector<std::string> opened;
    std::vector<std::string> clipboard;
    bool mailProgramAnswers { true };
};

TEST_F(ProblemReportTest, theMessageCarriesTheVersionsAndTheJournalsTailAsAnAttachment)
{
    ProblemReport::reportProblem(world.journal);
    ASSERT_EQ(opened.size(), 1u);
    const std::string& uri = opened.front();
    EXPECT_TRUE(uri.starts_with(std::string("mailto:") + ProblemReport::recipient + "?")) << uri;
    EXPECT_EQ(queryValue(uri, "subject"), "Vantrel " + ProblemReport::currentFacts().version + " — problème");
    EXPECT_TRUE(queryValue(uri, "body").starts_with("Décrivez ce qui s'est passé :\n\n\n—\nVantrel "));
    EXPECT_TRUE(queryValue(uri, "body").ends_with("\nLe journal de Vantrel est joint (il ne contient ni pages visitées ni mots de passe)."));

    std::string attachment = queryValue(uri, "attach");
    EXPECT_EQ(queryValue(uri, "attachment"), attachment);
    gchar* path = g_filename_from_uri(attachment.c_str(), nullptr, nullptr);
    ASSERT_NE(path, nullptr);
    std::string file(path);
    g_free(path);
    EXPECT_TRUE(file.ends_with("/Vantrel-journal.txt"));
    auto text = readFile(file).value_or("");
    EXPECT_TRUE(text.starts_with("[2026-03-14T09:26:53Z] ligne 51\n"));
    // The journal ends with a newline, the attachment without one.
    EXPECT_TRUE(text.ends_with("ligne 350"));

    // Only this user can enter the folder that holds it.
    struct stat info {};
    char* folder = g_path_get_dirname(file.c_str());
    // lstat doesn't follow links, so a link in the folder's place would fail the directory check
    // below.
    ASSERT_EQ(lstat(folder, &info), 0);
    g_free(folder);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_TRUE(clipboard.empty());
}

TEST_F(ProblemReportTest, withoutAMailProgramTheJournalGoesToTheClipboard)
{
    mailProgramAnswers = false;
    ProblemReport::reportProblem(world.journal);
    // The refused URI is recorded too: the first try, then the one without an attachment.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(queryValue(opened[1], "attach"), "<absent>");
    EXPECT_TRUE(queryValue(opened[1], "body").ends_with("\n\n(Le journal est dans votre presse-papiers : collez-le ici.)"));
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_TRUE(clipboard[0].starts_with("[2026-03-14T09:26:53Z] ligne 231\n"));
}

TEST_F(ProblemReportTest, aSharedTemporaryFolderThatIsNotPrivateIsNeverUsed)
{
    std::string expected = std::string(g_get_tmp_dir()) + "/vantrel-" + std::to_string(getuid());
    auto folder = ProblemReport::privateTemporaryFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, expected);

    chmod(expected.c_str(), 0777);
    auto other = ProblemReport::privateTemporaryFolder();
    // Restored before the assertions, since a failing ASSERT leaves the test at once and would
    // leave the folder open to all.
    chmod(expected.c_str(), 0700);
    ASSERT_TRUE(other);
    EXPECT_NE(*other, expected);
    struct stat info {};
    ASSERT_EQ(lstat(other->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    removeRecursively(*other);
}

TEST(ProblemReportTexts, bodySubjectHardwareAndCrashNotice)
{
    ProblemReport::Facts facts { "1.4 (?)", "Debian GNU/Linux 12 (bookworm)", "ThinkPad X1", "FR" };
    EXPECT_EQ(ProblemReport::subject("1.4 (?)"), "Vantrel 1.4 (?) — problème");
    EXPECT_EQ(ProblemReport::body(facts),
        "Décrivez ce qui s'est passé :\n\n\n—\n"
        "Vantrel 1.4 (?) · Debian GNU/Linux 12 (bookworm) · ThinkPad X1 · FR\n"
        "Le journal de Vantrel est joint (il ne contient ni pages visitées ni mots de passe).");

    test::TemporaryFolder dmi;
    // Nothing has been written in the folder yet, so this is the fallback name.
    EXPECT_EQ(ProblemReport::hardwareModel(dmi.path()), "Ordinateur");
    writeAtomically("ThinkPad X1 \n", dmi.file("product_name"));
    EXPECT_EQ(ProblemReport::hardwareModel(dmi.path()), "ThinkPad X1");

    int reports = 0;
    auto notice = ProblemReport::crashNotice([&] { ++reports; });
    EXPECT_EQ(notice.title, "Vantrel s'est fermé brutalement la dernière fois");
    EXPECT_EQ(notice.tint, "orange");
    EXPECT_EQ(notice.style, Toast::Style::zelth);
    EXPECT_EQ(notice.actionLabel, "Signaler");
    EXPECT_EQ(notice.duration, 12);
    notice.action();
    // Would be 2 if building the notice also ran the callback.
    EXPECT_EQ(reports, 1);
}

}
}
