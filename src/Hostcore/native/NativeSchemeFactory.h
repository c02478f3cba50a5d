#pragma once
// The engine's factory of the scheme "native": one TWebNativeScheme per request.
#include "engine/CefResource.h"

engine::CefRefPtr<engine::ICefSchemeHandlerFactory> NewNativeSchemeFactory();
