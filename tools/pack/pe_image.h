// Portable reading and resource editing of Win32 PE images.
//
// The model is "load, edit in memory, write once": Image::Parse() checks and
// decodes a whole file (headers, section table and the resource tree) without
// touching the disk, callers edit the ResourceTree, and Image::Write() returns
// the complete new file as one buffer. Nothing here knows about files on disk,
// so a failure at any point leaves the caller's output untouched.
//
// All structures are decoded field by field from little-endian bytes; no
// platform headers are used, so this builds the same on Linux and Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::pe {

// Any problem with an image: malformed input, or an edit the image cannot
// take. The message says what is wrong and, for malformed input, where.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A resource type or name: either a 16-bit ID or a UTF-16 string.
class ResId {
 public:
  ResId() = default;
  static ResId Number(std::uint16_t id);
  static ResId Text(std::u16string name);
  // ASCII convenience for names given on the command line (kept as typed).
  static ResId Ascii(std::string_view name);

  bool is_number() const { return is_number_; }
  std::uint16_t number() const { return id_; }
  const std::u16string& text() const { return name_; }

  // "#14" for IDs, the name (as UTF-8) for strings.
  std::string Display() const;

  bool operator==(const ResId& other) const = default;

 private:
  bool is_number_ = true;
  std::uint16_t id_ = 0;
  std::u16string name_;
};

// The order Windows requires inside a resource directory and searches with a
// binary search: string entries first, sorted by their upper-cased UTF-16
// code units, then ID entries in ascending order. Strings that differ only in
// case are kept apart (tie broken on the raw code units) so that no entry of
// an existing file is ever merged away.
struct ResIdLess {
  bool operator()(const ResId& a, const ResId& b) const;
};

// Upper-cases ASCII letters in a UTF-16 string; other code units are kept.
std::u16string UpperAscii(std::u16string_view s);
bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);
std::string ToUtf8(std::u16string_view s);

struct SectionHeader {
  std::string name;  // up to 8 bytes, trailing NULs removed
  std::uint32_t virtual_size = 0;
  std::uint32_t virtual_address = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_pointer = 0;
  std::uint32_t characteristics = 0;
};

struct ResourceData {
  std::uint32_t codepage = 0;
  std::vector<std::uint8_t> bytes;
};

// type -> name -> language -> data, each level in Windows directory order.
using LanguageMap = std::map<std::uint16_t, ResourceData>;
using NameMap = std::map<ResId, LanguageMap, ResIdLess>;
using ResourceTree = std::map<ResId, NameMap, ResIdLess>;

// The literal string type under which the runtime looks up its payload.
inline constexpr std::u16string_view kRcdataTypeName = u"RT_RCDATA";

// Adds or replaces the resource <string type "RT_RCDATA", name upper-cased>.
// A new entry gets language 0 (neutral). If the name already exists (compared
// ignoring case) its first language is kept, its codepage too, and every
// other language of that name is dropped, so exactly one entry remains.
void SetNamedRcdata(ResourceTree& tree, std::string_view name, std::vector<std::uint8_t> bytes);

// The first language's data of <"RT_RCDATA", name> (name compared ignoring
// case), or nullptr.
const ResourceData* FindNamedRcdata(const ResourceTree& tree, std::string_view name);

// Serialises a tree as the contents of a resource section that will be mapped
// at section_rva: directory tables, data entries, strings, then the data
// blocks, each 8-byte aligned. Sizes every part in a first pass, then writes
// into a buffer of exactly that size.
std::vector<std::uint8_t> BuildResourceSection(const ResourceTree& tree, std::uint32_t section_rva);
// The size BuildResourceSection() will produce (it does not depend on the
// RVA), so a caller can choose where the section goes before building it.
std::size_t ResourceSectionSize(const ResourceTree& tree);

// Decodes the resource directory whose root is at root_rva, mapping RVAs to
// file offsets through `sections`. Image::Parse() calls this; it is public so
// the tree reader can be tested on its own.
ResourceTree ParseResourceTree(std::span<const std::uint8_t> file, const std::vector<SectionHeader>& sections,
                               std::uint32_t root_rva);

// The PE checksum: 16-bit sums of the file with carries folded back in, the
// 4-byte checksum field counted as zero, plus the file length.
std::uint32_t ComputeChecksum(std::span<const std::uint8_t> file, std::size_t checksum_field_offset);

struct DataDirectory {
  std::uint32_t rva = 0;  // a file offset for the certificate table
  std::uint32_t size = 0;
};

// How Image::Write() placed the new resource section.
enum class Placement {
  RewrittenInPlace,  // fitted where the old one was, section unchanged in size
  Resized,           // the old one was last in file and image: grown/shrunk there
  Appended,          // a new .rsrc section after the last one
};

struct WriteResult {
  std::vector<std::uint8_t> file;
  Placement placement = Placement::Appended;
  std::vector<std::string> notes;  // things dropped or changed the user should know
};

class Image {
 public:
  // Throws Error on anything malformed; never reads outside `file`.
  static Image Parse(std::vector<std::uint8_t> file);

  bool is_pe32_plus() const { return pe32_plus_; }
  const std::vector<SectionHeader>& sections() const { return sections_; }
  DataDirectory Directory(std::size_t index) const;

  ResourceTree& resources() { return resources_; }
  const ResourceTree& resources() const { return resources_; }

  // Builds the new file with the current resource tree. Throws Error if the
  // image cannot take it (no room for a section header, too large...).
  WriteResult Write() const;

  static constexpr std::size_t kResourceDirectory = 2;
  static constexpr std::size_t kSecurityDirectory = 4;
  static constexpr std::size_t kBoundImportDirectory = 11;

 private:
  std::vector<std::uint8_t> file_;
  bool pe32_plus_ = false;
  std::uint32_t nt_offset_ = 0;        // "PE\0\0"
  std::uint32_t optional_offset_ = 0;  // optional header
  std::uint32_t section_table_offset_ = 0;
  std::uint32_t directory_count_ = 0;
  std::uint32_t directories_offset_ = 0;
  std::uint32_t section_alignment_ = 0;
  std::uint32_t file_alignment_ = 0;
  std::uint32_t size_of_headers_ = 0;
  std::uint32_t symbol_table_pointer_ = 0;
  std::vector<SectionHeader> sections_;
  ResourceTree resources_;
};

}  // namespace vlm::pe
