#pragma once
// The process's hub window: one hidden TMainForm, made by InitWebCore or GetMainHandle.
class TMainForm;

// nullptr until made.
TMainForm* HubWindow();
// Makes the hub when missing: as the application's main form (the first form made through the
// application object) or owned by the application object only. Answers the hub; nullptr when
// its construction fails.
TMainForm* CreateHubWindow(bool asMainForm);
// The hub is going (its owner frees it).
void ForgetHubWindow(TMainForm* form);
// Tests: forget (and free) the hub.
void ResetHubWindowForTests();
