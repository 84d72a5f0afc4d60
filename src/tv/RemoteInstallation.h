// Makes the phone remote drive the TV manager. Called once, before the
// application runs; the program's launch step starts the server when the
// user enabled it.
#pragma once

namespace vantrel {

void installRemoteControl();

}
