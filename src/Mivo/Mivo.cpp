// The launcher program.
#include <string>
#include <vector>

#include "Mivo/Launcher.h"

// Starting at argv + 1 leaves out the program's own name.
int main(int argc, char** argv) { return LauncherMain(std::vector<std::string>(argv + 1, argv + argc)); }
