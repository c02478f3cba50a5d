#pragma once
// Pop-up bubbles: the corner placement with its random inset.
#include <functional>

class TMainForm;

// Bottom-right corner of the work area, 4 to 8 pixels in each way.
void PlaceBubbleAtCorner(TMainForm& form);
// The random inset source: an integer from 0 to 4 (tests inject their own).
void SetBubbleRandomForTests(std::function<int()> random);
