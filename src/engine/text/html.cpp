// A text field's text as HTML: the tag subset scripts can write and the
// canonical form the original player reads back.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "text/text_field.h"

namespace vlm::text {

namespace {

// Casts through unsigned char because toupper on a negative char is undefined, and UTF-8 bytes
// above 0x7F are negative where char is signed. Used to write values such as ALIGN in the
// upper-case output form.
std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Tag, attribute and entity names go through this so that matching ignores case.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whole values below 1e15 print with no decimals, so 12.0 gives "12". Anything else prints with 15
// significant digits, so 0.1 gives "0.1" and 1e20 gives "1e+20".
std::string Number(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Keeps only the low 24 bits and writes them as upper-case #RRGGBB, so 0xFF00 gives "#00FF00".
std::string Hex(uint32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFF);
  return buf;
}

// The five XML special characters become entities, and every other code point is written out as
// UTF-8.
std::string Escape(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    switch (c) {
      case U'&': out += "&amp;"; break;
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      case U'"': out += "&quot;"; break;
      case U'\'': out += "&apos;"; break;
      default: out += ToUtf8(std::u32string(1, c));
    }
  }
  return out;
}

// The character an entity names, or 0 when it is not one.
char32_t Entity(const std::string& name) {
  // Named entities are looked up in lower case below, so "AMP" matches as well as "amp".
  static const std::map<std::string, char32_t> names = {
      {"lt", U'<'}, {"gt", U'>'}, {"amp", U'&'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", 0xA0}};
  // Numeric form: "#65" and "#x41" both give 'A'. strtoul must consume the whole rest of the name,
  // and the value must lie in 1..0x10FFFF; otherwise the result is 0, so "#65a" is not an entity.
  if (name.size() > 1 && name[0] == '#') {
    char* end = nullptr;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    unsigned long v = std::strtoul(name.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
    return end && *end == '\0' && v > 0 && v < 0x110000 ? static_cast<char32_t>(v) : 0;
  }
  auto it = names.find(Lower(name));
  return it == names.end() ? 0 : it->second;
}

// Decodes the UTF-8 first, so entity matching and the length limit work on code points rather than
// bytes.
std::u32string Unescape(const std::string& s) {
  std::u32string out;
  const std::u32string in = FromUtf8(s);
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == U'&') {
      size_t semi = in.find(U';', i);
      // The ';' must come within 11 code points of the '&', so a name is at most 10 long. This
      // keeps a stray '&' from swallowing text up to a distant ';'. An unrecognised or bare '&'
      // stays in the text literally.
      if (semi != std::u32string::npos && semi - i < 12) {
        if (char32_t c = Entity(ToUtf8(in.substr(i + 1, semi - i - 1)))) {
          out.push_back(c);
          i = semi;
          continue;
        }
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

// Attribute values are kept raw; they are not entity-decoded.
struct Tag {
  std::string name;  // lower case, "/p" for a closing tag
  std::map<std::string, std::string> attrs;  // names in lower case
};

// Reads a tag starting after '<'; `pos` ends after '>'.
Tag ReadTag(const std::string& s, size_t& pos) {
  Tag t;
  auto skipSpace = [&] {
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
  };
  size_t start = pos;
  while (pos < s.size() && s[pos] != '>' && !std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
  t.name = Lower(s.substr(start, pos - start));
  // Drops the '/' of a self-closing tag written without a space, so "<br/>" reads as "br".
  if (!t.name.empty() && t.name.back() == '/') t.name.pop_back();
  for (;;) {
    skipSpace();
    // An unterminated tag ends at the end of the input and leaves pos at s.size().
    if (pos >= s.size()) break;
    if (s[pos] == '>') {
      ++pos;
      break;
    }
    // Skips a lone '/' between attributes, as in "<br />".
    if (s[pos] == '/') {
      ++pos;
      continue;
    }
    start = pos;
    while (pos < s.size() && s[pos] != '=' && s[pos] != '>' && !std::isspace(static_cast<unsigned char>(s[pos])))
      ++pos;
    std::string name = Lower(s.substr(start, pos - start));
    skipSpace();
    std::string value;
    // An attribute without '=' is kept with an empty value.
    if (pos < s.size() && s[pos] == '=') {
      ++pos;
      skipSpace();
      // A quoted value runs to the matching quote and may hold spaces and '>'. An unclosed quote
      // runs to the end of the input.
      if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
        char q = s[pos++];
        start = pos;
        while (pos < s.size() && s[pos] != q) ++pos;
        value = s.substr(start, pos - start);
        if (pos < s.size()) ++pos;
      } else {
        start = pos;
        while (pos < s.size() && s[pos] != '>' && !std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
        value = s.substr(start, pos - start);
      }
    }
    // emplace does not overwrite, so when a name is repeated, its first value wins.
    if (!name.empty()) t.attrs.emplace(name, value);
  }
  return t;
}

// Trailing text is ignored, so "12px" gives 12. A leading sign is kept, so "+2" gives 2.
std::optional<double> ParseNumber(const std::string& v) {
  char* end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  // nullopt only when no number could be read at all.
  if (end == v.c_str()) return std::nullopt;
  return d;
}

// Requires a leading '#' and keeps the low 24 bits, so "#FF0000" gives 0xFF0000. Without the '#'
// the result is nullopt, which leaves the color as it was.
std::optional<uint32_t> ParseColor(const std::string& v) {
  if (v.empty() || v[0] != '#') return std::nullopt;
  char* end = nullptr;
  unsigned long c = std::strtoul(v.c_str() + 1, &end, 16);
  return static_cast<uint32_t>(c & 0xFFFFFF);
}

}  // namespace

// Rebuilds the text and formats from scratch. Each opening tag pushes the top of the stack with
// its own attributes applied. Each run of text is stored as Default with the current top applied,
// which keeps every stored format fully set.
void TextField::SetHtmlText(const std::string& html) {
  text_.clear();
  formats_.clear();
  // stack always holds one more entry than open. stack[0] is never removed, because pop resizes
  // stack to at least 1.
  std::vector<Format> stack{newFormat_};
  std::vector<std::string> open;  // tag names matching stack[1..]
  // A closed paragraph breaks the line only when another paragraph opens
  // (text after it joins its last line); the break keeps the closed
  // paragraph's format.
  bool pendingBreak = false;
  Format breakFormat;
  auto flushBreak = [&] {
    if (!pendingBreak) return;
    pendingBreak = false;
    text_.push_back(U'\r');
    formats_.push_back(breakFormat);
  };
  // Newlines are stored as CR. With condenseWhite, spaces, CRs and tabs become a single space and
  // are dropped after an existing space, so "a \r\n b" gives "a b".
  auto add = [&](const std::u32string& s) {
    if (s.empty()) return;
    Format f = Format::Default();
    f.Apply(stack.back());
    for (char32_t c : s) {
      if (c == U'\n') c = U'\r';
      if (condenseWhite && (c == U' ' || c == U'\r' || c == U'\t')) {
        if (!text_.empty() && text_.back() == U' ') continue;
        c = U' ';
      }
      text_.push_back(c);
      formats_.push_back(f);
    }
  };
  // The new top inherits everything from the current top; f only overrides the properties it sets.
  auto push = [&](const std::string& name, const Format& f) {
    Format next = stack.back();
    next.Apply(f);
    stack.push_back(next);
    open.push_back(name);
  };
  // Searches from the newest open tag. Closing it also closes every tag opened after it: with open
  // [font, b, i], "</b>" leaves open [font] and stack [base, font]. A closing tag with no match
  // does nothing.
  auto pop = [&](const std::string& name) {
    for (size_t i = open.size(); i > 0; --i) {
      if (open[i - 1] == name) {
        open.resize(i - 1);
        stack.resize(i);
        return;
      }
    }
  };
  size_t pos = 0;
  while (pos < html.size()) {
    if (html[pos] != '<') {
      size_t lt = html.find('<', pos);
      if (lt == std::string::npos) lt = html.size();
      // Text between tags is entity-decoded before it is added.
      add(Unescape(html.substr(pos, lt - pos)));
      pos = lt;
      continue;
    }
    ++pos;
    Tag t = ReadTag(html, pos);
    const auto attr = [&](const char* n) -> const std::string* {
      auto it = t.attrs.find(n);
      return it == t.attrs.end() ? nullptr : &it->second;
    };
    Format f;
    // Before a new paragraph, a deferred break is written. If the text so far does not already end
    // in a line break, one is added in the current format, so "a<p>b" gives "a\rb".
    if (t.name == "p" || t.name == "li") {
      flushBreak();
      if (!text_.empty() && text_.back() != U'\r') {
        breakFormat = Format::Default();
        breakFormat.Apply(stack.back());
        pendingBreak = true;
        flushBreak();
      }
      // Only the four known values are accepted, in any case. Any other value leaves align unset,
      // so it is inherited.
      if (const std::string* a = attr("align")) {
        std::string v = Lower(*a);
        if (v == "left" || v == "right" || v == "center" || v == "justify") f.align = v;
      }
      if (t.name == "li") f.bullet = true;
      push(t.name, f);
    } else if (t.name == "/p" || t.name == "/li") {
      flushBreak();
      breakFormat = Format::Default();
      breakFormat.Apply(stack.back());
      pendingBreak = true;
      pop(t.name.substr(1));
    } else if (t.name == "br" || t.name == "sbr") {
      add(U"\r");
    } else if (t.name == "b") {
      f.bold = true;
      push("b", f);
    } else if (t.name == "i") {
      f.italic = true;
      push("i", f);
    } else if (t.name == "u") {
      f.underline = true;
      push("u", f);
    } else if (t.name == "a") {
      // A missing href or target still sets an empty string, which replaces an enclosing link's
      // value.
      f.url = attr("href") ? *attr("href") : "";
      f.target = attr("target") ? *attr("target") : "";
      push("a", f);
    } else if (t.name == "font") {
      if (const std::string* a = attr("face")) f.font = *a;
      if (const std::string* a = attr("size")) {
        if (auto n = ParseNumber(*a)) {
          // A signed size is relative to the current top: "+2" on size 12 gives 14. Every stack
          // entry has size set, because the base comes from the new-text format.
          const bool relative = !a->empty() && ((*a)[0] == '+' || (*a)[0] == '-');
          f.size = relative ? *stack.back().size + *n : *n;
        }
      }
      if (const std::string* a = attr("color")) f.color = ParseColor(*a);
      if (const std::string* a = attr("letterspacing")) f.letterSpacing = ParseNumber(*a);
      if (const std::string* a = attr("kerning")) {
        // Any nonzero number turns kerning on.
        if (auto n = ParseNumber(*a)) f.kerning = *n != 0;
      }
      push("font", f);
    } else if (t.name == "textformat") {
      // Values that do not parse give nullopt and leave that property as inherited.
      if (const std::string* a = attr("leftmargin")) f.leftMargin = ParseNumber(*a);
      if (const std::string* a = attr("rightmargin")) f.rightMargin = ParseNumber(*a);
      if (const std::string* a = attr("indent")) f.indent = ParseNumber(*a);
      if (const std::string* a = attr("blockindent")) f.blockIndent = ParseNumber(*a);
      if (const std::string* a = attr("leading")) f.leading = ParseNumber(*a);
      push("textformat", f);
    } else if (!t.name.empty() && t.name[0] == '/') {
      pop(t.name.substr(1));
    }
  }
  // Formats of a paragraph follow its first character.
  for (size_t p = 0; p < text_.size();) {
    // Each paragraph runs from p to its CR, which is included. Its paragraph properties are copied
    // from its first character to every character in it, including that CR.
    size_t e = p;
    while (e < text_.size() && text_[e] != U'\r') ++e;
    const Format& first = formats_[p];
    for (size_t i = p; i <= e && i < text_.size(); ++i) {
      formats_[i].align = first.align;
      formats_[i].bullet = first.bullet;
      formats_[i].leftMargin = first.leftMargin;
      formats_[i].rightMargin = first.rightMargin;
      formats_[i].indent = first.indent;
      formats_[i].blockIndent = first.blockIndent;
      formats_[i].leading = first.leading;
    }
    p = e + 1;
  }
  // The cached layout no longer matches the text.
  laidOut_ = false;
}

// Writes one P or LI element per CR-separated paragraph, in the form TEXTFORMAT?, P/LI, FONT,
// runs. A final CR adds no empty paragraph, so "a" and "a\r" write the same.
std::string TextField::HtmlText() const {
  std::string out;
  const Format def = Format::Default();
  size_t p = 0;
  // do-while, so an empty field still writes one empty paragraph in the new-text format.
  do {
    size_t e = p;
    while (e < text_.size() && text_[e] != U'\r') ++e;
    Format pf = def;
    pf.Apply(p < formats_.size() ? formats_[p] : (formats_.empty() ? newFormat_ : formats_.back()));
    std::string tf;
    auto tfAttr = [&](const char* name, double v) {
      // Zero values are left out, so only nonzero ones appear, e.g. ' LEADING="2"'. The TEXTFORMAT
      // wrapper appears only when something was written.
      if (v != 0) tf += std::string(" ") + name + "=\"" + Number(v) + "\"";
    };
    tfAttr("LEFTMARGIN", *pf.leftMargin);
    tfAttr("RIGHTMARGIN", *pf.rightMargin);
    tfAttr("INDENT", *pf.indent);
    tfAttr("BLOCKINDENT", *pf.blockIndent);
    tfAttr("LEADING", *pf.leading);
    // Stops are joined with commas: [10, 20.5] gives TABSTOPS="10,20.5".
    if (!pf.tabStops->empty()) {
      std::string stops;
      for (double s : *pf.tabStops) stops += (stops.empty() ? "" : ",") + Number(s);
      tf += " TABSTOPS=\"" + stops + "\"";
    }
    if (!tf.empty()) out += "<TEXTFORMAT" + tf + ">";
    const bool li = *pf.bullet;
    // Bullet paragraphs are written as LI with no ALIGN. Other paragraphs are written as P with
    // the alignment upper-cased, e.g. ALIGN="CENTER".
    out += li ? "<LI>" : "<P ALIGN=\"" + Upper(*pf.align) + "\">";
    // With no outer format it writes all five attributes. Otherwise it writes only those that
    // differ from the paragraph's outer FONT.
    auto fontAttrs = [&](const Format& f, const Format* outer) {
      std::string a;
      if (!outer || f.font != outer->font) a += " FACE=\"" + Escape(FromUtf8(*f.font)) + "\"";
      if (!outer || f.size != outer->size) a += " SIZE=\"" + Number(*f.size) + "\"";
      if (!outer || f.color != outer->color) a += " COLOR=\"" + Hex(*f.color) + "\"";
      if (!outer || f.letterSpacing != outer->letterSpacing) a += " LETTERSPACING=\"" + Number(*f.letterSpacing) + "\"";
      if (!outer || f.kerning != outer->kerning) a += std::string(" KERNING=\"") + (*f.kerning ? "1" : "0") + "\"";
      return a;
    };
    out += "<FONT" + fontAttrs(pf, nullptr) + ">";
    for (size_t i = p; i < e;) {
      size_t j = i + 1;
      while (j < e && formats_[j] == formats_[i]) ++j;
      Format f = def;
      f.Apply(formats_[i]);
      std::string inner = fontAttrs(f, &pf);
      // Tags open in the order FONT, A, B, I, U. Each closing tag is prepended, so they close in
      // reverse: a bold link writes <A ...><B>x</B></A>.
      std::string open, close;
      if (!inner.empty()) {
        open += "<FONT" + inner + ">";
        close = "</FONT>" + close;
      }
      if (!f.url->empty()) {
        open += "<A HREF=\"" + Escape(FromUtf8(*f.url)) + "\" TARGET=\"" + Escape(FromUtf8(*f.target)) + "\">";
        close = "</A>" + close;
      }
      if (*f.bold) {
        open += "<B>";
        close = "</B>" + close;
      }
      if (*f.italic) {
        open += "<I>";
        close = "</I>" + close;
      }
      if (*f.underline) {
        open += "<U>";
        close = "</U>" + close;
      }
      out += open + Escape(text_.substr(i, j - i)) + close;
      i = j;
    }
    out += "</FONT>";
    out += li ? "</LI>" : "</P>";
    if (!tf.empty()) out += "</TEXTFORMAT>";
    // Steps over the CR that ended the paragraph.
    p = e + 1;
  } while (p < text_.size());
  return out;
}

}  // namespace vlm::text
