#pragma once
// The host program's main routine and the steps of its start-up.
class TMivoContext;

// Runs the whole start-up and the framework's loop; answers the process's exit code (the
// process ends through it, or earlier when a running instance takes over).
int ProgramMain();

// The single-instance check and what every start needs before its first window: the run mode,
// the application id, the instance message on the application window, the instance lock, and
// the action registry with its worker when the account library lies beside the program.
// True in the first instance.
bool InitProgram(TMivoContext& context);

// The splash time-out ("DyncConfig"/"DyncParams"/"splashWait", default 1001 ms; 0 or not a
// number: the splash waits for the first page).
int SplashWaitMs();
void SetCheckFlashTime(TMivoContext& context);
// The wrapper page of new windows, read once the framework is up.
void InitFinished(TMivoContext& context);
