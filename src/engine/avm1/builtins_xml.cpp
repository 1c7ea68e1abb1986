// XML and XMLNode: a document tree that scripts build, walk and print, and
// the parser that reads text into it with the original player's rules
// (entities, whitespace, declarations, status codes).
//
// Each node a script sees is an ordinary object (so subclasses and expandos
// work); its tree state is an XmlNode kept in the object's `internal` slot.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "avm1/builtins_util.h"
#include "avm1/loading.h"
#include "avm1/xml_tree.h"

namespace vlm::avm1 {

// Returns null when the value is not an object or its internal slot holds no XmlNode. Every method
// below uses this both to reach a node's tree state and to test whether an argument is a node at
// all.
XmlNode* XmlNodeOf(const Value& v) {
  Object* o = v.AsObject();
  return o ? dynamic_cast<XmlNode*>(o->internal) : nullptr;
}

// Reports each object the tree state points at (its script object, parent, attributes, cached
// childNodes array and children) so that they stay alive as long as the node does.
void XmlNode::Trace(std::vector<Object*>& out) {
  Object::Trace(out);
  if (owner) out.push_back(owner);
  if (parent) out.push_back(parent);
  if (attributes) out.push_back(attributes);
  if (childArray) out.push_back(childArray);
  for (Object* c : children) out.push_back(c);
}

namespace {

// These are the codes ParseInto stores in the document's status property; Run returns the first
// one it meets and stops parsing there.
enum XmlStatus {
  kOk = 0,
  kCdataOpen = -2,
  kDeclOpen = -3,
  kDoctypeOpen = -4,
  kCommentOpen = -5,
  kMalformedElement = -6,
  kAttributeOpen = -8,
  kStartWithoutEnd = -9,
  kEndWithoutStart = -10,
};

// XMLNode.prototype is looked up on _global at each call, so nodes made by the parser or
// createElement get whatever object the script has stored there at that moment.
Object* NodeProto(Runtime& rt) {
  return rt.GetValue(rt.Get(rt.global, "XMLNode"), "prototype").AsObject();
}

// Makes `o` a node of the given type; the name of an element, the text of
// a text node.
XmlNode* Attach(Runtime& rt, Object* o, int type, const Value& content) {
  // The tree state is linked to the script object in both directions: owner lets code holding an
  // XmlNode return or insert the script object. Each node also gets its own empty attributes
  // object.
  auto* n = rt.heap().Make<XmlNode>(nullptr);
  n->owner = o;
  n->type = type;
  if (type == XmlNode::kElement)
    n->name = content;
  else
    n->value = content;
  n->attributes = rt.NewObject();
  o->internal = n;
  return n;
}

Object* NewNode(Runtime& rt, int type, const Value& content) {
  Object* o = rt.NewObject(NodeProto(rt));
  Attach(rt, o, type, content);
  return o;
}

// The childNodes array is a snapshot that follows every change of the tree.
void RefreshChildArray(Runtime& rt, XmlNode* n) {
  // No array exists until a script first reads childNodes (NodeGet makes it), so tree edits skip
  // the copy until then.
  if (!n->childArray) return;
  std::vector<Value> items(n->children.begin(), n->children.end());
  SetArrayElements(rt, n->childArray, items);
}

// Does nothing for non-nodes and for nodes without a parent; otherwise it clears the parent link
// and removes the node from the parent's list, refreshing that parent's childNodes.
void Detach(Runtime& rt, Object* child) {
  XmlNode* c = XmlNodeOf(Value(child));
  if (!c || !c->parent) return;
  XmlNode* p = XmlNodeOf(Value(c->parent));
  c->parent = nullptr;
  if (!p) return;
  std::erase(p->children, child);
  RefreshChildArray(rt, p);
}

// True when `node` is `of` or one of its ancestors.
bool IsAncestorOrSelf(Object* node, Object* of) {
  // Walks up parent links from `of`, stopping at the first object that is not a node.
  for (Object* o = of; o; ) {
    if (o == node) return true;
    XmlNode* n = XmlNodeOf(Value(o));
    o = n ? n->parent : nullptr;
  }
  return false;
}

// Inserting a node under itself or one of its descendants would make a cycle in the parent links,
// so such calls do nothing. The index is clamped to the child count, so SIZE_MAX appends; for
// example, index 5 with 2 children inserts at 2.
void InsertChild(Runtime& rt, Object* parent, Object* child, size_t index) {
  XmlNode* p = XmlNodeOf(Value(parent));
  XmlNode* c = XmlNodeOf(Value(child));
  // A node already among the parent's children stays where it is.
  if (!p || !c || c->parent == parent || IsAncestorOrSelf(child, parent)) return;
  // A node that belongs to another parent leaves that parent's list first. A node that is already
  // a child of this parent returned above, so p->children is unchanged here and the index still
  // means what the caller meant.
  Detach(rt, child);
  index = std::min(index, p->children.size());
  p->children.insert(p->children.begin() + static_cast<std::ptrdiff_t>(index), child);
  c->parent = parent;
  RefreshChildArray(rt, p);
}

// Each removed child's parent link is cleared, so those nodes no longer report this node as their
// parent. ParseInto calls this so that a new parse replaces the old content.
void RemoveAllChildren(Runtime& rt, XmlNode* n) {
  for (Object* c : n->children)
    if (XmlNode* cn = XmlNodeOf(Value(c))) cn->parent = nullptr;
  n->children.clear();
  RefreshChildArray(rt, n);
}


void AppendUtf8(std::string& out, uint32_t cp) {
  std::u16string u;
  AppendUtf16(u, cp);
  out += ToUtf8(u);
}

// Decodes the five named entities and numeric references; anything else
// that starts with '&' stays as written.
std::string Unescape(const std::string& s) {
  // For example, "&#x41;" takes the hex digits "41", giving cp = 4*16+1 = 65, which appends "A".
  // "&foo;" and "&#0;" stay as written.
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    // An '&' with no later ';' is copied literally.
    size_t semi = s.find(';', i + 1);
    if (semi != std::string::npos) {
      std::string ent = s.substr(i + 1, semi - i - 1);
      static const struct {
        const char* name;
        char ch;
      } named[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
      bool done = false;
      for (auto& e : named)
        if (ent == e.name) {
          out += e.ch;
          done = true;
          break;
        }
      if (!done && ent.size() >= 2 && ent[0] == '#') {
        const bool hex = ent[1] == 'x' || ent[1] == 'X';
        const std::string digits = ent.substr(hex ? 2 : 1);
        // At most 8 digits keeps cp within uint32_t: 8 hex digits reach at most 0xFFFFFFFF and 8
        // decimal digits at most 99999999.
        bool ok = !digits.empty() && digits.size() <= 8;
        uint32_t cp = 0;
        for (char d : digits) {
          int v = d >= '0' && d <= '9' ? d - '0'
                  : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                  : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                : -1;
          if (v < 0) {
            ok = false;
            break;
          }
          cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        }
        // Zero, and values past the last Unicode code point, leave the reference as written.
        if (ok && cp > 0 && cp <= 0x10FFFF) {
          AppendUtf8(out, cp);
          done = true;
        }
      }
      if (done) {
        i = semi + 1;
        continue;
      }
    }
    // When no entity matched, only the '&' is copied and scanning resumes right after it, so the
    // text that follows is read normally.
    out += s[i++];
  }
  return out;
}

// Only these four ASCII characters count as white space, both for ignoreWhite and for tag syntax.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllWhite(const std::string& s) {
  for (char c : s)
    if (!IsSpace(c)) return false;
  return true;
}

// Reads the text in a single pass, advancing pos_. Run keeps a stack of open elements with the
// document at the bottom. s_ is a reference, so the text must outlive the parser. ignoreWhite and
// idMap are read once, when the parser is made.
class Parser {
 public:
  Parser(Runtime& rt, Object* doc, const std::string& text) : rt_(rt), doc_(doc), s_(text) {
    ignoreWhite_ = rt.ToBoolean(rt.Get(doc, "ignoreWhite"));
    idMap_ = rt.Get(doc, "idMap").AsObject();
  }

  // On an error Run returns at once, and the nodes made before that point stay in the tree.
  int Run() {
    std::vector<Object*> open = {doc_};
    while (pos_ < s_.size()) {
      // Text between tags is unescaped and added to the innermost open element. Runs that are all
      // white space can be dropped by ignoreWhite.
      if (s_[pos_] != '<') {
        size_t end = s_.find('<', pos_);
        if (end == std::string::npos) end = s_.size();
        AddText(open.back(), Unescape(s_.substr(pos_, end - pos_)), true);
        pos_ = end;
        continue;
      }
      int status = kOk;
      if (Starts("<!--"))
        status = Skip("-->", kCommentOpen, nullptr);
      else if (Starts("<![CDATA[")) {
        std::string text;
        status = Skip("]]>", kCdataOpen, &text);
        // The span includes "<![CDATA[" (9 chars) and "]]>" (3). For "<![CDATA[a<b]]>" (15 chars),
        // substr(9, 3) gives "a<b". CDATA text is not unescaped and is kept even when it is all
        // white space.
        if (status == kOk) AddText(open.back(), text.substr(9, text.size() - 12), false);
      } else if (Starts("<?")) {
        std::string decl;
        // The declaration is stored verbatim, markers included; a later declaration overwrites an
        // earlier one.
        status = Skip("?>", kDeclOpen, &decl);
        if (status == kOk) rt_.Set(doc_, "xmlDecl", Value(decl));
      } else if (Starts("<!")) {
        std::string decl;
        status = Skip(">", kDoctypeOpen, &decl);
        if (status == kOk) rt_.Set(doc_, "docTypeDecl", Value(decl));
      } else if (Starts("</")) {
        // A closing tag must name the innermost open element; trailing spaces in the name are
        // trimmed. With only the document open the result is kEndWithoutStart. A mismatch gives
        // kStartWithoutEnd: for example "<a></b>" yields -9.
        size_t end = s_.find('>', pos_);
        if (end == std::string::npos) return kMalformedElement;
        std::string name = s_.substr(pos_ + 2, end - pos_ - 2);
        while (!name.empty() && IsSpace(name.back())) name.pop_back();
        XmlNode* top = XmlNodeOf(Value(open.back()));
        if (open.size() == 1 || !top->name.IsString() || rt_.ToString(top->name) != name)
          return open.size() == 1 ? kEndWithoutStart : kStartWithoutEnd;
        open.pop_back();
        pos_ = end + 1;
      } else {
        status = StartTag(open);
      }
      if (status != kOk) return status;
    }
    // Elements still open at the end of the text give kStartWithoutEnd.
    return open.size() > 1 ? kStartWithoutEnd : kOk;
  }

 private:
  bool Starts(const char* p) const { return s_.compare(pos_, std::strlen(p), p) == 0; }

  // Moves past the next `end`, handing what it spans (from the current
  // position) to `text`.
  int Skip(const char* end, int failure, std::string* text) {
    // The search starts at the opening marker, so the end marker may overlap it: "<!-->" counts as
    // a whole comment.
    size_t at = s_.find(end, pos_);
    if (at == std::string::npos) return failure;
    at += std::strlen(end);
    if (text) *text = s_.substr(pos_, at - pos_);
    pos_ = at;
    return kOk;
  }

  void AddText(Object* parent, const std::string& text, bool dropWhite) {
    // Empty text never becomes a node. dropWhite is true only for text between tags, so CDATA is
    // never dropped.
    if (text.empty() || (ignoreWhite_ && dropWhite && AllWhite(text))) return;
    Object* node = NewNode(rt_, XmlNode::kText, Value(text));
    InsertChild(rt_, parent, node, SIZE_MAX);
  }

  // The element is inserted before its attributes are read, so if the attributes are malformed the
  // element stays in the tree with none. The name runs up to a space, '>' or '/'; "<>", or text
  // that ends inside the name, gives kMalformedElement.
  int StartTag(std::vector<Object*>& open) {
    size_t p = pos_ + 1;
    size_t nameStart = p;
    while (p < s_.size() && !IsSpace(s_[p]) && s_[p] != '>' && s_[p] != '/') ++p;
    if (p == nameStart || p >= s_.size()) return kMalformedElement;
    Object* node = NewNode(rt_, XmlNode::kElement, Value(s_.substr(nameStart, p - nameStart)));
    XmlNode* n = XmlNodeOf(Value(node));
    InsertChild(rt_, open.back(), node, SIZE_MAX);
    std::vector<std::pair<std::string, std::string>> attrs;
    for (;;) {
      while (p < s_.size() && IsSpace(s_[p])) ++p;
      if (p >= s_.size()) return kMalformedElement;
      // "/>" closes an empty element, which is never pushed. '>' pushes it, so the text and tags
      // that follow go inside it.
      if (s_[p] == '>' || s_[p] == '/') {
        if (s_[p] == '/' && (p + 1 >= s_.size() || s_[p + 1] != '>')) return kMalformedElement;
        // Attributes are stored last first, so that for..in (newest first)
        // and toString list them in document order.
        for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
          // The list is walked from the last attribute to the first, and existing names are kept,
          // so with duplicates the last one in the text wins: a="1" a="2" gives a "2".
          if (!n->attributes->FindOwn(it->first)) n->attributes->DefineOwn(it->first, Value(it->second));
          // idMap exists only from version 8 (see XmlCtor). Each id value maps to its element, and
          // a later element with the same id replaces an earlier one.
          if (it->first == "id" && idMap_) rt_.Set(idMap_, it->second, Value(node));
        }
        if (s_[p] == '>') open.push_back(node);
        pos_ = p + (s_[p] == '>' ? 1 : 2);
        return kOk;
      }
      size_t attrStart = p;
      while (p < s_.size() && !IsSpace(s_[p]) && s_[p] != '=' && s_[p] != '>' && s_[p] != '/') ++p;
      std::string attr = s_.substr(attrStart, p - attrStart);
      while (p < s_.size() && IsSpace(s_[p])) ++p;
      if (attr.empty() || p >= s_.size() || s_[p] != '=') return kMalformedElement;
      ++p;
      while (p < s_.size() && IsSpace(s_[p])) ++p;
      if (p >= s_.size() || (s_[p] != '"' && s_[p] != '\'')) return kMalformedElement;
      // The value ends at the next quote of the same kind, so the other kind may appear inside it.
      // Entities in the value are decoded afterwards.
      size_t close = s_.find(s_[p], p + 1);
      if (close == std::string::npos) return kAttributeOpen;
      std::string value = Unescape(s_.substr(p + 1, close - p - 1));
      p = close + 1;
      attrs.emplace_back(std::move(attr), std::move(value));
    }
  }

  Runtime& rt_;
  Object* doc_;
  const std::string& s_;
  size_t pos_ = 0;
  bool ignoreWhite_ = false;
  Object* idMap_ = nullptr;
};

// Objects that are not nodes are ignored. The status is set even on failure, and the partial tree
// is kept. xmlDecl and docTypeDecl from an earlier parse remain unless the new text replaces them.
void ParseInto(Runtime& rt, Object* doc, const std::string& text) {
  XmlNode* n = XmlNodeOf(Value(doc));
  if (!n) return;
  RemoveAllChildren(rt, n);
  Parser parser(rt, doc, text);
  rt.Set(doc, "status", Value(static_cast<double>(parser.Run())));
}

std::string NodeText(Runtime& rt, Object* o, int depth = 0);

std::string ChildrenText(Runtime& rt, XmlNode* n, int depth) {
  std::string out;
  for (Object* c : n->children) out += NodeText(rt, c, depth + 1);
  return out;
}

// Past depth 256 a node prints as nothing, which bounds the recursion. Non-element nodes print
// their value escaped, and null or undefined prints as nothing. An element with a null or
// undefined name prints only its children, like a document.
std::string NodeText(Runtime& rt, Object* o, int depth) {
  XmlNode* n = XmlNodeOf(Value(o));
  if (!n || depth > 256) return "";
  if (n->type != XmlNode::kElement) return EscapeXml(n->value.IsUndefined() || n->value.IsNull() ? "" : rt.ToString(n->value));
  if (n->name.IsNull() || n->name.IsUndefined()) {
    std::string out;
    // A document prints its declarations before its children.
    if (depth == 0)
      for (const char* decl : {"xmlDecl", "docTypeDecl"}) {
        Value v = rt.Get(o, decl);
        if (!v.IsUndefined() && !v.IsNull()) out += rt.ToString(v);
      }
    return out + ChildrenText(rt, n, depth);
  }
  std::string out = "<" + rt.ToString(n->name);
  // Attribute values are escaped, but names are printed as stored.
  std::vector<std::string> attrs = rt.EnumerableNames(n->attributes);
  for (auto it = attrs.rbegin(); it != attrs.rend(); ++it)
    out += " " + *it + "=\"" + EscapeXml(rt.ToString(rt.Get(n->attributes, *it))) + "\"";
  // A childless element prints in self-closing form, for example "<br />".
  if (n->children.empty()) return out + " />";
  return out + ">" + ChildrenText(rt, n, depth) + "</" + rt.ToString(n->name) + ">";
}

XmlNode* ThisNode(CallArgs& c) { return XmlNodeOf(c.thisv); }

Value OrNull(Object* o) { return o ? Value(o) : Value::Null(); }

// --- Properties of nodes (accessors on XMLNode.prototype).

enum NodeProp {
  kNodeType,
  kNodeName,
  kNodeValue,
  kAttributes,
  kChildNodes,
  kFirstChild,
  kLastChild,
  kNextSibling,
  kPreviousSibling,
  kParentNode,
  kLocalName,
  kPrefix,
  kNamespaceUri,
};

// Finds this node's place in its parent's list by its script object and moves `step` places from
// it. With children [a, b, c], b with step 1 gives c. The result is null at either end and when
// there is no parent.
Value ParentSibling(XmlNode* n, int step) {
  XmlNode* p = XmlNodeOf(Value(n->parent));
  if (!p) return Value::Null();
  auto it = std::find(p->children.begin(), p->children.end(), n->owner);
  if (it == p->children.end()) return Value::Null();
  const auto i = (it - p->children.begin()) + step;
  if (i < 0 || i >= static_cast<std::ptrdiff_t>(p->children.size())) return Value::Null();
  return Value(p->children[static_cast<size_t>(i)]);
}

// The name split at its first colon: the prefix ("" when none) and the
// local name.
std::pair<std::string, std::string> SplitName(Runtime& rt, XmlNode* n) {
  std::string name = rt.ToString(n->name);
  size_t colon = name.find(':');
  if (colon == std::string::npos) return {"", name};
  return {name.substr(0, colon), name.substr(colon + 1)};
}

// The prefix an attribute declares when its name starts with "xmlns":
// "xmlns:p" declares p; "xmlns", "xmlns:" and any other name starting with
// "xmlns" declare the default namespace ("").
std::optional<std::string> DeclaredPrefix(const std::string& attr) {
  // rfind(…, 0) tests whether the name starts with "xmlns". "xmlns:" has length 6, so it falls
  // through to the default namespace.
  if (attr.rfind("xmlns", 0) != 0) return std::nullopt;
  if (attr.size() > 6 && attr[5] == ':') return attr.substr(6);
  return std::string();
}

// The first declaration in document order (attributes are stored last
// first) on n or its nearest ancestor for which match() holds.
template <typename Match>
Value FindDeclaration(Runtime& rt, XmlNode* n, Match match) {
  // The node's own attributes are searched first, then each ancestor's, so the nearest declaration
  // wins. match returns null to keep looking.
  for (XmlNode* at = n; at; at = XmlNodeOf(Value(at->parent))) {
    std::vector<Property*> attrs;
    at->attributes->ForEachOwn([&](Property& p) { attrs.push_back(&p); });
    for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
      auto prefix = DeclaredPrefix((*it)->name);
      if (!prefix) continue;
      Value found = match(*prefix, rt.ToString((*it)->value));
      if (!found.IsNull()) return found;
    }
  }
  return Value::Null();
}

// Null when no declaration matches; namespaceURI turns that into "".
Value NamespaceFor(Runtime& rt, XmlNode* n, const std::string& prefix) {
  return FindDeclaration(rt, n, [&](const std::string& p, const std::string& uri) {
    return p == prefix ? Value(uri) : Value::Null();
  });
}

Value PrefixFor(Runtime& rt, XmlNode* n, const std::string& uri) {
  return FindDeclaration(rt, n, [&](const std::string& p, const std::string& u) {
    return u == uri ? Value(p) : Value::Null();
  });
}

// Every property accessor shares this function; the callee's magic number picks the property.
// Objects that are not nodes read as undefined.
Value NodeGet(Runtime& rt, CallArgs& c) {
  XmlNode* n = ThisNode(c);
  if (!n) return Value();
  const bool named = n->type == XmlNode::kElement && n->name.IsString();
  switch (c.callee ? c.callee->magic : 0) {
    case kNodeType: return Value(static_cast<double>(n->type));
    case kNodeName: return n->type == XmlNode::kElement ? n->name : Value::Null();
    case kNodeValue: return n->type == XmlNode::kElement ? Value::Null() : n->value;
    case kAttributes: return Value(n->attributes);
    case kChildNodes:
      // childNodes is made on first read and kept in step afterwards by RefreshChildArray, so a
      // script holding the array sees later edits.
      if (!n->childArray) {
        n->childArray = rt.NewArray();
        RefreshChildArray(rt, n);
      }
      return Value(n->childArray);
    case kFirstChild: return n->children.empty() ? Value::Null() : Value(n->children.front());
    case kLastChild: return n->children.empty() ? Value::Null() : Value(n->children.back());
    case kNextSibling: return ParentSibling(n, 1);
    case kPreviousSibling: return ParentSibling(n, -1);
    case kParentNode: return OrNull(n->parent);
    case kLocalName: return named ? Value(SplitName(rt, n).second) : Value::Null();
    case kPrefix: return named ? Value(SplitName(rt, n).first) : Value::Null();
    case kNamespaceUri: {
      if (!named) return Value::Null();
      Value uri = NamespaceFor(rt, n, SplitName(rt, n).first);
      return uri.IsNull() ? Value("") : uri;
    }
  }
  return Value();
}

// Read-only properties get setters with magic -1, which matches no case, so writes to them are
// ignored.
Value NodeSet(Runtime& rt, CallArgs& c) {
  XmlNode* n = ThisNode(c);
  if (!n) return Value();
  const Value& v = c[0];
  switch (c.callee ? c.callee->magic : 0) {
    case kNodeName:
      // Only elements can be renamed. Undefined is ignored, null stores null (the node then prints
      // like a document), and anything else is stored as a string.
      if (n->type == XmlNode::kElement && !v.IsUndefined()) n->name = v.IsNull() ? Value::Null() : Value(rt.ToString(v));
      break;
    case kNodeValue:
      if (n->type != XmlNode::kElement) n->value = v.IsNull() || v.IsUndefined() ? v : Value(rt.ToString(v));
      break;
    case kAttributes:
      // Only an object can replace the attribute table; other values are ignored.
      if (Object* o = v.AsObject()) n->attributes = o;
      break;
  }
  return Value();
}

// --- XMLNode methods.

Value XmlNodeCtor(Runtime& rt, CallArgs& c) {
  // Only a call with `new` makes a node; a plain function call does nothing.
  Object* o = c.thisv.AsObject();
  if (!o || !c.construct) return Value();
  const int type = ToInt32Saturating(rt.ToNumber(c[0]));  // NaN and out of range: the smallest int, no node type
  // A missing or undefined second argument gives null content; any other value is stored as a
  // string.
  Value content = c.size() > 1 && !c[1].IsUndefined() ? Value(rt.ToString(c[1])) : Value::Null();
  Attach(rt, o, type, content);
  return Value();
}

Value AppendChild(Runtime& rt, CallArgs& c) {
  XmlNode* n = ThisNode(c);
  // The argument must be a node. Because this goes through InsertChild, a node already under this
  // one keeps its place, and ancestors are refused.
  if (n && XmlNodeOf(c[0])) InsertChild(rt, n->owner, c[0].AsObject(), SIZE_MAX);
  return Value();
}

Value InsertBefore(Runtime& rt, CallArgs& c) {
  XmlNode* n = ThisNode(c);
  if (!n || !XmlNodeOf(c[0])) return Value();
  // The reference node must be a current child, otherwise nothing happens. With children [a, b],
  // insertBefore(x, b) inserts at index 1, giving [a, x, b].
  auto it = std::find(n->children.begin(), n->children.end(), c[1].AsObject());
  if (it == n->children.end()) return Value();
  InsertChild(rt, n->owner, c[0].AsObject(), static_cast<size_t>(it - n->children.begin()));
  return Value();
}

Value RemoveNode(Runtime& rt, CallArgs& c) {
  if (XmlNode* n = ThisNode(c)) Detach(rt, n->owner);
  return Value();
}

// The copy is always made with XMLNode.prototype, whatever the source's prototype, and has no
// parent. Attributes are copied with their flags. Children are copied only when deep is true, and
// subtrees deeper than 256 levels are left out.
Object* Clone(Runtime& rt, XmlNode* n, bool deep, int depth) {
  Object* o = NewNode(rt, n->type, n->type == XmlNode::kElement ? n->name : n->value);
  XmlNode* copy = XmlNodeOf(Value(o));
  n->attributes->ForEachOwn([&](Property& p) { copy->attributes->DefineOwn(p.name, p.value, p.flags); });
  if (deep && depth < 256)
    for (Object* child : n->children)
      if (XmlNode* cn = XmlNodeOf(Value(child))) InsertChild(rt, o, Clone(rt, cn, true, depth + 1), SIZE_MAX);
  return o;
}

Value CloneNode(Runtime& rt, CallArgs& c) {
  XmlNode* n = ThisNode(c);
  return n ? Value(Clone(rt, n, rt.ToBoolean(c[0]), 0)) : Value();
}

Value HasChildNodes(Runtime& rt, CallArgs& c) {
  XmlNode* n = ThisNode(c);
  return n ? Value(!n->children.empty()) : Value();
}

Value NodeToString(Runtime& rt, CallArgs& c) {
  XmlNode* n = ThisNode(c);
  return n ? Value(NodeText(rt, n->owner)) : Value();
}

Value GetNamespaceForPrefix(Runtime& rt, CallArgs& c) {
  XmlNode* n = ThisNode(c);
  if (!n) return Value();
  // An undefined prefix looks up the default namespace "".
  return NamespaceFor(rt, n, c[0].IsUndefined() ? "" : rt.ToString(c[0]));
}

Value GetPrefixForNamespace(Runtime& rt, CallArgs& c) {
  XmlNode* n = ThisNode(c);
  if (!n) return Value();
  return PrefixFor(rt, n, rt.ToString(c[0]));
}

// --- XML methods.

Value XmlCtor(Runtime& rt, CallArgs& c) {
  // A document is an element node with a null name, so it prints only its declarations and
  // children. When the argument is null or undefined, no parse runs and no status is set.
  Object* o = c.thisv.AsObject();
  if (!o || !c.construct) return Value();
  Attach(rt, o, XmlNode::kElement, Value::Null());
  if (rt.rules().version >= 8) o->DefineOwn("idMap", Value(rt.NewObject()), kDontEnum);
  if (!c[0].IsUndefined() && !c[0].IsNull()) ParseInto(rt, o, rt.ToString(c[0]));
  return Value();
}

Value CreateElement(Runtime& rt, CallArgs& c) {
  // The new node belongs to no parent until a script inserts it.
  return Value(NewNode(rt, XmlNode::kElement, Value(rt.ToString(c[0]))));
}

Value CreateTextNode(Runtime& rt, CallArgs& c) { return Value(NewNode(rt, XmlNode::kText, Value(rt.ToString(c[0])))); }

Value ParseXml(Runtime& rt, CallArgs& c) {
  if (Object* o = c.thisv.AsObject()) ParseInto(rt, o, rt.ToString(c[0]));
  return Value();
}

}  // namespace

std::string XmlToString(Runtime& rt, Object* node) { return NodeText(rt, node); }

void XmlParse(Runtime& rt, Object* doc, const std::string& text) { ParseInto(rt, doc, text); }

void InstallXmlBuiltins(Runtime& rt) {
  // Each property is an accessor pair on XMLNode.prototype, and XML.prototype inherits from it, so
  // documents get every node method and property.
  Object* nodeProto = rt.NewObject();
  rt.NewClass("XMLNode", XmlNodeCtor, nodeProto);
  rt.Methods(nodeProto, {
      {"appendChild", AppendChild},
      {"cloneNode", CloneNode},
      {"hasChildNodes", HasChildNodes},
      {"insertBefore", InsertBefore},
      {"removeNode", RemoveNode},
      {"toString", NodeToString},
      {"getNamespaceForPrefix", GetNamespaceForPrefix},
      {"getPrefixForNamespace", GetPrefixForNamespace},
  });
  const struct {
    const char* name;
    int prop;
    bool writable;
  } props[] = {
      {"nodeType", kNodeType, false},     {"nodeName", kNodeName, true},
      {"nodeValue", kNodeValue, true},    {"attributes", kAttributes, true},
      {"childNodes", kChildNodes, false}, {"firstChild", kFirstChild, false},
      {"lastChild", kLastChild, false},   {"nextSibling", kNextSibling, false},
      {"previousSibling", kPreviousSibling, false}, {"parentNode", kParentNode, false},
      {"localName", kLocalName, false},   {"prefix", kPrefix, false},
      {"namespaceURI", kNamespaceUri, false},
  };
  for (auto& p : props) {
    // The getter and setter carry the same magic number, except that read-only properties get -1
    // on the setter.
    FunctionObject* setter = rt.NewNative(NodeSet, p.name, p.writable ? p.prop : -1);
    nodeProto->DefineAccessor(p.name, rt.NewNative(NodeGet, p.name, p.prop), setter, kDontEnum | kDontDelete);
  }

  Object* xmlProto = rt.NewObject(nodeProto);
  rt.NewClass("XML", XmlCtor, xmlProto);
  rt.Methods(xmlProto, {
      {"createElement", CreateElement},
      {"createTextNode", CreateTextNode},
      {"parseXML", ParseXml},
      {"addRequestHeader"},
      {"send"},
  }, "XML");
  // The default sits on the prototype, and Parser reads it with Get, so a value set on an instance
  // takes precedence.
  xmlProto->DefineOwn("ignoreWhite", Value(false), kDontEnum);
  InstallXmlLoading(rt, xmlProto);
}

// Works byte by byte, so multi-byte UTF-8 sequences pass through unchanged. All five characters
// that Unescape decodes are escaped.
std::string EscapeXml(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += ch;
    }
  }
  return out;
}

}  // namespace vlm::avm1
