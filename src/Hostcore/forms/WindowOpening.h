#pragma once
// Opening browser windows: the default window control parameters, OpenSubBrowser and the form
// set it builds from control parameters.
#include <string>

#include "shared/CallContextInf.h"
#include "shared/SharedRecords.h"
#include "shared/WebBrowserEvent.h"

class TMainForm;

// The default control parameters of a new window.
void FillDefaultControlParams(IControlParamsInf* params);
// A new value set filled with the defaults; the caller holds the only reference.
IControlParamsInf* NewControlParams();

// The form set OpenSubBrowser opens with (all other fields zero).
TOpenNewFormSet MakeSubBrowserFormSet(HWND aCallerHandle, bool bUseIE, IControlParamsInf* params,
                                      const std::string& sUrl);

// Makes, shows (or parks) and navigates a browser window; nullptr when making it fails.
TMainForm* OpenSubBrowser(HWND aCallerHandle, void* userContext, bool bUseIE, IControlParamsInf* params,
                          TProcWebBrowserEventEx aWebEventEx, const std::string& sUrl);
