/*
 * Keeps the one process-wide hook set, built on first use.
 */
#include "Hostcore/browser/BrowserHooks.h"

TBrowserHooks& BrowserHooks() {
    static TBrowserHooks hooks;
    return hooks;
}
