#pragma once
// What runs in every process of the host program before its main routine, engine sub-processes
// included: the account library beside the program is loaded and the business action classes
// are declared.
void RunUnitInitialisations();
