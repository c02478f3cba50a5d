// The host program: the start-up of one application folder, or an engine sub-process.
#include "Deskshell/ProgramMain.h"
#include "Deskshell/UnitInitialisations.h"

int main() {
    RunUnitInitialisations();
    return ProgramMain();
}
