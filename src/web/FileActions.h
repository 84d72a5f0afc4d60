// What the program asks of the desktop for a file on disk: show it selected
// in the file manager, open it with its default application, open a folder.
// Everything goes through D-Bus and GIO, never through a shell. Each call
// returns at once; failures are silent.
#pragma once

#include <functional>
#include <string>

namespace vantrel {

namespace FileActions {

// Asks the file manager (org.freedesktop.FileManager1.ShowItems on the
// session bus) to show the file selected; when none answers, opens the
// folder that holds it. `done` (optional) learns which way it went: true
// for the file manager, false for the folder.
void reveal(const std::string& path, std::function<void(bool shownByFileManager)> done = {});

// Opens the file with the default application of its type. `done`
// (optional) learns whether an application was started.
void open(const std::string& path, std::function<void(bool opened)> done = {});

// Opens a folder in the file manager (its default application).
void openFolder(const std::string& path, std::function<void(bool opened)> done = {});

}

}
