// Makes the phone remote part of the program: the server drives the TV
// manager, and the launch starts it when the user enabled it. Called once,
// before the application runs.
#pragma once

namespace vantrel {

void installRemoteControl();

}
