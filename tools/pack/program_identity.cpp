/*
 * Edits the icon and version resources of a PE resource tree. ParseIconFile splits a .ico file
 * into IconImage records. SetProgramIcon then drops the tree's icon groups and the icons they
 * list, stores each image as a new icon and writes one group that lists them. BuildVersionResource
 * lays out a VS_VERSIONINFO block from a VersionInfo, checking the version text with
 * ParseVersionNumber, and SetVersionInfo stores that block as the tree's only version entry.
 * ReadVersionStrings walks such a block back into name/value pairs. All multi-byte fields are read
 * and written little-endian.
 */
#include "program_identity.h"

#include <array>
#include <set>

namespace vlm::pack {

namespace {

// Resource type numbers used as first-level keys of the tree: single icons, icon groups and
// version information.
constexpr std::uint16_t kRtIcon = 3, kRtGroupIcon = 14, kRtVersion = 16;

// Reads little-endian with no bounds check, so the caller keeps at+1 (at+3 for Get32) inside the
// buffer; the bytes 0x34 0x12 read as 0x1234.
std::uint16_t Get16(const std::vector<std::uint8_t>& b, size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t Get32(const std::vector<std::uint8_t>& b, size_t at) {
  return static_cast<std::uint32_t>(Get16(b, at)) | static_cast<std::uint32_t>(Get16(b, at + 2)) << 16;
}
void Add16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Add32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Add16(b, v & 0xFFFF);
  Add16(b, v >> 16);
}
// Overwrites two bytes in place; Node uses it to patch its length once the node's full size is
// known.
void Set16(std::vector<std::uint8_t>& b, size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Converts UTF-8 to UTF-16 one sequence at a time, taking the sequence length from the lead byte
// and folding in six bits per continuation byte: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // A lead byte that fits none of the patterns, such as a stray continuation byte, counts as a
    // one-byte unit whose code point is the byte's own value.
    const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = i + len <= utf8.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto d = static_cast<unsigned char>(utf8[i + k]);
      ok = (d & 0xC0) == 0x80;
      cp = cp << 6 | (d & 0x3F);
    }
    // A truncated sequence or a bad continuation byte becomes U+FFFD, and only the lead byte is
    // skipped, so the bytes after it are decoded afresh.
    if (!ok) cp = 0xFFFD;
    i += ok ? len : 1;
    // Code points above the BMP become a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D then
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Pads relative to the start of the buffer; each node is built in its own buffer and placed at a
// 4-aligned offset in its parent, so this padding is also aligned in the finished block.
void Align4(std::vector<std::uint8_t>& b) {
  while (b.size() % 4) b.push_back(0);
}

// One node of a version resource: length, value length, type, key, padding,
// value, padding, children. Returns the node's bytes.
std::vector<std::uint8_t> Node(const std::u16string& key, const std::vector<std::uint8_t>& value,
                               std::uint16_t valueLength, bool text,
                               const std::vector<std::vector<std::uint8_t>>& children) {
  std::vector<std::uint8_t> b;
  // The total length is unknown until the value and children are appended, so zero is written here
  // and patched at the end.
  Add16(b, 0);  // length, filled in below
  Add16(b, valueLength);
  Add16(b, text ? 1 : 0);
  // The key is written as UTF-16 with a zero terminator, then padded so the value starts on a
  // 4-byte boundary.
  for (char16_t c : key) Add16(b, c);
  Add16(b, 0);
  Align4(b);
  b.insert(b.end(), value.begin(), value.end());
  for (const auto& child : children) {
    Align4(b);
    b.insert(b.end(), child.begin(), child.end());
  }
  Set16(b, 0, static_cast<std::uint32_t>(b.size()));
  return b;
}

// A text value's length counts UTF-16 units including the terminator, not bytes: "Acme" is stored
// as 5.
std::vector<std::uint8_t> StringNode(const std::u16string& key, const std::string& utf8) {
  std::vector<std::uint8_t> v;
  const std::u16string text = Utf16(utf8);
  for (char16_t c : text) Add16(v, c);
  Add16(v, 0);
  return Node(key, v, static_cast<std::uint16_t>(text.size() + 1), true, {});
}

}  // namespace

std::vector<IconImage> ParseIconFile(const std::vector<std::uint8_t>& file) {
  // The six-byte header is a reserved zero, a type of 1 (icon) and the image count; 16-byte
  // directory entries follow it.
  if (file.size() < 6 || Get16(file, 0) != 0 || Get16(file, 2) != 1)
    throw IdentityError("not an icon file (no ICO header)");
  const std::uint16_t count = Get16(file, 4);
  if (count == 0) throw IdentityError("the icon file holds no image");
  // The whole directory must fit before any entry is read: three images need at least 6 + 48 = 54
  // bytes.
  if (file.size() < 6 + 16ull * count) throw IdentityError("the icon file's directory runs past its end");
  std::vector<IconImage> images;
  for (std::uint16_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16ull * i;
    IconImage img;
    img.width = file[e];
    img.height = file[e + 1];
    img.colors = file[e + 2];
    img.planes = Get16(file, e + 4);
    img.bitCount = Get16(file, e + 6);
    // Held in 64 bits so that offset + size cannot wrap when both are near 2^32.
    const std::uint64_t size = Get32(file, e + 8), offset = Get32(file, e + 12);
    // An image shorter than 40 bytes, or one reaching past the end of the file, is refused.
    if (size < 40 || offset + size > file.size())
      throw IdentityError("icon image " + std::to_string(i + 1) + " lies outside the file");
    img.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                     file.begin() + static_cast<std::ptrdiff_t>(offset + size));
    images.push_back(std::move(img));
  }
  return images;
}

void SetProgramIcon(pe::ResourceTree& tree, const std::vector<IconImage>& images) {
  // The group's name and language stay the runtime's, so the program's own
  // icon (MAINICON) is the one replaced.
  pe::ResId groupName = pe::ResId::Ascii("MAINICON");
  std::uint16_t language = 0;
  std::set<std::uint16_t> oldIcons;
  // The first group the tree yields gives the name and language of the new group; with no group
  // present, MAINICON and language 0 are used.
  const auto groups = tree.find(pe::ResId::Number(kRtGroupIcon));
  if (groups != tree.end() && !groups->second.empty()) {
    groupName = groups->second.begin()->first;
    if (!groups->second.begin()->second.empty()) language = groups->second.begin()->second.begin()->first;
    // Each group's data is a six-byte header with the count at offset 4, then 14-byte entries
    // holding the icon ID at entry offset 12; the loop stops at the count or at the last complete
    // entry.
    for (const auto& [name, langs] : groups->second)
      for (const auto& [lang, data] : langs)
        for (size_t k = 0; 6 + 14 * (k + 1) <= data.bytes.size() && k < Get16(data.bytes, 4); ++k)
          oldIcons.insert(Get16(data.bytes, 6 + 14 * k + 12));
    tree.erase(groups);
  }
  auto& icons = tree[pe::ResId::Number(kRtIcon)];
  // Only icons that some removed group listed are erased; any other icons stay, and their IDs are
  // skipped below.
  for (std::uint16_t id : oldIcons) icons.erase(pe::ResId::Number(id));
  std::uint16_t next = 1;
  std::vector<std::uint8_t> group;
  // The group header matches the .ico header; each 14-byte entry repeats the directory fields but
  // ends with the icon's resource ID instead of a file offset.
  Add16(group, 0);
  Add16(group, 1);
  Add16(group, static_cast<std::uint32_t>(images.size()));
  for (const IconImage& img : images) {
    while (icons.count(pe::ResId::Number(next))) ++next;
    group.push_back(img.width);
    group.push_back(img.height);
    group.push_back(img.colors);
    group.push_back(0);
    Add16(group, img.planes);
    Add16(group, img.bitCount);
    Add32(group, static_cast<std::uint32_t>(img.bytes.size()));
    Add16(group, next);
    pe::ResourceData data;
    data.bytes = img.bytes;
    icons[pe::ResId::Number(next)][language] = std::move(data);
    ++next;
  }
  pe::ResourceData groupData;
  groupData.bytes = std::move(group);
  tree[pe::ResId::Number(kRtGroupIcon)][groupName][language] = std::move(groupData);
}

// Reads up to four dot-joined decimal parts, leaving missing parts at zero: "1.2" gives {1, 2, 0,
// 0}, while "1.", ".1", "1..2" and a fifth part all give nullopt.
std::optional<std::array<std::uint16_t, 4>> ParseVersionNumber(const std::string& text) {
  std::array<std::uint16_t, 4> parts{};
  size_t part = 0, i = 0;
  while (true) {
    if (part == 4 || i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    std::uint32_t n = 0;
    size_t digits = 0;
    // Reading at most six digits per part keeps n from overflowing; a longer run is refused by the
    // range check or by the non-dot that follows it.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 6) {
      n = n * 10 + static_cast<std::uint32_t>(text[i++] - '0');
      ++digits;
    }
    if (n > 65535) return std::nullopt;
    parts[part++] = static_cast<std::uint16_t>(n);
    if (i == text.size()) return parts;
    if (text[i++] != '.') return std::nullopt;
  }
}

std::vector<std::uint8_t> BuildVersionResource(const VersionInfo& info, const std::string& originalFilename) {
  const std::string versionText = info.version.empty() ? "1.0.0.0" : info.version;
  const auto numbers = ParseVersionNumber(versionText);
  if (!numbers) throw IdentityError("version '" + versionText + "' is not 1 to 4 numbers from 0 to 65535 joined by dots");
  const auto& v = *numbers;
  std::vector<std::uint8_t> fixed;  // VS_FIXEDFILEINFO
  Add32(fixed, 0xFEEF04BD);
  Add32(fixed, 0x00010000);
  Add32(fixed, static_cast<std::uint32_t>(v[0]) << 16 | v[1]);
  Add32(fixed, static_cast<std::uint32_t>(v[2]) << 16 | v[3]);
  Add32(fixed, static_cast<std::uint32_t>(v[0]) << 16 | v[1]);
  Add32(fixed, static_cast<std::uint32_t>(v[2]) << 16 | v[3]);
  Add32(fixed, 0x3F);        // file flags mask
  Add32(fixed, 0);           // flags
  Add32(fixed, 0x00040004);  // VOS_NT_WINDOWS32
  Add32(fixed, 1);           // VFT_APP
  Add32(fixed, 0);
  Add32(fixed, 0);
  Add32(fixed, 0);

  std::vector<std::vector<std::uint8_t>> strings;
  // Empty fields add no string node, so only the given fields appear in the table.
  auto add = [&](const char16_t* key, const std::string& value) {
    if (!value.empty()) strings.push_back(StringNode(key, value));
  };
  add(u"CompanyName", info.company);
  add(u"FileDescription", info.description);
  add(u"FileVersion", versionText);
  add(u"LegalCopyright", info.copyright);
  add(u"OriginalFilename", originalFilename);
  add(u"ProductName", info.productName);
  add(u"ProductVersion", versionText);
  // US English, Unicode strings.
  const auto table = Node(u"040904B0", {}, 0, true, strings);
  // The tree is root, then StringFileInfo, then the language table holding the strings, plus
  // VarFileInfo holding Translation; the table key and the Translation pair name the same language
  // and code page.
  const auto stringInfo = Node(u"StringFileInfo", {}, 0, true, {table});
  std::vector<std::uint8_t> translation;
  Add16(translation, 0x0409);
  Add16(translation, 0x04B0);
  const auto var = Node(u"Translation", translation, 4, false, {});
  const auto varInfo = Node(u"VarFileInfo", {}, 0, true, {var});
  // The root's value is the 52-byte fixed block, so its value length is counted in bytes and the
  // node is binary.
  return Node(u"VS_VERSION_INFO", fixed, static_cast<std::uint16_t>(fixed.size()), false, {stringInfo, varInfo});
}

void SetVersionInfo(pe::ResourceTree& tree, const VersionInfo& info, const std::string& originalFilename) {
  // The language of the first existing version entry is kept; US English is used only when the
  // tree has none.
  std::uint16_t language = 0x0409;
  auto& versions = tree[pe::ResId::Number(kRtVersion)];
  if (!versions.empty() && !versions.begin()->second.empty()) language = versions.begin()->second.begin()->first;
  // Every version entry is removed, so exactly one entry, ID 1, remains.
  versions.clear();
  pe::ResourceData data;
  data.bytes = BuildVersionResource(info, originalFilename);
  versions[pe::ResId::Number(1)][language] = std::move(data);
}

std::vector<std::pair<std::string, std::string>> ReadVersionStrings(const std::vector<std::uint8_t>& r) {
  std::vector<std::pair<std::string, std::string>> out;
  // Walks the node tree; a text node with a value under a string table is a
  // name/value pair.
  struct Walker {
    const std::vector<std::uint8_t>& b;
    std::vector<std::pair<std::string, std::string>>& out;
    // Walks sibling nodes between at and end, descending into each node's children up to depth 3.
    void Walk(size_t at, size_t end, int depth) {
      while (at + 6 <= end) {
        const size_t length = Get16(b, at), valueLength = Get16(b, at + 2), type = Get16(b, at + 4);
        // A length below the six-byte header or past the parent's end stops this level, so a
        // damaged block cannot be read outside its bounds.
        if (length < 6 || at + length > end) return;
        size_t p = at + 6;
        std::u16string key;
        while (p + 2 <= at + length && Get16(b, p)) {
          key += static_cast<char16_t>(Get16(b, p));
          p += 2;
        }
        p += 2;
        // Rounds up to a multiple of four: 22 becomes 24.
        p = (p + 3) & ~size_t{3};
        // Text nodes count their value in UTF-16 units, binary nodes in bytes.
        const size_t valueBytes = type == 1 ? valueLength * 2 : valueLength;
        // Depth 3 is a string inside the table inside StringFileInfo inside the root; Translation
        // sits at depth 2 and is binary, so it is never collected.
        if (depth == 3 && type == 1) {
          std::u16string value;
          for (size_t q = p; q + 2 <= p + valueBytes && q + 2 <= at + length && Get16(b, q); q += 2)
            value += static_cast<char16_t>(Get16(b, q));
          out.emplace_back(pe::ToUtf8(key), pe::ToUtf8(value));
        }
        // Children start after the value, aligned, and are bounded by this node's end.
        size_t child = (p + valueBytes + 3) & ~size_t{3};
        if (depth < 3) Walk(child, at + length, depth + 1);
        // The next sibling starts at the aligned end of this node.
        at = (at + length + 3) & ~size_t{3};
      }
    }
  } walker{r, out};
  walker.Walk(0, r.size(), 0);
  return out;
}

}  // namespace vlm::pack
