// Where the current profile's files live. Every folder is computed and
// created on first use, once per run, and then fixed: a profile change
// relaunches the program. The folders are the user's alone (0700): an older
// folder with a wider mode is tightened when it is first used.
#pragma once

#include <string>

namespace vantrel {

// The application's own folder: $XDG_DATA_HOME/Vantrel (the journal and
// "Profiles" live here; the default profile's files too). Not created here.
std::string applicationFolder();

// The current profile's data folder, created on first use.
const std::string& dataRoot();
const std::string& mediaFolder();
const std::string& faviconsFolder();
const std::string& dropzoneFolder();

// The current profile's website data and cache folders, for the web layer's
// network session (the cache lives under $XDG_CACHE_HOME/Vantrel). Both are
// created, or tightened, private to the user (0700) on each call.
std::string websiteDataFolder();
std::string websiteCacheFolder();

}
