// Makes the extensions part of the program: the settings window's
// extensions pane, the store banner over each pane's page, the
// confirmation of an extension's access, and the launch steps (the list is
// read, then the enabled extensions are loaded). Called once, before the
// application runs.
#pragma once

namespace vantrel {

void installExtensions();

}
