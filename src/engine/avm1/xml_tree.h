#pragma once
// The tree state of XML nodes, shared by the XML classes and the loaders.
#include <string>
#include <vector>

#include "avm1/runtime.h"

namespace vlm::avm1 {

// What makes an object an XML node: kept in its `internal` slot.
class XmlNode : public Object {
 public:
  explicit XmlNode(Heap& heap, Object* proto) : Object(heap, proto) {}
  enum Type { kElement = 1, kText = 3 };
  Object* owner = nullptr;   // the object scripts see
  int type = kElement;
  Value name;                // elements: the tag name (null for a document)
  Value value;               // text nodes: the text
  Object* parent = nullptr;  // the parent's object
  std::vector<Object*> children;
  Object* attributes = nullptr;
  Object* childArray = nullptr;  // the childNodes array, made when first read
  void Trace(std::vector<Object*>& out) override;
};

// The node of an object; null when it is none.
XmlNode* XmlNodeOf(const Value& v);
// The text of a node as toString gives it.
std::string XmlToString(Runtime& rt, Object* node);
// Text with & < > " ' written as the five XML entities.
std::string EscapeXml(const std::string& s);
// Replaces a document's children with the tree parsed from text, setting
// its status.
void XmlParse(Runtime& rt, Object* doc, const std::string& text);

}  // namespace vlm::avm1
