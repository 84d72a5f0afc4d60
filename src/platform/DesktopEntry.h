// The program's desktop entry: the text that tells the desktop how to start
// it, pointed at a given executable, and the user's own copy of it in
// "$XDG_DATA_HOME/applications". The install paths and the default-browser
// registration write it the same way. Any thread; writing is synchronous.
#pragma once

#include <optional>
#include <string>

namespace vantrel::DesktopEntry {

// A desktop entry's text with every Exec= line starting `executable` (its
// arguments kept) and TryExec= naming it.
std::string pointed(const std::string& entry, const std::string& executable);

// `path` as the program of an Exec= value: quoted and escaped so that no
// character of it is read as anything but the path.
std::string quotedExecProgram(const std::string& path);

// Where the user's own entry of that id lives.
std::string userEntryPath(const std::string& desktopID);

// Writes the user's entry `desktopID` for `executable`, from the shipped
// entry's text when it can be read, else from a minimal browser entry.
// Returns the file system's reason when it cannot be written; an executable
// path with a control character is refused (it cannot be written safely).
std::optional<std::string> writeUserEntry(const std::string& desktopID, const std::string& executable, const std::string& shippedEntryPath);

}
