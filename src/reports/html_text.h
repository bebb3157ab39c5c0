// The pieces every HTML output shares: text and attribute escaping, links to
// files by relative path, the page frame (style, script and a content
// security policy that admits only those two, so that a page loads nothing
// and runs nothing else, whatever text a song brings), and number formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vormel::reports {

// Text as HTML content or a quoted attribute value: & < > " ' escaped, line
// ends and tabs kept, other control characters (which no HTML text may hold)
// shown as U+FFFD. The text must be UTF-8 already.
void appendEscaped(std::string& out, std::string_view text);
std::string escaped(std::string_view text);

// A relative path as a URL path: every byte but letters, digits, "-._~" and
// "/" percent-encoded, so that a file name never reads as a scheme, a query
// or a fragment. The result still needs attribute escaping only for none.
std::string urlPath(std::string_view path);

// The SHA-256 digest of bytes in base64, as a content security policy names
// an inline script or style ('sha256-...').
std::string sha256Base64(std::string_view bytes);

// "1,234,567".
std::string groupedNumber(std::uint64_t value);

// Pages are built with LF line ends and written with CR LF. A browser reads
// either as LF, and the policy hashes the style and script as it reads them.

// The document up to and including <body>: the policy, the title, the shared
// style and extraStyle (both hashed into the policy). title is UTF-8 text.
std::string pageHead(std::string_view title, std::string_view extraStyle = {});

// The shared script (sorting of tables of class "sortable", the findings
// filters, markers that show their finding) and the document's end.
std::string pageEnd();

// The page with each LF made CR LF, as every output file ends its lines.
std::string withCrLf(std::string_view page);

}  // namespace vormel::reports
