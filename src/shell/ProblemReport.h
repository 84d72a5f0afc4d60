// The problem report: an e-mail to the makers, prepared for the user to read
// over and send from their mail program, with the versions, the machine and
// the end of the session journal attached. The program itself sends nothing.
// Also the crash notice that offers it, and the way to see the journal file.
#pragma once

#include "browser/Toast.h"

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

class SessionJournal;

namespace ProblemReport {

// The makers' address: a setting of the build (VANTREL_REPORT_ADDRESS).
extern const char* const recipient;
inline constexpr const char* attachmentName = "Vantrel-journal.txt";
inline constexpr size_t attachedLines = 300;
inline constexpr size_t pastedLines = 120;

struct Facts {
    std::string version;
    std::string system;
    std::string hardwareModel;
    // "FR" or "EN".
    std::string language;
};
// The facts of this machine and build.
Facts currentFacts();

std::string subject(const std::string& version);
std::string body(const Facts& facts);

// "mailto:" + address + "?subject=…&body=…", every value percent-encoded; with
// an attachment, also "attach" and "attachment" (the two names mail programs
// read) holding the file's URI.
std::string mailtoURI(const std::string& address, const std::string& subject, const std::string& body, const std::optional<std::string>& attachmentURI);

// A folder only this user can enter, in the system's temporary folder:
// "vantrel-<uid>" when it is a real folder owned by the user with mode 0700,
// else a fresh one. None when neither can be made.
std::optional<std::string> privateTemporaryFolder();

// The machine's model as the firmware names it, else "Ordinateur".
std::string hardwareModel(const std::string& dmiFolder = "/sys/devices/virtual/dmi/id");

// Opens a URI with the desktop's handler for its scheme; false when none
// could be started. Tests replace it.
using UriOpener = std::function<bool(const std::string& uri)>;
void setUriOpener(UriOpener opener);
bool openURI(const std::string& uri);

// Writes the attachment (the journal's newest 300 lines) and opens the new
// message in the user's mail program. When no mail program takes it, the
// newest 120 lines go to the clipboard and the message says so.
void reportProblem(SessionJournal& journal);
void reportProblem();

// Shows the journal file in the file manager, selected; opens its folder
// when no file manager answers.
void revealJournal(SessionJournal& journal);

// The notice shown 4 s after a launch that followed an abrupt end.
Toast crashNotice(std::function<void()> report);

}

}
