/*
 * Turns the UTF-8 text of a test into UTF-16 for the manifest content.
 */
#include "unit/portico/PorticoFixture.h"

#include "platform/CodePage.h"

std::u16string PorticoTest::Wide(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }
