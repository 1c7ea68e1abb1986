#include "pe_image.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

namespace vlm::pe {
namespace {

// Offsets of the fields this code reads or patches. Field positions inside the
// optional header that matter here are the same for PE32 and PE32+, except the
// data-directory count and array.
constexpr std::uint32_t kDosLfanew = 0x3C;
constexpr std::uint32_t kDosHeaderSize = 0x40;
constexpr std::uint32_t kFileHeaderSize = 20;
constexpr std::uint32_t kFileNumberOfSections = 2;
constexpr std::uint32_t kFilePointerToSymbolTable = 8;
constexpr std::uint32_t kFileSizeOfOptionalHeader = 16;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::uint32_t kOptSizeOfInitializedData = 8;
constexpr std::uint32_t kOptSectionAlignment = 32;
constexpr std::uint32_t kOptFileAlignment = 36;
constexpr std::uint32_t kOptSizeOfImage = 56;
constexpr std::uint32_t kOptSizeOfHeaders = 60;
constexpr std::uint32_t kOptCheckSum = 64;
constexpr std::uint32_t kOptDirectoryCount32 = 92;
constexpr std::uint32_t kOptDirectories32 = 96;
constexpr std::uint32_t kOptDirectoryCount64 = 108;
constexpr std::uint32_t kOptDirectories64 = 112;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kSecVirtualSize = 8;
constexpr std::uint32_t kSecVirtualAddress = 12;
constexpr std::uint32_t kSecRawSize = 16;
constexpr std::uint32_t kSecRawPointer = 20;
constexpr std::uint32_t kSecCharacteristics = 36;
constexpr std::uint32_t kScnInitializedData = 0x00000040;
constexpr std::uint32_t kScnMemRead = 0x40000000;

constexpr std::uint32_t kResDirHeaderSize = 16;
constexpr std::uint32_t kResDirEntrySize = 8;
constexpr std::uint32_t kResDataEntrySize = 16;
constexpr std::uint32_t kResHighBit = 0x80000000u;
constexpr std::size_t kResDataAlignment = 8;

std::string Hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

std::uint64_t AlignUp(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }

bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Bounds-checked little-endian reads over the whole file. Every failure names
// what was being read and the file offset.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  void Need(std::uint64_t offset, std::uint64_t length, const std::string& what) const {
    if (offset > data_.size() || length > data_.size() - offset)
      throw Error(what + " runs past end of file at offset " + Hex(offset) + " (needs " + Hex(length) +
                  " bytes, file is " + Hex(data_.size()) + " bytes)");
  }
  std::uint16_t U16(std::uint64_t offset, const std::string& what) const {
    Need(offset, 2, what);
    return static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
  }
  std::uint32_t U32(std::uint64_t offset, const std::string& what) const {
    Need(offset, 4, what);
    return static_cast<std::uint32_t>(data_[offset]) | static_cast<std::uint32_t>(data_[offset + 1]) << 8 |
           static_cast<std::uint32_t>(data_[offset + 2]) << 16 |
           static_cast<std::uint32_t>(data_[offset + 3]) << 24;
  }
  std::span<const std::uint8_t> data() const { return data_; }

 private:
  std::span<const std::uint8_t> data_;
};

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

char16_t UpperUnit(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// File offset of [rva, rva + length) if it lies inside one section's raw data.
std::optional<std::uint64_t> RvaToOffset(const std::vector<SectionHeader>& sections, std::uint64_t rva,
                                         std::uint64_t length) {
  for (const auto& s : sections) {
    if (rva >= s.virtual_address && rva - s.virtual_address < s.raw_size &&
        length <= s.raw_size - (rva - s.virtual_address))
      return s.raw_pointer + (rva - s.virtual_address);
  }
  return std::nullopt;
}

// Walks a resource directory. Offsets inside the tree are relative to the
// root and must stay within `area` (the root's section, from the root on).
class TreeReader {
 public:
  TreeReader(std::span<const std::uint8_t> file, const std::vector<SectionHeader>& sections,
             std::uint64_t root_offset, std::uint64_t area_size)
      : file_(file), reader_(file), sections_(sections), root_(root_offset), area_(area_size) {}

  ResourceTree Read() {
    ResourceTree tree;
    ForEachEntry(0, [&](const ResId& type, std::uint32_t target, std::uint64_t at) {
      NameMap& names = InsertUnique(tree, type, at);
      ForEachEntry(Subdirectory(target, 1, at), [&](const ResId& name, std::uint32_t t2, std::uint64_t at2) {
        LanguageMap& langs = InsertUnique(names, name, at2);
        ForEachEntry(Subdirectory(t2, 2, at2), [&](const ResId& lang, std::uint32_t t3, std::uint64_t at3) {
          if (!lang.is_number())
            throw Error("resource language entry at offset " + Hex(at3) + " is a string, not an ID");
          if (!langs.emplace(lang.number(), ReadData(t3, at3)).second)
            throw Error("duplicate resource language " + std::to_string(lang.number()) + " at offset " +
                        Hex(at3));
        });
      });
    });
    return tree;
  }

 private:
  template <class Map>
  typename Map::mapped_type& InsertUnique(Map& map, const ResId& key, std::uint64_t at) {
    auto [it, inserted] = map.try_emplace(key);
    if (!inserted) throw Error("duplicate resource entry '" + key.Display() + "' at offset " + Hex(at));
    return it->second;
  }

  // Checks a tree-relative range and returns its file offset.
  std::uint64_t WithinArea(std::uint64_t rel, std::uint64_t length, const std::string& what) const {
    if (rel > area_ || length > area_ - rel)
      throw Error(what + " at offset " + Hex(root_ + rel) + " runs past the end of the resource section");
    return root_ + rel;
  }

  std::uint32_t Subdirectory(std::uint32_t target, int level, std::uint64_t entry_at) const {
    if (!(target & kResHighBit))
      throw Error("resource entry at offset " + Hex(entry_at) + " points to data at directory level " +
                  std::to_string(level) + " (expected a subdirectory)");
    return target & ~kResHighBit;
  }

  template <class Fn>
  void ForEachEntry(std::uint32_t rel, Fn&& fn) {
    const std::uint64_t at = WithinArea(rel, kResDirHeaderSize, "resource directory");
    // A directory reached twice means a loop or a shared subtree; either
    // could make the walk endless or explode, so refuse both.
    if (!seen_directories_.insert(rel).second)
      throw Error("resource directory at offset " + Hex(at) +
                  " is reached twice (loop in the resource tree)");
    const std::uint32_t count = std::uint32_t{reader_.U16(at + 12, "resource directory")} +
                                reader_.U16(at + 14, "resource directory");
    WithinArea(rel + std::uint64_t{kResDirHeaderSize}, std::uint64_t{count} * kResDirEntrySize,
               "resource directory with " + std::to_string(count) + " entries");
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t entry = at + kResDirHeaderSize + std::uint64_t{i} * kResDirEntrySize;
      const std::uint32_t name = reader_.U32(entry, "resource directory entry");
      const std::uint32_t target = reader_.U32(entry + 4, "resource directory entry");
      fn(ReadId(name), target, entry);
    }
  }

  ResId ReadId(std::uint32_t field) const {
    if (!(field & kResHighBit)) return ResId::Number(static_cast<std::uint16_t>(field));
    const std::uint32_t rel = field & ~kResHighBit;
    const std::uint64_t at = WithinArea(rel, 2, "resource name string");
    const std::uint16_t length = reader_.U16(at, "resource name string");
    WithinArea(rel + 2ull, 2ull * length, "resource name string");
    std::u16string text(length, u'\0');
    for (std::uint16_t i = 0; i < length; ++i)
      text[i] = static_cast<char16_t>(reader_.U16(at + 2 + 2ull * i, "resource name string"));
    return ResId::Text(std::move(text));
  }

  ResourceData ReadData(std::uint32_t target, std::uint64_t entry_at) {
    if (target & kResHighBit)
      throw Error("resource entry at offset " + Hex(entry_at) +
                  " points to a fourth directory level (expected a data entry)");
    const std::uint64_t at = WithinArea(target, kResDataEntrySize, "resource data entry");
    const std::uint32_t rva = reader_.U32(at, "resource data entry");
    const std::uint32_t size = reader_.U32(at + 4, "resource data entry");
    ResourceData data;
    data.codepage = reader_.U32(at + 8, "resource data entry");
    const auto offset = RvaToOffset(sections_, rva, size);
    if (!offset || *offset > file_.size() || size > file_.size() - *offset)
      throw Error("resource data at RVA " + Hex(rva) + " (" + Hex(size) + " bytes, entry at offset " +
                  Hex(at) + ") is not inside any section's file data");
    // Distinct entries may still describe overlapping bytes; a cap on the
    // total keeps a hostile file from making us copy its data many times.
    total_data_ += size;
    if (total_data_ > file_.size())
      throw Error("resource data entries add up to more bytes than the file holds (entry at offset " +
                  Hex(at) + ")");
    data.bytes.assign(file_.begin() + static_cast<std::ptrdiff_t>(*offset),
                      file_.begin() + static_cast<std::ptrdiff_t>(*offset + size));
    return data;
  }

  std::span<const std::uint8_t> file_;
  Reader reader_;
  const std::vector<SectionHeader>& sections_;
  std::uint64_t root_;
  std::uint64_t area_;
  std::set<std::uint32_t> seen_directories_;
  std::uint64_t total_data_ = 0;
};

// Offsets of every part of a resource section, computed before any byte is
// written. Directory tables come first (root, all type tables, all name
// tables), then the 16-byte data entries, then the name strings, then data.
struct TreeLayout {
  std::vector<std::uint32_t> type_dirs;     // one per type
  std::vector<std::uint32_t> name_dirs;     // one per (type, name)
  std::vector<std::uint32_t> data_entries;  // one per leaf
  std::vector<std::uint32_t> data_blocks;   // one per leaf
  std::map<std::u16string, std::uint32_t> strings;
  std::size_t total = 0;
};

std::size_t DirectorySize(std::size_t entries) { return kResDirHeaderSize + entries * kResDirEntrySize; }

TreeLayout LayoutTree(const ResourceTree& tree) {
  TreeLayout l;
  std::size_t at = DirectorySize(tree.size());
  auto check_count = [](std::size_t n) {
    if (n > 0xFFFF) throw Error("too many resource entries in one directory (" + std::to_string(n) + ")");
  };
  check_count(tree.size());
  for (const auto& [type, names] : tree) {
    check_count(names.size());
    l.type_dirs.push_back(static_cast<std::uint32_t>(at));
    at += DirectorySize(names.size());
  }
  for (const auto& [type, names] : tree)
    for (const auto& [name, langs] : names) {
      l.name_dirs.push_back(static_cast<std::uint32_t>(at));
      at += DirectorySize(langs.size());
    }
  for (const auto& [type, names] : tree)
    for (const auto& [name, langs] : names)
      for (std::size_t i = 0; i < langs.size(); ++i) {
        l.data_entries.push_back(static_cast<std::uint32_t>(at));
        at += kResDataEntrySize;
      }
  auto add_string = [&](const ResId& id) {
    if (id.is_number() || l.strings.count(id.text())) return;
    l.strings.emplace(id.text(), static_cast<std::uint32_t>(at));
    at += 2 + 2 * id.text().size();
  };
  for (const auto& [type, names] : tree) {
    add_string(type);
    for (const auto& [name, langs] : names) add_string(name);
  }
  for (const auto& [type, names] : tree)
    for (const auto& [name, langs] : names)
      for (const auto& [lang, data] : langs) {
        at = AlignUp(at, kResDataAlignment);
        if (data.bytes.size() > 0x7FFFFFFF || at > 0x7FFFFFFF)
          throw Error("resources too large for a PE resource section");
        l.data_blocks.push_back(static_cast<std::uint32_t>(at));
        at += data.bytes.size();
      }
  l.total = AlignUp(at, kResDataAlignment);
  if (l.total > 0x7FFFFFFF) throw Error("resources too large for a PE resource section");
  return l;
}

template <class Map>
void WriteDirectoryHeader(std::vector<std::uint8_t>& out, std::uint32_t at, const Map& map) {
  std::size_t named = 0;
  for (const auto& entry : map) {
    if constexpr (std::is_same_v<typename Map::key_type, ResId>) named += entry.first.is_number() ? 0 : 1;
  }
  // Characteristics, TimeDateStamp and version stay zero.
  Put16(out, at + 12, static_cast<std::uint16_t>(named));
  Put16(out, at + 14, static_cast<std::uint16_t>(map.size() - named));
}

}  // namespace

// ---------------------------------------------------------------------------

ResId ResId::Number(std::uint16_t id) {
  ResId r;
  r.is_number_ = true;
  r.id_ = id;
  return r;
}

ResId ResId::Text(std::u16string name) {
  ResId r;
  r.is_number_ = false;
  r.name_ = std::move(name);
  return r;
}

ResId ResId::Ascii(std::string_view name) {
  std::u16string s;
  s.reserve(name.size());
  for (char c : name) s.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return Text(std::move(s));
}

std::string ResId::Display() const { return is_number_ ? "#" + std::to_string(id_) : ToUtf8(name_); }

bool ResIdLess::operator()(const ResId& a, const ResId& b) const {
  if (a.is_number() != b.is_number()) return !a.is_number();
  if (a.is_number()) return a.number() < b.number();
  const std::u16string& x = a.text();
  const std::u16string& y = b.text();
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t ux = UpperUnit(x[i]), uy = UpperUnit(y[i]);
    if (ux != uy) return ux < uy;
  }
  if (x.size() != y.size()) return x.size() < y.size();
  return x < y;
}

std::u16string UpperAscii(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = UpperUnit(c);
  return r;
}

bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return UpperUnit(x) == UpperUnit(y);
         });
}

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // unpaired surrogate
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

void SetNamedRcdata(ResourceTree& tree, std::string_view name, std::vector<std::uint8_t> bytes) {
  const std::u16string upper = UpperAscii(ResId::Ascii(name).text());
  NameMap& names = tree[ResId::Text(std::u16string(kRcdataTypeName))];
  std::uint16_t language = 0;
  std::uint32_t codepage = 0;
  bool found = false;
  for (auto it = names.begin(); it != names.end();) {
    if (!it->first.is_number() && EqualIgnoringAsciiCase(it->first.text(), upper)) {
      if (!found && !it->second.empty()) {
        language = it->second.begin()->first;
        codepage = it->second.begin()->second.codepage;
        found = true;
      }
      it = names.erase(it);
    } else {
      ++it;
    }
  }
  names[ResId::Text(upper)][language] = ResourceData{codepage, std::move(bytes)};
}

const ResourceData* FindNamedRcdata(const ResourceTree& tree, std::string_view name) {
  const auto type = tree.find(ResId::Text(std::u16string(kRcdataTypeName)));
  if (type == tree.end()) return nullptr;
  const std::u16string wanted = ResId::Ascii(name).text();
  for (const auto& [key, langs] : type->second)
    if (!key.is_number() && EqualIgnoringAsciiCase(key.text(), wanted) && !langs.empty())
      return &langs.begin()->second;
  return nullptr;
}

std::size_t ResourceSectionSize(const ResourceTree& tree) { return LayoutTree(tree).total; }

std::vector<std::uint8_t> BuildResourceSection(const ResourceTree& tree, std::uint32_t section_rva) {
  const TreeLayout l = LayoutTree(tree);
  if (std::uint64_t{section_rva} + l.total > 0xFFFFFFFFull)
    throw Error("resource section at RVA " + Hex(section_rva) + " would end beyond the 4 GiB address space");
  std::vector<std::uint8_t> out(l.total, 0);

  auto name_field = [&](const ResId& id) -> std::uint32_t {
    return id.is_number() ? id.number() : (l.strings.at(id.text()) | kResHighBit);
  };

  WriteDirectoryHeader(out, 0, tree);
  std::size_t type_index = 0, name_index = 0, leaf_index = 0;
  for (const auto& [type, names] : tree) {
    const std::uint32_t root_entry = static_cast<std::uint32_t>(DirectorySize(type_index));
    Put32(out, root_entry, name_field(type));
    Put32(out, root_entry + 4, l.type_dirs[type_index] | kResHighBit);

    const std::uint32_t type_dir = l.type_dirs[type_index];
    WriteDirectoryHeader(out, type_dir, names);
    std::size_t i = 0;
    for (const auto& [name, langs] : names) {
      const std::uint32_t entry = type_dir + static_cast<std::uint32_t>(DirectorySize(i++));
      Put32(out, entry, name_field(name));
      Put32(out, entry + 4, l.name_dirs[name_index] | kResHighBit);

      const std::uint32_t name_dir = l.name_dirs[name_index++];
      WriteDirectoryHeader(out, name_dir, langs);
      std::size_t j = 0;
      for (const auto& [lang, data] : langs) {
        const std::uint32_t lang_entry = name_dir + static_cast<std::uint32_t>(DirectorySize(j++));
        Put32(out, lang_entry, lang);
        Put32(out, lang_entry + 4, l.data_entries[leaf_index]);

        const std::uint32_t data_entry = l.data_entries[leaf_index];
        const std::uint32_t block = l.data_blocks[leaf_index++];
        Put32(out, data_entry, section_rva + block);
        Put32(out, data_entry + 4, static_cast<std::uint32_t>(data.bytes.size()));
        Put32(out, data_entry + 8, data.codepage);
        std::copy(data.bytes.begin(), data.bytes.end(), out.begin() + block);
      }
    }
    ++type_index;
  }
  for (const auto& [text, at] : l.strings) {
    // The length is a 16-bit field: a longer name would be stored as another.
    if (text.size() > 0xFFFF)
      throw Error("resource name of " + std::to_string(text.size()) + " characters is too long (at most 65535)");
    Put16(out, at, static_cast<std::uint16_t>(text.size()));
    for (std::size_t k = 0; k < text.size(); ++k) Put16(out, at + 2 + 2 * k, text[k]);
  }
  return out;
}

ResourceTree ParseResourceTree(std::span<const std::uint8_t> file, const std::vector<SectionHeader>& sections,
                               std::uint32_t root_rva) {
  for (const auto& s : sections) {
    if (root_rva >= s.virtual_address && root_rva - s.virtual_address < s.raw_size) {
      const std::uint64_t root = std::uint64_t{s.raw_pointer} + (root_rva - s.virtual_address);
      const std::uint64_t end =
          std::min<std::uint64_t>(std::uint64_t{s.raw_pointer} + s.raw_size, file.size());
      if (root >= end) break;
      return TreeReader(file, sections, root, end - root).Read();
    }
  }
  throw Error("resource directory at RVA " + Hex(root_rva) + " is not inside any section's file data");
}

std::uint32_t ComputeChecksum(std::span<const std::uint8_t> file, std::size_t field) {
  auto byte = [&](std::size_t i) -> std::uint32_t { return (i >= field && i < field + 4) ? 0 : file[i]; };
  std::uint64_t sum = 0;
  const std::size_t n = file.size();
  std::size_t i = 0;
  for (; i + 1 < n; i += 2) {
    std::uint32_t word;
    if (i + 1 >= field && i < field + 4)
      word = byte(i) | byte(i + 1) << 8;
    else
      word = file[i] | static_cast<std::uint32_t>(file[i + 1]) << 8;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  if (i < n) {
    sum += byte(i);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>((sum & 0xFFFF) + n);
}

// ---------------------------------------------------------------------------

Image Image::Parse(std::vector<std::uint8_t> file) {
  Image img;
  img.file_ = std::move(file);
  const Reader r(img.file_);
  const auto& f = img.file_;

  r.Need(0, kDosHeaderSize, "DOS header");
  if (f[0] != 'M' || f[1] != 'Z') throw Error("not a PE image: no MZ signature at offset 0x0");
  const std::uint32_t lfanew = r.U32(kDosLfanew, "DOS header");
  r.Need(lfanew, 4 + kFileHeaderSize, "PE header (from DOS header field at 0x3C)");
  if (f[lfanew] != 'P' || f[lfanew + 1] != 'E' || f[lfanew + 2] != 0 || f[lfanew + 3] != 0)
    throw Error("not a PE image: no PE signature at offset " + Hex(lfanew));
  img.nt_offset_ = lfanew;

  const std::uint64_t fh = std::uint64_t{lfanew} + 4;
  const std::uint16_t section_count = r.U16(fh + kFileNumberOfSections, "file header");
  img.symbol_table_pointer_ = r.U32(fh + kFilePointerToSymbolTable, "file header");
  const std::uint16_t optional_size = r.U16(fh + kFileSizeOfOptionalHeader, "file header");

  const std::uint64_t opt = fh + kFileHeaderSize;
  img.optional_offset_ = static_cast<std::uint32_t>(opt);
  r.Need(opt, optional_size, "optional header");
  if (optional_size < 2) throw Error("optional header too small at offset " + Hex(opt));
  const std::uint16_t magic = r.U16(opt, "optional header");
  std::uint32_t count_field, dirs_field;
  if (magic == kMagicPe32) {
    count_field = kOptDirectoryCount32;
    dirs_field = kOptDirectories32;
  } else if (magic == kMagicPe32Plus) {
    img.pe32_plus_ = true;
    count_field = kOptDirectoryCount64;
    dirs_field = kOptDirectories64;
  } else {
    throw Error("unknown optional header magic " + Hex(magic) + " at offset " + Hex(opt));
  }
  if (optional_size < dirs_field)
    throw Error("optional header at offset " + Hex(opt) + " is too small (" + Hex(optional_size) + " bytes)");
  img.directory_count_ = r.U32(opt + count_field, "optional header");
  if (std::uint64_t{img.directory_count_} * 8 > optional_size - dirs_field)
    throw Error("optional header at offset " + Hex(opt) + " claims " + std::to_string(img.directory_count_) +
                " data directories, more than it has room for");
  img.directories_offset_ = static_cast<std::uint32_t>(opt + dirs_field);
  img.section_alignment_ = r.U32(opt + kOptSectionAlignment, "optional header");
  img.file_alignment_ = r.U32(opt + kOptFileAlignment, "optional header");
  img.size_of_headers_ = r.U32(opt + kOptSizeOfHeaders, "optional header");
  if (!IsPowerOfTwo(img.file_alignment_) || !IsPowerOfTwo(img.section_alignment_))
    throw Error("bad alignment in optional header at offset " + Hex(opt) + " (FileAlignment " +
                Hex(img.file_alignment_) + ", SectionAlignment " + Hex(img.section_alignment_) + ")");

  const std::uint64_t table = opt + optional_size;
  img.section_table_offset_ = static_cast<std::uint32_t>(table);
  r.Need(table, std::uint64_t{section_count} * kSectionHeaderSize, "section table");
  for (std::uint16_t i = 0; i < section_count; ++i) {
    const std::uint64_t at = table + std::uint64_t{i} * kSectionHeaderSize;
    SectionHeader s;
    for (int k = 0; k < 8 && f[at + k] != 0; ++k) s.name.push_back(static_cast<char>(f[at + k]));
    s.virtual_size = r.U32(at + kSecVirtualSize, "section header");
    s.virtual_address = r.U32(at + kSecVirtualAddress, "section header");
    s.raw_size = r.U32(at + kSecRawSize, "section header");
    s.raw_pointer = r.U32(at + kSecRawPointer, "section header");
    s.characteristics = r.U32(at + kSecCharacteristics, "section header");
    if (s.raw_size != 0) r.Need(s.raw_pointer, s.raw_size, "raw data of section '" + s.name + "'");
    img.sections_.push_back(std::move(s));
  }

  const DataDirectory rsrc = img.Directory(kResourceDirectory);
  if (rsrc.rva != 0) img.resources_ = ParseResourceTree(img.file_, img.sections_, rsrc.rva);
  return img;
}

DataDirectory Image::Directory(std::size_t index) const {
  if (index >= directory_count_) return {};
  const std::size_t at = directories_offset_ + 8 * index;
  return {Get32(file_, at), Get32(file_, at + 4)};
}

WriteResult Image::Write() const {
  WriteResult result;
  if (directory_count_ <= kResourceDirectory)
    throw Error("the optional header has only " + std::to_string(directory_count_) +
                " data directories, none for resources");

  const std::size_t new_size = ResourceSectionSize(resources_);
  const std::uint64_t fa = file_alignment_, sa = section_alignment_;

  // Where the sections end, in the file and in memory.
  std::uint64_t raw_end = size_of_headers_;
  std::uint64_t image_end = 0;
  for (const auto& s : sections_) {
    if (s.raw_size != 0)
      raw_end = std::max<std::uint64_t>(raw_end, std::uint64_t{s.raw_pointer} + s.raw_size);
    image_end = std::max<std::uint64_t>(
        image_end, s.virtual_address + std::uint64_t{std::max(s.virtual_size, s.raw_size)});
  }
  raw_end = std::min<std::uint64_t>(raw_end, file_.size());

  // The old resource section: only a section named .rsrc that starts with
  // the resource directory is taken to hold nothing else, and so to be free
  // for rewriting.
  const DataDirectory old_dir = Directory(kResourceDirectory);
  std::optional<std::size_t> old;
  for (std::size_t i = 0; i < sections_.size() && old_dir.rva != 0; ++i)
    if (sections_[i].virtual_address == old_dir.rva && sections_[i].raw_size != 0 &&
        sections_[i].name == ".rsrc")
      old = i;
  // It can change size only if no other section lies after it, in the file
  // or in memory.
  bool old_is_last = old.has_value();
  for (std::size_t i = 0; old && i < sections_.size(); ++i) {
    if (i == *old) continue;
    const auto& s = sections_[i];
    const auto& o = sections_[*old];
    if (s.raw_size != 0 && std::uint64_t{s.raw_pointer} + s.raw_size > o.raw_pointer) old_is_last = false;
    if (s.virtual_address + std::uint64_t{std::max(s.virtual_size, s.raw_size)} > o.virtual_address)
      old_is_last = false;
  }

  std::uint32_t va = 0, raw_pointer = 0;
  if (old_is_last) {
    result.placement = Placement::Resized;
    va = sections_[*old].virtual_address;
    raw_pointer = sections_[*old].raw_pointer;
  } else if (old && new_size <= sections_[*old].raw_size &&
             new_size <= std::max(sections_[*old].virtual_size, sections_[*old].raw_size)) {
    result.placement = Placement::RewrittenInPlace;
    va = sections_[*old].virtual_address;
    raw_pointer = sections_[*old].raw_pointer;
  } else {
    result.placement = Placement::Appended;
    const std::uint64_t new_va = AlignUp(image_end, sa);
    const std::uint64_t new_ptr = AlignUp(raw_end, fa);
    if (new_va + new_size > 0xFFFFFFFFull || new_ptr > 0xFFFFFFFFull)
      throw Error("no address space left for a new resource section");
    va = static_cast<std::uint32_t>(new_va);
    raw_pointer = static_cast<std::uint32_t>(new_ptr);
  }
  const std::vector<std::uint8_t> section = BuildResourceSection(resources_, va);
  const std::uint64_t new_raw_size = AlignUp(new_size, fa);

  // Data after the last section: a certificate table (whose signature the
  // edit invalidates, so it goes) and any other overlay (kept, moved to
  // follow the new end of the sections).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> overlay;  // [begin, end) in the old file
  const DataDirectory cert = Directory(kSecurityDirectory);
  std::uint64_t cert_begin = 0, cert_end = 0;
  if (cert.size != 0) {
    cert_begin = cert.rva;
    cert_end = std::uint64_t{cert.rva} + cert.size;
    result.notes.push_back(
        "dropped the digital signature (certificate table): it no longer matches the file");
  }
  if (raw_end < file_.size()) {
    if (cert.size != 0 && cert_begin < file_.size() && cert_end > raw_end) {
      if (cert_begin > raw_end)
        overlay.emplace_back(raw_end, std::min<std::uint64_t>(cert_begin, file_.size()));
      if (cert_end < file_.size()) overlay.emplace_back(std::max(cert_end, raw_end), file_.size());
    } else {
      overlay.emplace_back(raw_end, file_.size());
    }
  }

  // Assemble: everything up to the end of the sections, then the new
  // section when it moves or grows, then the overlay.
  std::vector<std::uint8_t> out;
  std::uint64_t head_end = raw_end;
  if (result.placement == Placement::Resized) head_end = raw_pointer;
  std::uint64_t total = head_end;
  if (result.placement != Placement::RewrittenInPlace) total = std::uint64_t{raw_pointer} + new_raw_size;
  std::uint64_t overlay_size = 0;
  for (const auto& [b, e] : overlay) overlay_size += e - b;
  if (total + overlay_size > 0xFFFFFFFFull) throw Error("the packed file would be larger than 4 GiB");
  out.reserve(total + overlay_size);
  out.assign(file_.begin(), file_.begin() + static_cast<std::ptrdiff_t>(head_end));
  if (result.placement == Placement::RewrittenInPlace) {
    std::fill(out.begin() + raw_pointer, out.begin() + raw_pointer + sections_[*old].raw_size, 0);
    std::copy(section.begin(), section.end(), out.begin() + raw_pointer);
  } else {
    out.resize(raw_pointer, 0);
    out.insert(out.end(), section.begin(), section.end());
    out.resize(total, 0);
  }
  const std::uint64_t overlay_start = out.size();
  for (const auto& [b, e] : overlay)
    out.insert(out.end(), file_.begin() + static_cast<std::ptrdiff_t>(b),
               file_.begin() + static_cast<std::ptrdiff_t>(e));

  // Header updates.
  const std::uint64_t fh = nt_offset_ + 4ull;
  std::vector<SectionHeader> sections = sections_;
  std::int64_t initialized_delta = 0;
  if (result.placement == Placement::Appended) {
    const std::uint64_t slot = section_table_offset_ + std::uint64_t{sections_.size()} * kSectionHeaderSize;
    if (sections_.size() >= 0xFFFF) throw Error("the image already has the maximum number of sections");
    // The header must fit before the first section's data and before the
    // first section in memory (the headers are mapped at RVA 0).
    std::uint64_t room = std::min<std::uint64_t>(raw_end, 0xFFFFFFFF);
    for (const auto& s : sections_) {
      if (s.raw_size != 0) room = std::min<std::uint64_t>(room, s.raw_pointer);
      room = std::min<std::uint64_t>(room, s.virtual_address);
    }
    if (slot + kSectionHeaderSize > room)
      throw Error("no room in the headers for another section header (the section table ends at offset " +
                  Hex(slot) + ", the first section starts at " + Hex(room) + ")");
    const DataDirectory bound = Directory(kBoundImportDirectory);
    if (bound.size != 0 && bound.rva < slot + kSectionHeaderSize &&
        std::uint64_t{bound.rva} + bound.size > slot) {
      // Bound imports are only a load-time shortcut the loader checks
      // anyway; dropping them costs nothing but that shortcut.
      Put32(out, directories_offset_ + 8 * kBoundImportDirectory, 0);
      Put32(out, directories_offset_ + 8 * kBoundImportDirectory + 4, 0);
      std::fill(out.begin() + bound.rva,
                out.begin() + std::min<std::uint64_t>(std::uint64_t{bound.rva} + bound.size, room), 0);
      result.notes.push_back("dropped the bound import table to make room for a new section header");
    }
    for (std::uint64_t k = slot; k < slot + kSectionHeaderSize; ++k)
      if (out[k] != 0)
        throw Error("no room in the headers for another section header: bytes at offset " + Hex(k) +
                    " after the section table are in use");
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(name, name + 8, out.begin() + slot);
    Put32(out, slot + kSecCharacteristics, kScnInitializedData | kScnMemRead);
    Put16(out, fh + kFileNumberOfSections, static_cast<std::uint16_t>(sections_.size() + 1));
    if (slot + kSectionHeaderSize > size_of_headers_)
      Put32(out, optional_offset_ + kOptSizeOfHeaders,
            static_cast<std::uint32_t>(AlignUp(slot + kSectionHeaderSize, fa)));
    SectionHeader s;
    s.name = ".rsrc";
    s.virtual_address = va;
    s.raw_pointer = raw_pointer;
    sections.push_back(s);
    old = sections.size() - 1;
    initialized_delta = static_cast<std::int64_t>(new_raw_size);
  } else if (result.placement == Placement::Resized) {
    initialized_delta = static_cast<std::int64_t>(new_raw_size) - sections_[*old].raw_size;
  }
  if (result.placement != Placement::RewrittenInPlace) {
    SectionHeader& s = sections[*old];
    s.virtual_size = static_cast<std::uint32_t>(new_size);
    s.raw_size = static_cast<std::uint32_t>(new_raw_size);
    const std::uint64_t at = section_table_offset_ + std::uint64_t{*old} * kSectionHeaderSize;
    Put32(out, at + kSecVirtualSize, s.virtual_size);
    Put32(out, at + kSecVirtualAddress, s.virtual_address);
    Put32(out, at + kSecRawSize, s.raw_size);
    Put32(out, at + kSecRawPointer, s.raw_pointer);

    std::uint64_t size_of_image = 0;
    for (const auto& sec : sections)
      size_of_image = std::max<std::uint64_t>(
          size_of_image, sec.virtual_address + std::uint64_t{std::max(sec.virtual_size, sec.raw_size)});
    size_of_image = AlignUp(size_of_image, sa);
    if (size_of_image > 0xFFFFFFFFull) throw Error("the packed image would exceed the 4 GiB address space");
    Put32(out, optional_offset_ + kOptSizeOfImage, static_cast<std::uint32_t>(size_of_image));
    const std::uint32_t initialized = Get32(out, optional_offset_ + kOptSizeOfInitializedData);
    Put32(out, optional_offset_ + kOptSizeOfInitializedData,
          static_cast<std::uint32_t>(initialized + initialized_delta));
  }

  Put32(out, directories_offset_ + 8 * kResourceDirectory, va);
  Put32(out, directories_offset_ + 8 * kResourceDirectory + 4, static_cast<std::uint32_t>(new_size));
  if (cert.size != 0) {
    Put32(out, directories_offset_ + 8 * kSecurityDirectory, 0);
    Put32(out, directories_offset_ + 8 * kSecurityDirectory + 4, 0);
  }

  // The COFF symbol table (left in by unstripped MinGW builds) lives in the
  // overlay; follow it to its new place.
  if (symbol_table_pointer_ >= raw_end && symbol_table_pointer_ < file_.size()) {
    std::uint64_t moved = 0;
    std::uint64_t pos = overlay_start;
    for (const auto& [b, e] : overlay) {
      if (symbol_table_pointer_ >= b && symbol_table_pointer_ < e) moved = pos + (symbol_table_pointer_ - b);
      pos += e - b;
    }
    Put32(out, fh + kFilePointerToSymbolTable, static_cast<std::uint32_t>(moved));
  }

  Put32(out, optional_offset_ + kOptCheckSum, 0);
  Put32(out, optional_offset_ + kOptCheckSum, ComputeChecksum(out, optional_offset_ + kOptCheckSum));
  result.file = std::move(out);
  return result;
}

}  // namespace vlm::pe
