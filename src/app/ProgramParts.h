// Every subsystem's views and hooks, put in their places before the
// application starts. The program calls it, and so does the test program that
// drives the whole program: both link the same libraries through the
// vantrel_program library, so neither can miss a part the other has.
#pragma once

namespace vantrel {

void installProgramParts();

}
