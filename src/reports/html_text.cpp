/*
 * Builds the fixed head and end of an HTML page and turns text, paths and numbers into forms that
 * can stand inside it. A page is put together in order: the head, with the style and a content
 * policy, then the caller's body, then the end, with the script. The policy admits style and
 * script by hash alone, so the head hashes the very constant that the end writes out later. The
 * functions share no state beyond the constant style and script, and the markup they produce has
 * LF line ends. Turning those into CRLF is a last pass over the finished page.
 */
#include "reports/html_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vormel::reports {

namespace {

// The style of every page: plain system fonts, the severities' colours, a
// table that prints, and lanes that read in black and white too.
constexpr std::string_view kStyle = R"css(
:root{--error:#c62828;--warning:#b26a00;--info:#1565c0;--line:#d0d4da;--muted:#5f6670}
*{box-sizing:border-box}
body{margin:0 auto;max-width:1240px;padding:16px 20px 40px;font:14px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;color:#1d2126;background:#fff}
h1{font-size:22px;margin:4px 0 2px;word-break:break-all}
h2{font-size:17px;margin:26px 0 8px;border-bottom:1px solid var(--line);padding-bottom:3px}
p{margin:6px 0}
.muted{color:var(--muted)}
.badges{margin:6px 0 2px}
.badge{display:inline-block;padding:1px 9px;border-radius:11px;font-weight:600;margin-right:6px;border:1px solid currentColor}
.error{color:var(--error)}.warning{color:var(--warning)}.info{color:var(--info)}
.badge.none{opacity:.45}
.status{font-weight:600}
.status.refused,.status.data-error{color:var(--error)}.status.aborted{color:var(--warning)}
table{border-collapse:collapse}
table.facts th{text-align:left;font-weight:600;padding:2px 16px 2px 0;vertical-align:top;white-space:nowrap}
table.facts td{padding:2px 0}
.columns{display:flex;flex-wrap:wrap;gap:0 48px}
table.list{width:100%;font-size:13px}
table.list th{text-align:left;background:#f1f3f6;border-bottom:2px solid var(--line);padding:4px 8px;position:sticky;top:0;white-space:nowrap}
table.list td{border-bottom:1px solid #eceef1;padding:3px 8px;vertical-align:top}
table.list td.num,table.list th.num{text-align:right}
table.sortable th{cursor:pointer}
table.sortable th[aria-sort=ascending]::after{content:" \25B2"}
table.sortable th[aria-sort=descending]::after{content:" \25BC"}
tr.picked td{background:#fff3c4}
td.message{word-break:break-word}
td.event{font-family:ui-monospace,"DejaVu Sans Mono",monospace;font-size:12px;white-space:pre}
form.filters{display:flex;flex-wrap:wrap;gap:6px 18px;align-items:center;margin:8px 0;padding:6px 10px;background:#f7f8fa;border:1px solid var(--line);border-radius:6px}
form.filters label{white-space:nowrap}
svg{display:block;max-width:100%;height:auto;font:11px system-ui,"DejaVu Sans",sans-serif}
svg text{fill:#3a4048}
svg .lane-name{font-weight:600;fill:#1d2126}
svg .grid{stroke:#e3e6ea;stroke-width:1}
svg .frame{fill:none;stroke:var(--line)}
svg .limit{stroke:var(--error);stroke-width:1.2;stroke-dasharray:5 3}
svg .curve{fill:#cfe0f5;stroke:#2d6cb4;stroke-width:1}
svg .traffic{fill:#d9ecd9;stroke:#2e7d32;stroke-width:1}
svg .tempo{fill:none;stroke:#6a3fa0;stroke-width:1.4}
svg .notes{fill:#59708a}
svg .meter{fill:#6a3fa0}
svg .mark path{stroke:#fff;stroke-width:.8}
svg .mark.error path{fill:var(--error)}
svg .mark.warning path{fill:var(--warning)}
svg .mark.info path{fill:var(--info)}
svg .mark path.span{fill:none;stroke-width:2;opacity:.55}
svg .mark.error path.span{stroke:var(--error)}
svg .mark.warning path.span{stroke:var(--warning)}
svg .mark.info path.span{stroke:var(--info)}
svg .mark text{font-size:9px;font-weight:700;paint-order:stroke;stroke:#fff;stroke-width:2.5px}
svg .mark:hover path:not(.span),svg .mark.picked path:not(.span){stroke:#000;stroke-width:1.5}
svg .mark.picked path.span{opacity:1}
svg .bar.error{fill:var(--error)}svg .bar.warning{fill:var(--warning)}svg .bar.info{fill:var(--info)}
svg a.rule:hover text{text-decoration:underline}
footer{margin-top:28px;color:var(--muted);font-size:12px}
@media print{form.filters{display:none}table.list th{position:static}h2{break-after:avoid}svg{break-inside:avoid}}
)css";

// Sorting, the findings filters (kept in the address's fragment, so that a
// filtered view can be linked), and markers that show their finding. The
// tables are plain HTML: with scripts off the page reads the same, unsorted
// and unfiltered.
constexpr std::string_view kScript = R"js(
(function () {
  "use strict";
  var severityOrder = { e: 0, w: 1, i: 2 };
  function sortKey(row, cell, kind) {
    if (kind === "tick") return Number(row.dataset.t);
    if (kind === "sev") return severityOrder[row.dataset.s];
    if (kind === "num") { var n = parseFloat(cell.textContent.replace(/,/g, "")); return isNaN(n) ? -1 : n; }
    return cell.textContent.toLowerCase();
  }
  Array.prototype.forEach.call(document.querySelectorAll("table.sortable"), function (table) {
    var heads = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(heads, function (th, column) {
      th.tabIndex = 0;
      function sort() {
        var up = th.getAttribute("aria-sort") !== "ascending";
        Array.prototype.forEach.call(heads, function (h) { h.removeAttribute("aria-sort"); });
        th.setAttribute("aria-sort", up ? "ascending" : "descending");
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows).map(function (row, index) {
          return { row: row, index: index, key: sortKey(row, row.cells[column], th.dataset.sort) };
        });
        rows.sort(function (a, b) {
          var d = a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
          return (up ? d : -d) || a.index - b.index;
        });
        rows.forEach(function (r) { body.appendChild(r.row); });
      }
      th.addEventListener("click", sort);
      th.addEventListener("keydown", function (e) { if (e.key === "Enter") sort(); });
    });
  });

  var form = document.getElementById("filters");
  var table = document.getElementById("findings-table");
  var shown = document.getElementById("shown");
  function apply() {
    if (!form || !table) return;
    var severities = {};
    Array.prototype.forEach.call(form.querySelectorAll("input[name=severity]"), function (box) {
      severities[box.value.charAt(0)] = box.checked;
    });
    var rule = form.elements.rule.value, channel = form.elements.channel.value, count = 0;
    Array.prototype.forEach.call(table.tBodies[0].rows, function (row) {
      var visible = severities[row.dataset.s] && (rule === "" || row.dataset.r === rule) &&
          (channel === "" || row.dataset.c === channel);
      row.hidden = !visible;
      if (visible) count++;
    });
    if (shown) shown.textContent = count + " of " + table.tBodies[0].rows.length + " rows shown";
  }
  function fragment() {
    var parts = [], severities = [];
    Array.prototype.forEach.call(form.querySelectorAll("input[name=severity]"), function (box) {
      if (box.checked) severities.push(box.value);
    });
    if (severities.length !== 3) parts.push("severity=" + severities.join(","));
    if (form.elements.rule.value !== "") parts.push("rule=" + form.elements.rule.value);
    if (form.elements.channel.value !== "") parts.push("channel=" + form.elements.channel.value);
    return parts.join("&");
  }
  function readFragment(text) {
    var wanted = { severity: null, rule: "", channel: "" };
    text.split("&").forEach(function (part) {
      var eq = part.indexOf("=");
      if (eq > 0) wanted[part.slice(0, eq)] = decodeURIComponent(part.slice(eq + 1));
    });
    Array.prototype.forEach.call(form.querySelectorAll("input[name=severity]"), function (box) {
      box.checked = wanted.severity === null || wanted.severity.split(",").indexOf(box.value) >= 0;
    });
    form.elements.rule.value = wanted.rule;
    form.elements.channel.value = wanted.channel;
    if (form.elements.rule.value !== wanted.rule) form.elements.rule.value = "";
    if (form.elements.channel.value !== wanted.channel) form.elements.channel.value = "";
    apply();
  }
  function remember(text) {
    try { history.replaceState(null, "", text ? "#" + text : location.pathname); } catch (e) {}
  }
  var picked = null, pickedMark = null;
  function pick(id, mark) {
    var row = document.getElementById(id);
    if (!row) return;
    if (row.hidden) { readFragment(""); }
    if (picked) picked.classList.remove("picked");
    if (pickedMark) pickedMark.classList.remove("picked");
    picked = row; pickedMark = mark || null;
    row.classList.add("picked");
    if (pickedMark) pickedMark.classList.add("picked");
    row.scrollIntoView({ block: "center" });
  }
  function follow() {
    var text = location.hash.slice(1);
    if (/^f[0-9]+$/.test(text)) pick(text);
    else if (form) readFragment(text);
  }
  if (form) {
    form.hidden = false;
    form.addEventListener("change", function () { apply(); remember(fragment()); });
    form.addEventListener("submit", function (e) { e.preventDefault(); });
  }
  Array.prototype.forEach.call(document.querySelectorAll("a.mark"), function (mark) {
    mark.addEventListener("click", function (e) {
      e.preventDefault();
      var id = mark.getAttribute("href").slice(1);
      pick(id, mark);
      remember(id);
    });
  });
  window.addEventListener("hashchange", follow);
  follow();
  document.documentElement.setAttribute("data-ready", "yes");
})();
)js";

// SHA-256 as FIPS 180-4 gives it: only a policy hash needs it, over texts
// of a few kilobytes.
std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    // One constant for each of the 64 rounds, read as k[i] beside the schedule word w[i]; their
    // order matters as much as their values.
    static constexpr std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    // The running state. It starts from these fixed words, and every 64-byte block is folded into
    // it, so the blocks must be taken in order.
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // Rotates right within 32 bits. n must lie between 1 and 31, since 0 would shift left by the
    // full width, which is undefined; the calls below use constants from 2 to 25.
    const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    std::string message(bytes);
    // The length is taken from the input and not from the growing copy, because the padding must
    // not count towards it.
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // The padding is a single 0x80 byte, zeros, then the length in 8 bytes, which brings the whole
    // to a multiple of 64. Three bytes of text become 4, then 56, then 64: one block. A text of 56
    // bytes becomes 57, has to run on to 120 and ends at 128: two blocks. Empty text still gives
    // one full block.
    message.push_back(static_cast<char>(0x80));
    while (message.size() % 64 != 56)
        message.push_back('\0');
    // The length in bits goes in with its highest byte first, the same byte order as the words
    // read below.
    for (int i = 7; i >= 0; --i)
        message.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[64];
        // The first 16 words are the block itself, four bytes each, highest byte first whatever
        // the machine's own order. The cast to an unsigned byte matters: where char is signed, a
        // byte from 0x80 up would otherwise extend its sign over the bits already gathered.
        for (int i = 0; i < 16; ++i) {
            w[i] = 0;
            for (int j = 0; j < 4; ++j)
                w[i] = w[i] << 8 | static_cast<std::uint8_t>(message[block + 4 * i + j]);
        }
        // The other 48 words are mixed from words 2, 7, 15 and 16 places back, so they have to be
        // filled in rising order. The sums are meant to wrap at 32 bits, which unsigned arithmetic
        // guarantees.
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // The rounds work on copies, because the state from before the block is needed again once
        // they are done.
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6],
                      hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            const std::uint32_t choice = (e & f) ^ (~e & g);
            const std::uint32_t t1 = hh + s1 + choice + k[i] + w[i];
            const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            // The eight values move down one place, from the last to the first, so that each is
            // read before it is overwritten. Only e and a take in new material; t1 and t2 were
            // computed beforehand from the old values.
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding the result to the previous state, instead of replacing it, is what chains the
        // blocks together.
        const std::uint32_t add[8] = {a, b, c, d, e, f, g, hh};
        for (int i = 0; i < 8; ++i)
            h[i] += add[i];
    }
    // Writes the eight words out highest byte first. Byte 5, for example, is in word 5 / 4 = 1 and
    // is shifted down by 24 - 8 * 1 = 16 bits.
    std::array<std::uint8_t, 32> digest{};
    for (int i = 0; i < 32; ++i)
        digest[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// Base64 with the standard alphabet and padding: every three bytes give four digits, and a last
// group of one or two bytes is filled up with '='. Empty input gives an empty string.
std::string base64(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        // Packs up to three bytes into 24 bits, with zeros for those past the end. The single byte
        // 0x4D gives 0x4D0000, whose first two digits are 19 and 16, so the output is "TQ==".
        const std::uint32_t n = static_cast<std::uint32_t>(data[i]) << 16 |
                                (i + 1 < size ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0) |
                                (i + 2 < size ? data[i + 2] : 0);
        out.push_back(kDigits[n >> 18 & 63]);
        out.push_back(kDigits[n >> 12 & 63]);
        out.push_back(i + 1 < size ? kDigits[n >> 6 & 63] : '=');
        out.push_back(i + 2 < size ? kDigits[n & 63] : '=');
    }
    return out;
}

}  // namespace

// Appends text so that it can stand both between tags and inside a quoted attribute, which is why
// both kinds of quote are replaced too. It works byte by byte: the bytes of a multi-byte UTF-8
// character are all 0x80 or above and pass through unchanged, and the encoding itself is not
// checked. Text must go through only once, or "&" ends up as "&amp;amp;".
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            // Tabs and line feeds are kept as they are; the page's style shows event cells with
            // their white space preserved.
            case '\t':
            case '\n':
                out.push_back(c);
                break;
            default:
                // Other control characters and 0x7F become U+FFFD, written as its three UTF-8
                // bytes, so that they stay visible as a replaced character. A carriage return is
                // dropped without a trace, which leaves LF as the only line end. The unsigned cast
                // keeps bytes from 0x80 up from counting as negative and so as control characters.
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\r') || c == 0x7F)
                    out += "\xEF\xBF\xBD";
                else if (c != '\r')
                    out.push_back(c);
                break;
        }
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    // Only a starting size: each replacement is longer than the character it stands for, and the
    // string grows as needed.
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// Percent-encodes a path for use in a link, byte by byte, so a UTF-8 character gives one escape
// for each of its bytes: a space becomes "%20" and "ü" becomes "%C3%BC". The slash is kept because
// it separates the path's parts. A '%' already present is encoded as well, so a path must not be
// passed through twice.
std::string urlPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // Unsigned, so that b >> 4 below stays within the 16 hex digits for bytes from 0x80 up.
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                           (b >= '0' && b <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

// The form a policy's hash source takes: Base64 of the 32 raw digest bytes, not of their hex text.
// That is always 44 characters, the last one '='.
std::string sha256Base64(std::string_view bytes) {
    const std::array<std::uint8_t, 32> digest = sha256(bytes);
    return base64(digest.data(), digest.size());
}

// Puts a comma between groups of three digits. The page's script takes the commas out again before
// it sorts a numeric column.
std::string groupedNumber(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right, so an inserted comma never shifts the places still to come. For
    // 1234567, i = 7 inserts at 4 and gives "1234,567", i = 4 inserts at 1 and gives "1,234,567",
    // and i = 1 ends the loop. With three digits or fewer it never runs.
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

// Everything up to the opened body. The title is escaped here, so it is passed as plain text;
// extraStyle goes in as it is and must be CSS that does not contain a closing style tag.
std::string pageHead(std::string_view title, std::string_view extraStyle) {
    // Joined once, so that the text hashed for the policy and the text written into the page are
    // the same bytes. Were they to differ by even one, the browser would ignore the whole style.
    std::string style(kStyle);
    style += extraStyle;
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // Nothing loads from anywhere, and only the page's own style and script
    // apply: a text that slipped past the escaping could still do nothing.
    out +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'sha256-" +
        sha256Base64(style) + "'; script-src 'sha256-" + sha256Base64(kScript) +
        "'; img-src 'none'; base-uri 'none'; form-action 'none'\">\n";
    out += "<title>";
    appendEscaped(out, title);
    // No line break may be added between the style tags and their content, since everything
    // between them counts towards the hash.
    out += "</title>\n<style>";
    out += style;
    out += "</style>\n</head>\n<body>\n";
    return out;
}

// Closes what pageHead opened. The script stands at the end of the body because it looks up the
// tables, the form and the markers as soon as it runs, and they must exist by then.
std::string pageEnd() {
    std::string out = "<script>";
    // Written unchanged, as pageHead has hashed exactly this constant.
    out += kScript;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

// Expects a page with bare LF line ends; a CRLF already present would come out with two carriage
// returns. The policy's hashes still match afterwards, because an HTML parser turns CRLF back into
// LF before it takes the style and script text.
std::string withCrLf(std::string_view page) {
    std::string out;
    // Room for one added byte in every 16, an estimate that saves most regrowth on a large page.
    out.reserve(page.size() + page.size() / 16);
    for (std::size_t from = 0; from < page.size();) {
        // Without a further LF, find gives npos and the minimum turns that into the page's end.
        // The rest is then copied without a line end being added: "a\nb" becomes "a\r\nb".
        const std::size_t end = std::min(page.find('\n', from), page.size());
        out.append(page, from, end - from);
        if (end < page.size())
            out.append("\r\n");
        // Steps over the LF. After a last line without one this is size + 1, which is why the loop
        // tests with less-than.
        from = end + 1;
    }
    return out;
}

}  // namespace vormel::reports
