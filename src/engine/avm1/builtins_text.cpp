// TextField properties and methods, and TextFormat: the scripts' side of
// text fields, on top of the model in text/text_field.h.
#include "avm1/builtins_text.h"

#include <cctype>
#include <cmath>

#include "avm1/builtins_util.h"
#include "avm1/interpreter.h"
#include "display/clip_props.h"
#include "display/player.h"
#include "text/text_field.h"

namespace vlm::avm1 {

namespace {

using display::TextObject;

// The text field properties that the model itself answers; names outside this list behave as
// ordinary properties on the field.
enum class Prop {
  Text, HtmlText, Html, Border, BorderColor, Background, BackgroundColor, TextColor, TextWidth, TextHeight,
  Multiline, WordWrap, Type, Selectable, EmbedFonts, Password, MaxChars, Restrict, Length, Variable, AutoSize,
  Scroll, MaxScroll, BottomScroll, HScroll, MaxHScroll, CondenseWhite,
};

// Searched in order by Find; every name appears once, so the order does not change which entry
// matches.
const std::pair<const char*, Prop> kProps[] = {
    {"text", Prop::Text},
    {"htmlText", Prop::HtmlText},
    {"html", Prop::Html},
    {"border", Prop::Border},
    {"borderColor", Prop::BorderColor},
    {"background", Prop::Background},
    {"backgroundColor", Prop::BackgroundColor},
    {"textColor", Prop::TextColor},
    {"textWidth", Prop::TextWidth},
    {"textHeight", Prop::TextHeight},
    {"multiline", Prop::Multiline},
    {"wordWrap", Prop::WordWrap},
    {"type", Prop::Type},
    {"selectable", Prop::Selectable},
    {"embedFonts", Prop::EmbedFonts},
    {"password", Prop::Password},
    {"maxChars", Prop::MaxChars},
    {"restrict", Prop::Restrict},
    {"length", Prop::Length},
    {"variable", Prop::Variable},
    {"autoSize", Prop::AutoSize},
    {"scroll", Prop::Scroll},
    {"maxscroll", Prop::MaxScroll},
    {"bottomScroll", Prop::BottomScroll},
    {"hscroll", Prop::HScroll},
    {"maxhscroll", Prop::MaxHScroll},
    {"condenseWhite", Prop::CondenseWhite},
};

// Without case sensitivity, ASCII letters compare after tolower and both names must end at the
// same point: "TEXT" matches "text", but "tex" does not.
bool SameName(const std::string& a, const char* b, bool caseSensitive) {
  if (caseSensitive) return a == b;
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && !b[i];
}

// Whether case matters follows the heap's setting. nullopt tells both property functions to return
// false, so the caller treats the name as an ordinary property.
std::optional<Prop> Find(Runtime& rt, const std::string& name) {
  for (const auto& [n, p] : kProps)
    if (SameName(name, n, rt.heap().caseSensitive())) return p;
  return std::nullopt;
}

Value Null() { return Value(static_cast<Object*>(nullptr)); }

// Only the low 24 bits of the saturated integer are kept: -1 becomes 0xFFFFFF and 0x1FF0000
// becomes 0xFF0000.
uint32_t ToColor(Runtime& rt, const Value& v) {
  return static_cast<uint32_t>(ToInt32Saturating(rt.ToNumber(v))) & 0xFFFFFF;
}

// The field's text for scripts: line breaks read as CR.
std::string PlainText(TextObject* t) { return text::ToUtf8(t->Field().Text()); }

// The model may normalise the text, for example its line breaks, so t->text is read back from the
// model rather than from `s`. Only after that is the bound variable stored, so it receives the
// same form.
void SetPlain(Runtime& rt, TextObject* t, const std::string& s) {
  text::TextField& f = t->Field();
  f.SetText(text::FromUtf8(s));
  t->text = text::ToUtf8(f.Text());
  display::StoreBoundVariable(rt, t);
}

// Null for any this that is not a text field object, which every TextField method treats as "do
// nothing".
TextObject* ThisField(CallArgs& c) {
  Object* o = c.thisv.AsObject();
  return o && o->kind() == Object::Kind::Text ? static_cast<TextObject*>(o) : nullptr;
}

// --- TextFormat objects and the model's formats.

const char* const kFormatProps[] = {"font",   "size",       "color",       "bold",   "italic",  "underline",
                                    "url",    "target",     "align",       "leftMargin", "rightMargin", "indent",
                                    "leading", "blockIndent", "bullet",    "kerning", "letterSpacing", "tabStops"};

// The TextFormat properties by kind, for reading and writing them alike.
const std::pair<const char*, std::optional<std::string> text::Format::*> kStringProps[] = {
    {"font", &text::Format::font}, {"url", &text::Format::url}, {"target", &text::Format::target}};
// color, align and tabStops need their own conversions, so they are handled outside these tables.
const std::pair<const char*, std::optional<double> text::Format::*> kNumberProps[] = {
    {"size", &text::Format::size},         {"leftMargin", &text::Format::leftMargin},
    {"rightMargin", &text::Format::rightMargin}, {"indent", &text::Format::indent},
    {"leading", &text::Format::leading},   {"blockIndent", &text::Format::blockIndent},
    {"letterSpacing", &text::Format::letterSpacing}};
const std::pair<const char*, std::optional<bool> text::Format::*> kFlagProps[] = {
    {"bold", &text::Format::bold},       {"italic", &text::Format::italic}, {"underline", &text::Format::underline},
    {"bullet", &text::Format::bullet},   {"kerning", &text::Format::kerning}};

// A property that is null or undefined leaves its field empty, and an empty field means "leave as
// is" in SetFormat. Values are read through rt.Get, so inherited properties count too. For
// example, size 12.7 becomes 12, and a size of NaN becomes 0.
text::Format FormatFromObject(Runtime& rt, Object* o) {
  text::Format f;
  if (!o) return f;
  for (const auto& [name, member] : kStringProps)
    if (Value v = rt.Get(o, name); !v.IsNullish()) f.*member = rt.ToString(v);
  for (const auto& [name, member] : kNumberProps)
    if (Value v = rt.Get(o, name); !v.IsNullish()) f.*member = rt.ToNumber(v);
  for (const auto& [name, member] : kFlagProps)
    if (Value v = rt.Get(o, name); !v.IsNullish()) f.*member = rt.ToBoolean(v);
  if (Value v = rt.Get(o, "color"); !v.IsNullish()) f.color = ToColor(rt, v);
  // align is accepted in any case but only as one of the four words; any other text leaves it
  // unset.
  if (Value v = rt.Get(o, "align"); !v.IsNullish()) {
    std::string a = rt.ToString(v);
    for (auto& ch : a) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (a == "left" || a == "right" || a == "center" || a == "justify") f.align = a;
  }
  // tabStops is read only when it is an object, and its elements are converted with ToNumber but
  // not truncated.
  if (Object* a = rt.Get(o, "tabStops").AsObject()) {
    std::vector<double> stops;
    for (const Value& v : ArrayElements(rt, a)) stops.push_back(rt.ToNumber(v));
    f.tabStops = stops;
  }
  // Sizes and margins are whole pixels.
  for (auto* p : {&f.size, &f.leftMargin, &f.rightMargin, &f.indent, &f.leading, &f.blockIndent})
    if (*p) *p = std::isfinite(**p) ? std::trunc(**p) : 0;
  return f;
}

// Fields the format leaves empty stay null on the object, which is how a format spanning mixed
// values reports them.
void FillObject(Runtime& rt, Object* o, const text::Format& f) {
  // Every property, null first, so that they are made in the original's order.
  for (const char* n : kFormatProps) rt.Set(o, n, Null());
  for (const auto& [name, member] : kStringProps)
    if (f.*member) rt.Set(o, name, Value(*(f.*member)));
  for (const auto& [name, member] : kNumberProps)
    if (f.*member) rt.Set(o, name, Value(*(f.*member)));
  for (const auto& [name, member] : kFlagProps)
    if (f.*member) rt.Set(o, name, Value(*(f.*member)));
  if (f.color) rt.Set(o, "color", Value(static_cast<double>(*f.color)));
  if (f.align) rt.Set(o, "align", Value(*f.align));
  if (f.tabStops) {
    std::vector<Value> items;
    for (double s : *f.tabStops) items.push_back(Value(s));
    rt.Set(o, "tabStops", Value(rt.NewArray(items)));
  }
}

// TextFormat is looked up on the global object on each call, so a script that replaces the global
// TextFormat changes the prototype of the format objects made afterwards.
Object* TextFormatProto(Runtime& rt) {
  Object* ctor = rt.Get(rt.global, "TextFormat").AsObject();
  return ctor ? rt.Get(ctor, "prototype").AsObject() : nullptr;
}

Value NewFormatObject(Runtime& rt, const text::Format& f) {
  Object* o = rt.NewObject(TextFormatProto(rt));
  FillObject(rt, o, f);
  return Value(o);
}

// Positional arguments are first copied onto a scratch object under their names, so they go
// through the same conversion as setTextFormat: new TextFormat("Arial", 12.9) gets size 12.
Value TextFormatCtor(Runtime& rt, CallArgs& c) {
  Object* o = c.thisv.AsObject();
  if (!o) return Value();
  // new TextFormat(font, size, color, bold, italic, underline, url, target,
  // align, leftMargin, rightMargin, indent, leading); the rest start null.
  static const char* const order[] = {"font", "size", "color", "bold", "italic", "underline", "url",
                                      "target", "align", "leftMargin", "rightMargin", "indent", "leading"};
  Object* args = rt.NewObject();
  for (size_t i = 0; i < std::size(order) && i < c.size(); ++i) rt.Set(args, order[i], c[i]);
  FillObject(rt, o, FormatFromObject(rt, args));
  return Value();
}

// The span a getTextFormat/setTextFormat call names: none, one index, or a
// range; false when it names nothing.
bool Span(Runtime& rt, CallArgs& c, size_t argsBefore, size_t length, size_t& begin, size_t& end) {
  // `n` counts the arguments after the first `argsBefore`, and both callers pass 0. With one index
  // it must lie in [0, length), and a non-finite one reads as 0. With two, a non-finite end reads
  // as the length, both are clamped, and an empty or reversed range names nothing: for length 5,
  // (2, 99) is [2, 5) and (3, 1) is false.
  const size_t n = c.size() - std::min(c.size(), argsBefore);
  if (n == 0) {
    begin = 0;
    end = length;
    return true;
  }
  double b = rt.ToNumber(c[0]);
  if (!std::isfinite(b)) b = 0;
  if (n == 1) {
    if (b < 0 || b >= length) return false;
    begin = static_cast<size_t>(b);
    end = begin + 1;
    return true;
  }
  double e = rt.ToNumber(c[1]);
  if (!std::isfinite(e)) e = static_cast<double>(length);
  b = std::clamp(b, 0.0, static_cast<double>(length));
  e = std::clamp(e, 0.0, static_cast<double>(length));
  if (e <= b) return false;
  begin = static_cast<size_t>(b);
  end = static_cast<size_t>(e);
  return true;
}

Value GetTextFormatFn(Runtime& rt, CallArgs& c) {
  TextObject* t = ThisField(c);
  if (!t) return Value();
  text::TextField& f = t->Field();
  size_t b = 0, e = 0;
  // A field with no text reports the format that new text would get.
  if (f.Text().empty()) return NewFormatObject(rt, f.NewFormat());
  // A span that names nothing gives a format object with every property null.
  if (!Span(rt, c, 0, f.Text().size(), b, e)) return NewFormatObject(rt, text::Format());
  return NewFormatObject(rt, f.GetFormat(b, e));
}

// The format is always the last argument and the arguments before it form the span, so the span
// check runs on a copy without it; setTextFormat(fmt) alone covers the whole text.
Value SetTextFormatFn(Runtime& rt, CallArgs& c) {
  TextObject* t = ThisField(c);
  if (!t || c.size() == 0) return Value();
  Object* fo = c[c.size() - 1].AsObject();
  if (!fo) return Value();
  text::TextField& f = t->Field();
  CallArgs span = c;
  span.args.pop_back();
  size_t b = 0, e = 0;
  if (!Span(rt, span, 0, f.Text().size(), b, e)) return Value();
  f.SetFormat(b, e, FormatFromObject(rt, fo));
  return Value();
}

Value GetNewTextFormatFn(Runtime& rt, CallArgs& c) {
  TextObject* t = ThisField(c);
  return t ? NewFormatObject(rt, t->Field().NewFormat()) : Value();
}

Value SetNewTextFormatFn(Runtime& rt, CallArgs& c) {
  TextObject* t = ThisField(c);
  if (t && c[0].AsObject()) t->Field().SetNewFormat(FormatFromObject(rt, c[0].AsObject()));
  return Value();
}

// Needs begin, end and text. The call is ignored when an index is not finite, begin is negative,
// end is before begin, or begin is past the end; an end past the length is cut to it. The new text
// takes the format of the character at begin, or the new-text format at the end: "hello" with (1,
// 3, "XY") becomes "hXYlo".
Value ReplaceTextFn(Runtime& rt, CallArgs& c) {
  TextObject* t = ThisField(c);
  if (!t || c.size() < 3) return Value();
  text::TextField& f = t->Field();
  const double len = static_cast<double>(f.Text().size());
  double b = rt.ToNumber(c[0]), e = rt.ToNumber(c[1]);
  if (!std::isfinite(b) || !std::isfinite(e) || b < 0 || e < b || b > len) return Value();
  const size_t begin = static_cast<size_t>(b), end = static_cast<size_t>(std::min(e, len));
  text::Format fmt = begin < f.Text().size() ? f.GetFormat(begin, begin) : f.NewFormat();
  f.Replace(begin, end, text::FromUtf8(rt.ToString(c[2])), fmt);
  t->text = text::ToUtf8(f.Text());
  return Value();
}

// `this` is a TextFormat, and the text is laid out in a scratch field with that format. A width
// argument turns on wrapping at that many pixels; without it the bounds are so large that the text
// never wraps. Without a player every measure stays 0.
Value GetTextExtentFn(Runtime& rt, CallArgs& c) {
  Object* self = c.thisv.AsObject();
  if (!self) return Value();
  display::Player* player = rt.player();
  text::TextField f;
  text::Format fmt = FormatFromObject(rt, self);
  const Value width = c[1];
  const bool wrap = !width.IsUndefined();
  f.wordWrap = f.multiline = wrap;
  // Field bounds are in twips, 20 per pixel.
  f.xmax = wrap ? rt.ToNumber(width) * 20 : 1e7;
  f.ymax = 1e7;
  f.SetNewFormat(fmt);
  f.SetText(text::FromUtf8(rt.ToString(c[0])));
  double w = 0, h = 0, ascent = 0, descent = 0;
  if (player) {
    const text::Layout& l = f.GetLayout(player->Fonts());
    w = l.textWidth;
    h = l.textHeight;
    if (!l.lines.empty()) {
      ascent = l.lines[0].ascent;
      descent = l.lines[0].descent;
    }
  }
  Object* o = rt.NewObject();
  rt.Set(o, "ascent", Value(std::round(ascent)));
  rt.Set(o, "descent", Value(std::round(descent)));
  rt.Set(o, "width", Value(std::round(w)));
  rt.Set(o, "height", Value(std::round(h)));
  // Without a wrap width, the field size is the text size plus 4 pixels; with one, the given width
  // is kept.
  rt.Set(o, "textFieldWidth", Value(std::round(wrap ? rt.ToNumber(width) : w + 4)));
  rt.Set(o, "textFieldHeight", Value(std::round(h + 4)));
  return Value(o);
}

// --- Selection: the focused text field, its caret and selection.

Value SelectionGetFocus(Runtime& rt, CallArgs&) {
  // The focus is reported as the field's dot path, or null when no field has focus or the focused
  // field has been removed.
  display::Player* p = rt.player();
  if (!p || !p->focusText || p->focusText->removed) return Null();
  return Value(p->focusText->DotPath());
}

// A string argument is resolved as a path from the root. Null or undefined clears the focus and
// returns true; anything that does not lead to a text field returns false and keeps the focus.
Value SelectionSetFocus(Runtime& rt, CallArgs& c) {
  display::Player* p = rt.player();
  if (!p) return Value(false);
  Object* target = c[0].AsObject();
  if (!target && c[0].type() == Value::Type::String) {
    // A path names the field from the root.
    Value v = GetVariableFrom(rt, p->root(), rt.ToString(c[0]));
    target = v.AsObject();
  }
  if (c[0].IsNullish()) {
    p->FocusText(nullptr);
    return Value(true);
  }
  if (!target || target->kind() != Object::Kind::Text) return Value(false);
  p->FocusText(static_cast<TextObject*>(target));
  return Value(true);
}

// `which` picks begin (0), end (1) or caret (2); with no focused field the result is -1.
Value SelectionIndex(Runtime& rt, CallArgs& c, int which) {
  display::Player* p = rt.player();
  if (!p || !p->focusText) return Value(-1);
  const size_t v = which == 0 ? p->selectionBegin : which == 1 ? p->selectionEnd : p->caret;
  return Value(static_cast<double>(v));
}

Value SelectionBegin(Runtime& rt, CallArgs& c) { return SelectionIndex(rt, c, 0); }
Value SelectionEnd(Runtime& rt, CallArgs& c) { return SelectionIndex(rt, c, 1); }
Value SelectionCaret(Runtime& rt, CallArgs& c) { return SelectionIndex(rt, c, 2); }

// Both indexes are clamped to the focused text, a non-finite index reads as 0, and a reversed pair
// is swapped with the caret placed at the end: for length 5, (4, 1) gives begin 1, end 4, caret 4.
Value SelectionSet(Runtime& rt, CallArgs& c) {
  display::Player* p = rt.player();
  if (!p || !p->focusText) return Value();
  const double len = static_cast<double>(p->focusText->Field().Text().size());
  auto clamp = [&](const Value& v) {
    double d = rt.ToNumber(v);
    return static_cast<size_t>(std::isfinite(d) ? std::clamp(d, 0.0, len) : 0.0);
  };
  size_t b = clamp(c[0]), e = clamp(c[1]);
  if (e < b) std::swap(b, e);
  p->selectionBegin = b;
  p->selectionEnd = e;
  p->caret = e;
  return Value();
}

// --- The properties as TextField.prototype shows them: enumerable accessors
// that read and write a text field's own properties (for other objects they
// read undefined). Those the model has no use for keep what scripts store.

const char* const kPrototypeProps[] = {
    "styleSheet", "mouseWheelEnabled", "condenseWhite", "restrict", "textHeight", "textWidth", "bottomScroll",
    "length", "selectable", "multiline", "password", "wordWrap", "background", "border", "html", "embedFonts",
    "maxChars", "maxhscroll", "hscroll", "variable", "htmlText", "type", "text", "autoSize", "tabIndex",
    "textColor", "backgroundColor", "borderColor", "maxscroll", "scroll", "filters", "sharpness", "thickness",
    "antiAliasType", "gridFitType"};

// Values of names the model does not handle are kept on the field under this prefixed,
// non-enumerable name.
std::string StoredName(const char* name) { return std::string("__text_") + name; }

// The callee's magic is its index in kPrototypeProps, set in InstallTextBuiltins. Names the model
// answers come from the field; other names come from the stored value, or undefined when none is
// stored.
Value PrototypeGet(Runtime& rt, CallArgs& c) {
  TextObject* t = ThisField(c);
  if (!t || !c.callee) return Value();
  const char* name = kPrototypeProps[c.callee->magic];
  Value out;
  if (GetTextFieldProperty(rt, t, name, out)) return out;
  const Property* stored = t->FindOwn(StoredName(name));
  return stored ? stored->value : Value();
}

// When SetTextFieldProperty does not know the name, the value is kept as it is under the stored
// name.
Value PrototypeSet(Runtime& rt, CallArgs& c) {
  TextObject* t = ThisField(c);
  if (!t || !c.callee) return Value();
  const char* name = kPrototypeProps[c.callee->magic];
  if (!SetTextFieldProperty(rt, t, name, c[0])) t->DefineOwn(StoredName(name), c[0], kDontEnum);
  return Value();
}

// --- TextSnapshot: the characters of a clip's static text.

constexpr const char* kSnapshotClip = "__snapshotClip";

// The characters of the static text directly in `clip`, in depth order, and
// for each whether it starts a new line.
struct Snapshot {
  // One entry of newLine for each character, at the same index.
  std::u32string chars;
  std::vector<bool> newLine;
};

// Built afresh on every call from the clip's current children, in the order of the children map. A
// missing font or a glyph index outside the font's code table yields a space.
Snapshot TakeSnapshot(Runtime& rt, Object* self) {
  Snapshot out;
  Object* o = self ? rt.Get(self, kSnapshotClip).AsObject() : nullptr;
  auto* clip = o && o->IsDisplayObject() ? static_cast<display::DisplayObject*>(o)->AsClip() : nullptr;
  if (!clip) return out;
  // Each static text after the first starts a new line.
  for (const auto& [depth, child] : clip->children) {
    auto* text = dynamic_cast<display::StaticTextObject*>(child);
    if (!text || !text->def) continue;
    bool first = true;
    for (const swf::TextRecord& r : text->def->records) {
      const swf::FontDef* font = clip->player.FontFor(r.fontId);
      for (const auto& glyph : r.glyphs) {
        const int g = glyph.index;
        // Only the first glyph of a static text is marked, and never the very first character of
        // the snapshot.
        out.newLine.push_back(first && !out.chars.empty());
        out.chars.push_back(font && g >= 0 && static_cast<size_t>(g) < font->codes.size() ? font->codes[g] : U' ');
        first = false;
      }
    }
  }
  return out;
}

// The argument is stored unchecked; TakeSnapshot later ignores it unless it is a clip.
Value TextSnapshotCtor(Runtime& rt, CallArgs& c) {
  if (Object* self = c.thisv.AsObject()) self->DefineOwn(kSnapshotClip, c[0], kDontEnum);
  return Value();
}

Value SnapshotCount(Runtime& rt, CallArgs& c) {
  return Value(static_cast<double>(TakeSnapshot(rt, c.thisv.AsObject()).chars.size()));
}

// getText(start, end[, includeLineEndings]): start within the text, end at
// least one past it.
Value SnapshotGetText(Runtime& rt, CallArgs& c) {
  // Undefined unless there are two or three arguments, and undefined for a clip without static
  // text.
  if (c.size() < 2 || c.size() > 3) return Value();
  const Snapshot snap = TakeSnapshot(rt, c.thisv.AsObject());
  const double count = static_cast<double>(snap.chars.size());
  if (count == 0) return Value();
  auto integer = [&](const Value& v) {
    const double d = rt.ToNumber(v);
    return std::isfinite(d) ? std::trunc(d) : 0.0;
  };
  // Start is clamped into the text, and end to at least one past start: with 10 characters, (8, 3)
  // gives b 8 and e 9, so one character.
  const double b = std::clamp(integer(c[0]), 0.0, count - 1);
  const double e = std::clamp(integer(c[1]), b + 1, count);
  const bool lineEndings = c.size() == 3 && rt.ToBoolean(c[2]);
  std::u32string out;
  for (size_t i = static_cast<size_t>(b); i < static_cast<size_t>(e); ++i) {
    // A line break goes before a character that starts a new static text, never before the first
    // character returned.
    if (lineEndings && i > b && snap.newLine[i]) out.push_back(U'\n');
    out.push_back(snap.chars[i]);
  }
  return Value(text::ToUtf8(out));
}

// findText(start, text, caseSensitive): the first match at or after start.
Value SnapshotFindText(Runtime& rt, CallArgs& c) {
  // Undefined unless exactly three arguments are given.
  if (c.size() != 3) return Value();
  const Snapshot snap = TakeSnapshot(rt, c.thisv.AsObject());
  const double start = rt.ToNumber(c[0]);
  std::u32string needle = text::FromUtf8(rt.ToString(c[1]));
  std::u32string hay = snap.chars;
  // !(start >= 0) also rejects NaN. An empty needle or a start at or past the end gives -1.
  if (!(start >= 0) || needle.empty() || start >= hay.size()) return Value(-1);
  // When case is ignored, only ASCII letters are lowered, in both the needle and the text.
  if (!rt.ToBoolean(c[2])) {
    auto lower = [](std::u32string& s) {
      for (auto& ch : s)
        if (ch < 0x80) ch = static_cast<char32_t>(std::tolower(static_cast<int>(ch)));
    };
    lower(needle);
    lower(hay);
  }
  const size_t at = hay.find(needle, static_cast<size_t>(start));
  return at == std::u32string::npos ? Value(-1) : Value(static_cast<double>(at));
}

}  // namespace

// False for names outside kProps, leaving the lookup to ordinary properties; true with `out` set
// otherwise.
bool GetTextFieldProperty(Runtime& rt, TextObject* t, const std::string& name, Value& out) {
  auto p = Find(rt, name);
  if (!p) return false;
  text::TextField& f = t->Field();
  text::FontSource& fonts = t->player.Fonts();
  switch (*p) {
    case Prop::Text: {
      // A field bound to a variable first takes the variable's current text when it differs, so
      // text reads what the variable holds now.
      if (!t->variable.empty()) {
        std::string bound = display::TextFieldText(rt, t);
        if (bound != t->text) SetPlain(rt, t, bound);
      }
      out = Value(PlainText(t));
      break;
    }
    // With html off, htmlText reads the plain text.
    case Prop::HtmlText: out = f.html ? Value(f.HtmlText()) : Value(PlainText(t)); break;
    case Prop::Html: out = Value(f.html); break;
    case Prop::Border: out = Value(f.border); break;
    case Prop::BorderColor: out = Value(static_cast<double>(f.borderColor)); break;
    case Prop::Background: out = Value(f.background); break;
    case Prop::BackgroundColor: out = Value(static_cast<double>(f.backgroundColor)); break;
    case Prop::TextColor: {
      // The color of the first character, or of the new-text format when the field is empty; no
      // color reads as 0.
      const auto& fmt = f.Text().empty() ? f.NewFormat() : f.GetFormat(0, 0);
      out = Value(static_cast<double>(fmt.color.value_or(0)));
      break;
    }
    case Prop::TextWidth: out = Value(std::round(f.GetLayout(fonts).textWidth)); break;
    case Prop::TextHeight: out = Value(std::round(f.GetLayout(fonts).textHeight)); break;
    case Prop::Multiline: out = Value(f.multiline); break;
    case Prop::WordWrap: out = Value(f.wordWrap); break;
    case Prop::Type: out = Value(f.input ? "input" : "dynamic"); break;
    case Prop::Selectable: out = Value(f.selectable); break;
    case Prop::EmbedFonts: out = Value(f.embedFonts); break;
    case Prop::Password: out = Value(f.password); break;
    // A maxChars of 0 means no limit and reads as null.
    case Prop::MaxChars: out = f.maxChars > 0 ? Value(f.maxChars) : Null(); break;
    case Prop::Restrict: out = f.restrict ? Value(*f.restrict) : Null(); break;
    case Prop::Length: out = Value(static_cast<double>(f.Text().size())); break;
    case Prop::Variable:
      out = t->variable.empty() ? Null() : Value(t->variable);
      break;
    case Prop::AutoSize: out = Value(f.autoSize); break;
    case Prop::Scroll: out = Value(f.scroll); break;
    case Prop::MaxScroll: out = Value(f.MaxScroll(fonts)); break;
    case Prop::BottomScroll: out = Value(f.BottomScroll(fonts)); break;
    case Prop::HScroll: out = Value(f.hscroll); break;
    case Prop::MaxHScroll: out = Value(f.MaxHScroll(fonts)); break;
    case Prop::CondenseWhite: out = Value(f.condenseWhite); break;
  }
  return true;
}

// True for every known name, including the read-only ones, which ignore the value. The layout is
// invalidated after any change, so later measures are recomputed.
bool SetTextFieldProperty(Runtime& rt, TextObject* t, const std::string& name, const Value& v) {
  auto p = Find(rt, name);
  if (!p) return false;
  text::TextField& f = t->Field();
  switch (*p) {
    case Prop::Text: SetPlain(rt, t, rt.ToString(v)); break;
    case Prop::HtmlText:
      if (f.html) {
        f.SetHtmlText(rt.ToString(v));
        t->text = text::ToUtf8(f.Text());
      } else {
        SetPlain(rt, t, rt.ToString(v));
      }
      break;
    // Changing html only sets the flag; the current text is not converted.
    case Prop::Html: f.html = rt.ToBoolean(v); break;
    case Prop::Border: f.border = rt.ToBoolean(v); break;
    case Prop::BorderColor: f.borderColor = ToColor(rt, v); break;
    case Prop::Background: f.background = rt.ToBoolean(v); break;
    case Prop::BackgroundColor: f.backgroundColor = ToColor(rt, v); break;
    // Only the color is filled in, and it is applied both to all current text and to the new-text
    // format.
    case Prop::TextColor: {
      text::Format fmt;
      fmt.color = ToColor(rt, v);
      f.SetFormat(0, f.Text().size(), fmt);
      f.SetNewFormat(fmt);
      break;
    }
    case Prop::Multiline: f.multiline = rt.ToBoolean(v); break;
    case Prop::WordWrap: f.wordWrap = rt.ToBoolean(v); break;
    // Only "input" or "dynamic" are accepted, in any case; other text leaves the type unchanged.
    case Prop::Type: {
      std::string s = rt.ToString(v);
      for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (s == "input") f.input = true;
      else if (s == "dynamic") f.input = false;
      break;
    }
    case Prop::Selectable: f.selectable = rt.ToBoolean(v); break;
    case Prop::EmbedFonts: f.embedFonts = rt.ToBoolean(v); break;
    case Prop::Password: f.password = rt.ToBoolean(v); break;
    case Prop::MaxChars: {
      double n = rt.ToNumber(v);
      // Null, undefined, non-finite or non-positive values become 0, which means no limit; larger
      // values are capped at the largest int.
      f.maxChars = v.IsNullish() || !std::isfinite(n) || n <= 0 ? 0 : static_cast<int>(std::min(n, 2147483647.0));
      break;
    }
    // Null or undefined clears the restriction; anything else is stored as text.
    case Prop::Restrict:
      if (v.IsNullish()) f.restrict.reset();
      else f.restrict = rt.ToString(v);
      break;
    case Prop::Variable:
      // A new variable shows its value; one that does not exist yet takes
      // the field's text from its definition, as at placement.
      t->variable = v.IsNullish() ? "" : rt.ToString(v);
      if (!t->variable.empty() && t->parent) {
        if (!GetVariableFrom(rt, t->parent, t->variable).IsUndefined()) SetPlain(rt, t, display::TextFieldText(rt, t));
        else if (t->def && !t->def->initialText.empty()) SetPlain(rt, t, t->def->initialText);
      }
      break;
    case Prop::AutoSize: {
      // true reads as "left" and false as "none". Text must match one of the four words exactly,
      // including case, or the value is ignored.
      std::string s = v.IsBool() ? (rt.ToBoolean(v) ? "left" : "none") : rt.ToString(v);
      if (s == "left" || s == "right" || s == "center" || s == "none") f.autoSize = s;
      break;
    }
    case Prop::Scroll: {
      double n = rt.ToNumber(v);
      // A finite value is clamped to [1, maxscroll], so 10 with a maxscroll of 3 gives 3; a
      // non-finite value is ignored.
      if (std::isfinite(n)) f.scroll = std::clamp(ToInt32Saturating(n), 1, f.MaxScroll(t->player.Fonts()));
      break;
    }
    case Prop::HScroll: {
      double n = rt.ToNumber(v);
      // A finite value is clamped to [0, maxhscroll]; a non-finite value is ignored.
      if (std::isfinite(n)) f.hscroll = std::clamp(ToInt32Saturating(n), 0, f.MaxHScroll(t->player.Fonts()));
      break;
    }
    case Prop::CondenseWhite: f.condenseWhite = rt.ToBoolean(v); break;
    case Prop::TextWidth:
    case Prop::TextHeight:
    case Prop::Length:
    case Prop::MaxScroll:
    case Prop::BottomScroll:
    case Prop::MaxHScroll:
      break;  // read-only
  }
  f.Invalidate();
  return true;
}

// The TextField prototype and the global Selection object are only extended when they already
// exist; TextSnapshot and TextFormat are always made.
void InstallTextBuiltins(Runtime& rt) {
  Object* tproto = rt.textFieldProto;
  if (tproto) {
    // Made last to first: enumeration lists the newest properties first.
    for (int i = static_cast<int>(std::size(kPrototypeProps)) - 1; i >= 0; --i) {
      // `i` becomes the callee's magic, which is how PrototypeGet and PrototypeSet find the name.
      tproto->DefineAccessor(kPrototypeProps[i], rt.NewNative(PrototypeGet, kPrototypeProps[i], i),
                             rt.NewNative(PrototypeSet, kPrototypeProps[i], i), 0);
    }
    rt.Methods(tproto, {
        {"getTextFormat", GetTextFormatFn},
        {"setTextFormat", SetTextFormatFn},
        {"getNewTextFormat", GetNewTextFormatFn},
        {"setNewTextFormat", SetNewTextFormatFn},
        {"replaceText", ReplaceTextFn},
    });
  }
  if (Object* selection = rt.Get(rt.global, "Selection").AsObject()) {
    rt.Methods(selection, {
        {"getFocus", SelectionGetFocus},
        {"setFocus", SelectionSetFocus},
        {"getBeginIndex", SelectionBegin},
        {"getEndIndex", SelectionEnd},
        {"getCaretIndex", SelectionCaret},
        {"setSelection", SelectionSet},
    });
  }
  Object* sproto = rt.NewObject();
  rt.NewClass("TextSnapshot", TextSnapshotCtor, sproto);
  rt.Methods(sproto, {
      {"getCount", SnapshotCount},
      {"setSelected"},
      {"getSelected"},
      {"getText", SnapshotGetText},
      {"getSelectedText"},
      {"hitTestTextNearPos"},
      {"findText", SnapshotFindText},
      {"setSelectColor"},
      {"getTextRunInfo"},
  }, "TextSnapshot");
  // Unlike other built-in methods, these are enumerable.
  for (const char* name : {"getCount", "setSelected", "getSelected", "getText", "getSelectedText", "hitTestTextNearPos",
                           "findText", "setSelectColor", "getTextRunInfo"})
    if (Property* p = sproto->FindOwn(name)) p->flags &= ~kDontEnum;
  if (rt.movieClipProto) {
    // Installed on the MovieClip prototype only when that prototype exists; a this that is not a
    // display object gives undefined.
    rt.Method(rt.movieClipProto, "getTextSnapshot", [](Runtime& rt, CallArgs& c) -> Value {
      Object* clip = c.thisv.AsObject();
      if (!clip || !clip->IsDisplayObject()) return Value();
      // As `new TextSnapshot(this)`, whatever TextSnapshot is now.
      return rt.Construct(rt.Get(rt.global, "TextSnapshot"), {Value(clip)});
    });
  }
  // TextFormat gets a single method, getTextExtent, which measures text with the format held by
  // `this`.
  Object* fproto = rt.NewObject();
  rt.NewClass("TextFormat", TextFormatCtor, fproto);
  rt.Method(fproto, "getTextExtent", GetTextExtentFn);
}

}  // namespace vlm::avm1
