// Installs the shield, passwords and legal panes and the general pane's
// factory-reset card into the settings window's table (SettingsPanes.h).
// Called once, before the application runs.
#pragma once

namespace vantrel {

void installPrivacyPanes();

}
