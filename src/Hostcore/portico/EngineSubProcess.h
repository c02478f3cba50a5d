#pragma once
// An engine sub-process: started with a last argument that contains "prefetch:", or the
// engine's web process, into which the render-side extension loaded the framework.
bool IsEngineSubProcess();
