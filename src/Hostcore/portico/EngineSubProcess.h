#pragma once
// An engine sub-process is started with a last argument that contains "prefetch:".
bool IsEngineSubProcess();
