#include "Deskshell/UnitInitialisations.h"

#include "Deskshell/BusinessActions.h"
#include "Deskshell/CvAccountIntf.h"

void RunUnitInitialisations() {
    // The push-message client's lock is a static of its own translation unit: nothing to make.
    LoadCvAccountBesideHost();
    DeclareBusinessActions();
}
