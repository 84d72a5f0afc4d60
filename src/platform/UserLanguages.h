// The languages the person asked for, kept as the program starts: the
// program then sets its own language list for the toolkit's texts, and the
// choices that follow the person's languages (the settings' "system"
// language, the speech recogniser's language) still read theirs.
#pragma once

#include <giomm/applaunchcontext.h>

#include <string>
#include <vector>

namespace vantrel {

// Keeps the language list as it is now (as g_get_language_names() gives it).
void keepUserLanguageNames();

// Keeps the LANGUAGE variable as the program found it, before the program
// sets its own: the programs it starts get the person's back.
void keepUserLanguageVariable();

// This process's environment with LANGUAGE as the program found it, for a
// program it starts (free with g_strfreev).
gchar** userEnvironment();

// Gives the applications `context` launches LANGUAGE as the program found
// it.
void giveUserLanguage(GAppLaunchContext* context);

// A new launch context that does so.
Glib::RefPtr<Gio::AppLaunchContext> userLaunchContext();

// The languages in order of preference: the one chosen in the settings,
// then the system's, as kept at start (as they are now, when none was kept).
std::vector<std::string> userLanguageNames();

}
