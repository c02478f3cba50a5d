#pragma once
// The little of a page the document engine reads: its title and its scripts, in document order.
// A scanner, not a parser: comments are skipped, <title> and <script> contents are raw text up to
// their end tags, attributes may be quoted either way or not at all.
#include <string>
#include <string_view>
#include <vector>

namespace iecontrol {

struct THtmlScript {
    std::string src;   // the src attribute as written (entities decoded); empty for inline code
    std::string code;  // inline code (ignored when src is set)
    std::string charset;  // the charset attribute (for the src's bytes); "" = none
};

struct THtmlScan {
    bool hasTitle = false;
    std::string title;  // entities decoded, blanks collapsed and trimmed
    std::vector<THtmlScript> scripts;  // JavaScript ones only, in document order
};

THtmlScan ScanHtml(std::string_view html);

// &amp; &lt; &gt; &quot; &apos; &nbsp; and numeric references (as UTF-8); others stay as written.
std::string DecodeHtmlEntities(std::string_view text);

}  // namespace iecontrol
