/*
 * Prepares a problem report as a mailto URI and hands it to the desktop. reportProblem gathers the
 * facts, writes the end of the journal into a private temporary folder and opens a message that
 * attaches it; if any of those steps fails, it falls back to the clipboard and a second message
 * without attachment. revealJournal asks the file manager over D-Bus to select the journal file.
 * Both go through openURI, whose opener can be replaced.
 */
#include "shell/ProblemReport.h"

#include "browser/BrowserHooks.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/Url.h"
#include "platform/UserLanguages.h"
#include "shell/SessionJournal.h"
#include "storage/AppHelpers.h"

#include <giomm/appinfo.h>
#include <giomm/dbusconnection.h>
#include <giomm/file.h>
#include <glib.h>

#include <sys/stat.h>
#include <unistd.h>

#ifndef VANTREL_REPORT_ADDRESS
#define VANTREL_REPORT_ADDRESS "rapport@vantrel.example"
#endif

namespace vantrel::ProblemReport {

const char* const recipient = VANTREL_REPORT_ADDRESS;

namespace {

UriOpener& uriOpener()
{
    // Empty until setUriOpener fills it, which openURI takes as "use the desktop's handler".
    static UriOpener opener;
    return opener;
}

bool isPrivateFolder(const std::string& path)
{
    struct stat info {};
    // lstat describes a symbolic link itself rather than its target, so a link fails the directory
    // test below.
    if (lstat(path.c_str(), &info) != 0)
        return false;
    // No permission bit may be set for group or others: 0700 passes, while 0750 leaves 050 under
    // the mask and fails.
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

std::optional<std::string> fileURI(const std::string& path)
{
    // The conversion fails on a path that is not absolute; the string it returns is the caller's
    // to free.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri)
        return std::nullopt;
    std::string result(uri);
    g_free(uri);
    return result;
}

}

Facts currentFacts()
{
    // A prefix test: any localization starting with "en" gives EN, everything else FR.
    std::string language = preferredLocalization().rfind("en", 0) == 0 ? "EN" : "FR";
    return Facts { SessionJournal::appVersionString(), SessionJournal::systemName(), hardwareModel(), language };
}

std::string subject(const std::string& version)
{
    return "Vantrel " + version + " — " + L("problème");
}

std::string body(const Facts& facts)
{
    return std::string(L("Décrivez ce qui s'est passé :")) + "\n\n\n—\n"
        + "Vantrel " + facts.version + " · " + facts.system + " · " + facts.hardwareModel + " · " + facts.language + "\n"
        + L("Le journal de Vantrel est joint (il ne contient ni pages visitées ni mots de passe).");
}

std::string mailtoURI(const std::string& address, const std::string& subjectText, const std::string& bodyText, const std::optional<std::string>& attachmentURI)
{
    std::string uri = "mailto:" + address;
    uri += "?subject=" + percentEncodeQuery(subjectText);
    uri += "&body=" + percentEncodeQuery(bodyText);
    if (attachmentURI) {
        std::string encoded = percentEncodeQuery(*attachmentURI);
        uri += "&attach=" + encoded + "&attachment=" + encoded;
    }
    return uri;
}

std::optional<std::string> privateTemporaryFolder()
{
    std::string folder = joinPath(g_get_tmp_dir(), "vantrel-" + std::to_string(getuid()));
    // An existing folder is no failure, since an earlier report may have made it, but its type,
    // owner and mode still have to pass the check below.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (isPrivateFolder(folder))
        return folder;
    // Someone else's, a link, or open to others: never write there.
    GError* error = nullptr;
    // GLib replaces the X's to get an unused name and creates the folder with mode 0700.
    gchar* fresh = g_dir_make_tmp("vantrel-XXXXXX", &error);
    if (!fresh) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string result(fresh);
    g_free(fresh);
    return result;
}

std::string hardwareModel(const std::string& dmiFolder)
{
    // The product name is preferred; the board name serves when the first is unreadable, blank or
    // not valid UTF-8.
    for (const char* name : { "product_name", "board_name" }) {
        auto text = readRegularFile(joinPath(dmiFolder, name), 64 * 1024);
        if (!text)
            continue;
        // Trailing newlines and spaces go, so "Model 5 \n" becomes "Model 5" and a file of blanks
        // counts as empty.
        while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
            text->pop_back();
        if (!text->empty() && g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr))
            return *text;
    }
    return L("Ordinateur");
}

void setUriOpener(UriOpener opener)
{
    uriOpener() = std::move(opener);
}

bool openURI(const std::string& uri)
{
    // A replaced opener decides alone: its false is returned without trying the desktop.
    if (uriOpener())
        return uriOpener()(uri);
    try {
        return Gio::AppInfo::launch_default_for_uri(uri, userLaunchContext());
    } catch (const Glib::Error&) {
        return false;
    }
}

void reportProblem(SessionJournal& journal)
{
    Facts facts = currentFacts();
    std::string subjectText = subject(facts.version);
    std::string bodyText = body(facts);

    // Stays empty when the folder, the write or the URI conversion fails, which leads to the
    // clipboard path just as a missing mail program does.
    std::optional<std::string> attachment;
    if (auto folder = privateTemporaryFolder()) {
        std::string path = joinPath(*folder, attachmentName);
        if (writeAtomically(journal.tail(attachedLines), path))
            attachment = fileURI(path);
    }
    if (attachment && openURI(mailtoURI(recipient, subjectText, bodyText, attachment)))
        return;

    // The clipboard is filled before the message opens, so the text telling the user to paste is
    // already true when they read it.
    writeToClipboard(journal.tail(pastedLines));
    std::string pastedBody = bodyText + "\n\n" + L("(Le journal est dans votre presse-papiers : collez-le ici.)");
    openURI(mailtoURI(recipient, subjectText, pastedBody, std::nullopt));
}

void reportProblem()
{
    reportProblem(SessionJournal::shared());
}

void revealJournal(SessionJournal& journal)
{
    // The D-Bus callbacks run later from the main loop and hold only copies of the two URIs, so
    // the journal need not outlive this call.
    std::string path = journal.filePath();
    auto uri = fileURI(path);
    if (!uri)
        return;
    char* folder = g_path_get_dirname(path.c_str());
    // If the folder has no URI, the file's own stands in as the fallback to open.
    auto folderURI = fileURI(folder).value_or(*uri);
    g_free(folder);
    // The freedesktop file-manager interface selects the file; without a
    // file manager on the session bus, the folder opens instead.
    Gio::DBus::Connection::get(Gio::DBus::BusType::SESSION, [uri = *uri, folderURI](Glib::RefPtr<Gio::AsyncResult>& result) {
        Glib::RefPtr<Gio::DBus::Connection> connection;
        try {
            connection = Gio::DBus::Connection::get_finish(result);
        } catch (const Glib::Error&) {
            openURI(folderURI);
            return;
        }
        auto parameters = Glib::VariantContainerBase::create_tuple({
            Glib::Variant<std::vector<Glib::ustring>>::create({ uri }),
            Glib::Variant<Glib::ustring>::create(""),
        });
        // The reply handler captures the connection both to finish the call and to keep it alive
        // until the answer comes.
        connection->call("/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems", parameters,
            [connection, folderURI](Glib::RefPtr<Gio::AsyncResult>& reply) {
                // A bus without a file manager shows up here, as an error in the reply, not when
                // the call is made.
                try {
                    connection->call_finish(reply);
                } catch (const Glib::Error&) {
                    openURI(folderURI);
                }
            },
            "org.freedesktop.FileManager1");
    });
}

Toast crashNotice(std::function<void()> report)
{
    // Only builds the notice; showing it is up to the caller, and the given function becomes the
    // action behind its button.
    return Toast {
        .icon = "exclamationmark.bubble.fill",
        .title = L("Vantrel s'est fermé brutalement la dernière fois"),
        .subtitle = std::string(L("Vous pouvez nous l'envoyer : vous relisez l'e-mail avant.")),
        .tint = "orange",
        .style = Toast::Style::zelth,
        .actionLabel = std::string(L("Signaler")),
        .action = std::move(report),
        .duration = 12,
    };
}

}
