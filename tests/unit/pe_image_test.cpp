#include "pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using vlm::pe::ResId;
using Bytes = std::vector<std::uint8_t>;
namespace pe = vlm::pe;

namespace vlm_test {

// ---------------------------------------------------------------------------
// A small PE builder for tests: headers, sections and overlay laid out the
// way a linker would (FileAlignment 0x200, SectionAlignment 0x1000).

constexpr std::uint32_t kLfanew = 0x40;
constexpr std::uint32_t kFileHeader = kLfanew + 4;
constexpr std::uint32_t kOptional = kFileHeader + 20;

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct TestSection {
  std::string name;
  std::uint32_t rva;
  Bytes data;
};

struct TestImage {
  bool pe32_plus = false;
  std::uint32_t size_of_headers = 0x400;
  std::vector<TestSection> sections;
  Bytes overlay;
  std::uint32_t resource_rva = 0, resource_size = 0;
  std::uint32_t cert_offset = 0, cert_size = 0;
  std::uint32_t symbol_table = 0;

  std::uint32_t OptionalSize() const { return pe32_plus ? 0xF0 : 0xE0; }
  std::uint32_t SectionTable() const { return kOptional + OptionalSize(); }
  std::uint32_t Directories() const { return kOptional + (pe32_plus ? 112 : 96); }

  // File offsets of each section's raw data, as Build() lays them out.
  std::vector<std::uint32_t> RawPointers() const {
    std::vector<std::uint32_t> p;
    std::uint32_t at = size_of_headers;
    for (const auto& s : sections) {
      p.push_back(at);
      at += (static_cast<std::uint32_t>(s.data.size()) + 0x1FF) & ~0x1FFu;
    }
    return p;
  }

  Bytes Build() const {
    Bytes f(size_of_headers, 0);
    f[0] = 'M';
    f[1] = 'Z';
    Put32(f, 0x3C, kLfanew);
    f[kLfanew] = 'P';
    f[kLfanew + 1] = 'E';
    Put16(f, kFileHeader, 0x14C);
    Put16(f, kFileHeader + 2, static_cast<std::uint32_t>(sections.size()));
    Put32(f, kFileHeader + 8, symbol_table);
    Put16(f, kFileHeader + 16, OptionalSize());
    Put16(f, kFileHeader + 18, 0x102);
    Put16(f, kOptional, pe32_plus ? 0x20B : 0x10B);
    Put32(f, kOptional + 32, 0x1000);
    Put32(f, kOptional + 36, 0x200);
    std::uint32_t image_end = 0x1000;
    for (const auto& s : sections)
      image_end = std::max(image_end, (s.rva + static_cast<std::uint32_t>(s.data.size()) + 0xFFF) & ~0xFFFu);
    Put32(f, kOptional + 56, image_end);
    std::uint32_t initialized = 0;
    for (const auto& s : sections)
      initialized += (static_cast<std::uint32_t>(s.data.size()) + 0x1FF) & ~0x1FFu;
    Put32(f, kOptional + 8, initialized);
    Put32(f, kOptional + 60, size_of_headers);
    Put16(f, kOptional + 68, 3);
    Put32(f, kOptional + (pe32_plus ? 108 : 92), 16);
    Put32(f, Directories() + 8 * 2, resource_rva);
    Put32(f, Directories() + 8 * 2 + 4, resource_size);
    Put32(f, Directories() + 8 * 4, cert_offset);
    Put32(f, Directories() + 8 * 4 + 4, cert_size);
    const auto pointers = RawPointers();
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const auto& s = sections[i];
      const std::size_t h = SectionTable() + 40 * i;
      std::copy(s.name.begin(), s.name.end(), f.begin() + h);
      const std::uint32_t raw = (static_cast<std::uint32_t>(s.data.size()) + 0x1FF) & ~0x1FFu;
      Put32(f, h + 8, static_cast<std::uint32_t>(s.data.size()));
      Put32(f, h + 12, s.rva);
      Put32(f, h + 16, raw);
      Put32(f, h + 20, pointers[i]);
      Put32(f, h + 36, 0x40000040);
      f.resize(pointers[i] + raw, 0);
      std::copy(s.data.begin(), s.data.end(), f.begin() + pointers[i]);
    }
    f.insert(f.end(), overlay.begin(), overlay.end());
    return f;
  }
};

// Encodes a resource section from leaves given in file order, with a layout
// unlike the production writer's: each directory is followed at once by its
// subdirectories, data entries come next, then strings, then unaligned data.
struct Leaf {
  ResId type, name;
  std::uint16_t lang;
  std::uint32_t codepage;
  Bytes data;
};

Bytes EncodeResources(const std::vector<Leaf>& leaves, std::uint32_t rva) {
  Bytes out;
  struct Fixup {
    std::size_t at;
    std::u16string text;
  };
  std::vector<Fixup> string_fixups;
  std::vector<std::pair<std::size_t, std::size_t>> data_fixups;  // entry field, leaf index

  // Distinct keys at one level, in order of first appearance among `idx`.
  auto group = [&](const std::vector<std::size_t>& idx, auto key_of) {
    std::vector<std::pair<ResId, std::vector<std::size_t>>> groups;
    for (std::size_t i : idx) {
      const ResId k = key_of(leaves[i]);
      auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == k; });
      if (it == groups.end()) {
        groups.push_back({k, {}});
        it = groups.end() - 1;
      }
      it->second.push_back(i);
    }
    return groups;
  };
  auto emit = [&](auto&& self, const std::vector<std::size_t>& idx, int level) -> void {
    auto groups = level == 0   ? group(idx, [](const Leaf& l) { return l.type; })
                  : level == 1 ? group(idx, [](const Leaf& l) { return l.name; })
                               : group(idx, [](const Leaf& l) { return ResId::Number(l.lang); });
    const std::size_t dir = out.size();
    std::size_t named = 0;
    for (const auto& g : groups) named += g.first.is_number() ? 0 : 1;
    out.resize(dir + 16 + 8 * groups.size(), 0);
    Put16(out, dir + 12, static_cast<std::uint32_t>(named));
    Put16(out, dir + 14, static_cast<std::uint32_t>(groups.size() - named));
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const std::size_t entry = dir + 16 + 8 * i;
      if (groups[i].first.is_number())
        Put32(out, entry, groups[i].first.number());
      else
        string_fixups.push_back({entry, groups[i].first.text()});
      if (level < 2) {
        Put32(out, entry + 4, static_cast<std::uint32_t>(out.size()) | 0x80000000u);
        self(self, groups[i].second, level + 1);
      } else {
        data_fixups.push_back({entry + 4, groups[i].second.front()});
      }
    }
  };
  std::vector<std::size_t> all(leaves.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  emit(emit, all, 0);

  std::vector<std::size_t> entry_of(leaves.size());
  for (const auto& [field, leaf] : data_fixups) {
    entry_of[leaf] = out.size();
    Put32(out, field, static_cast<std::uint32_t>(out.size()));
    out.resize(out.size() + 16, 0);
  }
  for (const auto& fx : string_fixups) {
    Put32(out, fx.at, static_cast<std::uint32_t>(out.size()) | 0x80000000u);
    Put16(out, out.size(), static_cast<std::uint32_t>(fx.text.size()));
    for (char16_t c : fx.text) Put16(out, out.size(), c);
  }
  for (const auto& [field, leaf] : data_fixups) {
    const Leaf& l = leaves[leaf];
    Put32(out, entry_of[leaf], rva + static_cast<std::uint32_t>(out.size()));
    Put32(out, entry_of[leaf] + 4, static_cast<std::uint32_t>(l.data.size()));
    Put32(out, entry_of[leaf] + 8, l.codepage);
    out.insert(out.end(), l.data.begin(), l.data.end());
  }
  return out;
}

const std::vector<Leaf>& RuntimeResources() {
  static const std::vector<Leaf> leaves = {
      {ResId::Number(14), ResId::Text(u"MAINICON"), 1033, 0, Text("group icon")},
      {ResId::Number(3), ResId::Number(1), 1033, 0, Text("icon pixels")},
      {ResId::Number(16), ResId::Number(1), 1033, 1200, Text("version info")},
      {ResId::Number(24), ResId::Number(1), 1033, 0, Text("<manifest/>")},
  };
  return leaves;
}

// A runtime-like image: .text, .data, .rsrc with icon/version/manifest, and
// .reloc after it (so .rsrc is not the last section), as MinGW lays it out.
TestImage RuntimeLike(bool rsrc_last = false, std::vector<Leaf> resources = RuntimeResources()) {
  TestImage img;
  img.sections.push_back({".text", 0x1000, Bytes(0x300, 0xCC)});
  img.sections.push_back({".data", 0x2000, Text("some initialised data")});
  const Bytes rsrc = EncodeResources(resources, 0x3000);
  img.sections.push_back({".rsrc", 0x3000, rsrc});
  if (!rsrc_last) img.sections.push_back({".reloc", 0x4000, Bytes(0x40, 0x11)});
  img.resource_rva = 0x3000;
  img.resource_size = static_cast<std::uint32_t>(rsrc.size());
  return img;
}

// Used by the vlmpack command-line tests as their runtime.
Bytes SampleRuntime() { return RuntimeLike().Build(); }

}  // namespace vlm_test

namespace {

using namespace vlm_test;

// (type, name, language, codepage, bytes) of every leaf, in tree order.
using Flat = std::vector<std::tuple<std::string, std::string, int, std::uint32_t, Bytes>>;
Flat Flatten(const pe::ResourceTree& tree) {
  Flat f;
  for (const auto& [type, names] : tree)
    for (const auto& [name, langs] : names)
      for (const auto& [lang, data] : langs)
        f.emplace_back(type.Display(), name.Display(), lang, data.codepage, data.bytes);
  return f;
}

std::string Message(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const pe::Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ResIdOrder, NamesFirstCaseInsensitivelyThenIdsAscending) {
  // Upper-casing decides 'abd' > 'ABC' and '_' > 'Z' although raw code units
  // would say otherwise; 'A' and 'a' stay two distinct keys.
  const std::vector<ResId> expected = {
      ResId::Text(u"A"), ResId::Text(u"a"), ResId::Text(u"ABC"),   ResId::Text(u"abd"),
      ResId::Text(u"B"), ResId::Text(u"Z"), ResId::Text(u"_"),     ResId::Number(0),
      ResId::Number(2),  ResId::Number(10), ResId::Number(0xFFFF),
  };
  std::vector<ResId> shuffled(expected.rbegin(), expected.rend());
  std::rotate(shuffled.begin(), shuffled.begin() + 4, shuffled.end());
  std::sort(shuffled.begin(), shuffled.end(), pe::ResIdLess());
  EXPECT_EQ(shuffled, expected);
}

TEST(PeImage, ReadsResourceTreeWithStringAndIdKeys) {
  // Deliberately unsorted in the file: the reader must not depend on order.
  std::vector<Leaf> leaves = RuntimeResources();
  leaves.push_back({ResId::Text(u"RT_RCDATA"), ResId::Text(u"FLASHRES"), 1049, 1251, Text("ru")});
  leaves.push_back({ResId::Text(u"RT_RCDATA"), ResId::Text(u"FLASHRES"), 1033, 1252, Text("en")});
  for (bool plus : {false, true}) {
    TestImage t = RuntimeLike(false, leaves);
    t.pe32_plus = plus;
    const pe::Image img = pe::Image::Parse(t.Build());
    EXPECT_EQ(img.is_pe32_plus(), plus);
    const Flat expected = {
        {"RT_RCDATA", "FLASHRES", 1033, 1252, Text("en")}, {"RT_RCDATA", "FLASHRES", 1049, 1251, Text("ru")},
        {"#3", "#1", 1033, 0, Text("icon pixels")},        {"#14", "MAINICON", 1033, 0, Text("group icon")},
        {"#16", "#1", 1033, 1200, Text("version info")},   {"#24", "#1", 1033, 0, Text("<manifest/>")},
    };
    EXPECT_EQ(Flatten(img.resources()), expected) << "pe32+ " << plus;
  }
}

// Walks a built resource section the way the Windows loader's binary search
// needs it and checks every directory's order, counts and data placement.
void CheckSectionLayout(const Bytes& s, std::uint32_t rva, std::uint32_t dir, int level) {
  const std::uint32_t named = s[dir + 12] | s[dir + 13] << 8;
  const std::uint32_t ids = s[dir + 14] | s[dir + 15] << 8;
  std::vector<ResId> keys;
  for (std::uint32_t i = 0; i < named + ids; ++i) {
    const std::uint32_t name = Get32(s, dir + 16 + 8 * i);
    const std::uint32_t target = Get32(s, dir + 16 + 8 * i + 4);
    ASSERT_EQ((name & 0x80000000u) != 0, i < named) << "named entries must come first";
    if (i < named) {
      const std::uint32_t at = name & 0x7FFFFFFF;
      ASSERT_EQ(at % 2, 0u);
      std::u16string text;
      for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(s[at] | s[at + 1] << 8); ++k)
        text.push_back(static_cast<char16_t>(s[at + 2 + 2 * k] | s[at + 3 + 2 * k] << 8));
      keys.push_back(ResId::Text(text));
    } else {
      keys.push_back(ResId::Number(static_cast<std::uint16_t>(name)));
    }
    if (level < 2) {
      ASSERT_TRUE(target & 0x80000000u);
      CheckSectionLayout(s, rva, target & 0x7FFFFFFF, level + 1);
    } else {
      ASSERT_FALSE(target & 0x80000000u);
      ASSERT_EQ(target % 4, 0u);
      const std::uint32_t data_rva = Get32(s, target);
      const std::uint32_t size = Get32(s, target + 4);
      EXPECT_EQ(data_rva % 8, 0u) << "data blocks are 8-byte aligned";
      EXPECT_GE(data_rva, rva);
      EXPECT_LE(data_rva - rva + size, s.size());
    }
  }
  for (std::size_t i = 1; i < keys.size(); ++i)
    EXPECT_TRUE(pe::ResIdLess()(keys[i - 1], keys[i]))
        << "directory at " << dir << ": " << keys[i - 1].Display() << " before " << keys[i].Display();
}

TEST(PeImage, WrittenSectionIsSortedAlignedAndReadsBack) {
  pe::ResourceTree tree = pe::Image::Parse(RuntimeLike().Build()).resources();
  pe::SetNamedRcdata(tree, "settings_b", Text("odd-sized 123"));
  pe::SetNamedRcdata(tree, "Z_LAST", Text("z"));
  pe::SetNamedRcdata(tree, "a.first", Bytes{});
  tree[ResId::Text(u"custom")][ResId::Text(u"MiXed")][7] = {5, Text("mixed")};
  const std::uint32_t rva = 0x7000;
  const Bytes section = pe::BuildResourceSection(tree, rva);
  EXPECT_EQ(section.size(), pe::ResourceSectionSize(tree));
  CheckSectionLayout(section, rva, 0, 0);

  const std::vector<pe::SectionHeader> sections = {
      {".rsrc", 0, rva, static_cast<std::uint32_t>(section.size()), 0, 0}};
  EXPECT_EQ(Flatten(pe::ParseResourceTree(section, sections, rva)), Flatten(tree));
}

TEST(SetNamedRcdata, AddsNeutralUpperCasedEntry) {
  pe::ResourceTree tree = pe::Image::Parse(RuntimeLike().Build()).resources();
  const Flat before = Flatten(tree);
  pe::SetNamedRcdata(tree, "flashRes", Text("movie"));
  Flat expected = before;
  expected.insert(expected.begin(), {"RT_RCDATA", "FLASHRES", 0, 0, Text("movie")});
  EXPECT_EQ(Flatten(tree), expected);
  ASSERT_NE(pe::FindNamedRcdata(tree, "FlashRes"), nullptr);
  EXPECT_EQ(pe::FindNamedRcdata(tree, "FlashRes")->bytes, Text("movie"));
  EXPECT_EQ(pe::FindNamedRcdata(tree, "INIRES"), nullptr);
}

TEST(SetNamedRcdata, ReplacesKeepingFirstLanguageAndDroppingOthers) {
  pe::ResourceTree tree;
  auto& names = tree[ResId::Text(u"RT_RCDATA")];
  names[ResId::Text(u"FLASHRES")][1049] = {1251, Text("ru")};
  names[ResId::Text(u"FLASHRES")][1033] = {1252, Text("en")};
  names[ResId::Text(u"FlashRes")][0] = {0, Text("mixed case")};
  names[ResId::Text(u"OTHER")][0] = {0, Text("other")};
  tree[ResId::Number(10)][ResId::Text(u"FLASHRES")][0] = {0, Text("numeric RT_RCDATA type")};

  pe::SetNamedRcdata(tree, "flashres", Text("new"));
  const Flat expected = {
      {"RT_RCDATA", "FLASHRES", 1033, 1252, Text("new")},
      {"RT_RCDATA", "OTHER", 0, 0, Text("other")},
      {"#10", "FLASHRES", 0, 0, Text("numeric RT_RCDATA type")},
  };
  EXPECT_EQ(Flatten(tree), expected);
}

// The header fields a loader relies on, checked against the section table.
void CheckHeaders(const Bytes& f, const pe::Image& img) {
  const std::uint32_t lfanew = Get32(f, 0x3C);
  const std::size_t opt = lfanew + 24;
  std::uint64_t end = 0;
  for (const auto& s : img.sections()) {
    end = std::max<std::uint64_t>(end, s.virtual_address + std::max(s.virtual_size, s.raw_size));
    EXPECT_EQ(s.raw_size % 0x200, 0u) << s.name;
    EXPECT_EQ(s.virtual_address % 0x1000, 0u) << s.name;
  }
  EXPECT_EQ(Get32(f, opt + 56), (end + 0xFFF) & ~0xFFFull) << "SizeOfImage";
  EXPECT_EQ(Get32(f, opt + 64), pe::ComputeChecksum(f, opt + 64)) << "CheckSum";
  const auto dir = img.Directory(pe::Image::kResourceDirectory);
  const auto rsrc = std::find_if(img.sections().begin(), img.sections().end(),
                                 [&](const auto& s) { return s.virtual_address == dir.rva; });
  ASSERT_NE(rsrc, img.sections().end());
  EXPECT_EQ(rsrc->name, ".rsrc");
  EXPECT_LE(dir.size, rsrc->raw_size);
}

// Every leaf except those named FLASHRES, which the tests below replace.
Flat Others(const pe::ResourceTree& tree) {
  Flat f = Flatten(tree);
  std::erase_if(f, [](const auto& leaf) { return std::get<1>(leaf) == "FLASHRES"; });
  return f;
}

TEST(PeImage, WritePlacesSectionByLayoutAndRepacksWithoutGrowingTheTable) {
  std::vector<Leaf> with_big_movie = RuntimeResources();
  with_big_movie.push_back({ResId::Text(u"RT_RCDATA"), ResId::Text(u"FLASHRES"), 0, 0, Bytes(3000, 1)});
  TestImage no_resources = RuntimeLike(false, {});
  no_resources.resource_rva = no_resources.resource_size = 0;
  no_resources.sections.erase(no_resources.sections.begin() + 2);

  const struct {
    const char* what;
    TestImage image;
    std::size_t movie_size;
    pe::Placement first, second;
  } cases[] = {
      {"rsrc last: resized", RuntimeLike(true), 5000, pe::Placement::Resized, pe::Placement::Resized},
      {"rsrc before .reloc, new tree fits: rewritten in place", RuntimeLike(false, with_big_movie), 40,
       pe::Placement::RewrittenInPlace, pe::Placement::Appended},
      {"rsrc before .reloc, grows: appended", RuntimeLike(false), 5000, pe::Placement::Appended,
       pe::Placement::Resized},
      {"no resources yet: appended", no_resources, 10, pe::Placement::Appended, pe::Placement::Resized},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pe::Image img = pe::Image::Parse(c.image.Build());
    const Flat kept = Others(img.resources());
    const Bytes movie(c.movie_size, 0x5A);
    pe::SetNamedRcdata(img.resources(), "FLASHRES", movie);
    const pe::WriteResult first = img.Write();
    EXPECT_EQ(first.placement, c.first);
    EXPECT_TRUE(first.notes.empty());

    const pe::Image out = pe::Image::Parse(first.file);
    CheckHeaders(first.file, out);
    ASSERT_NE(pe::FindNamedRcdata(out.resources(), "FLASHRES"), nullptr);
    EXPECT_EQ(pe::FindNamedRcdata(out.resources(), "FLASHRES")->bytes, movie);
    EXPECT_EQ(Others(out.resources()), kept) << "existing resources survive unchanged";
    EXPECT_EQ(out.sections().size(), c.image.sections.size() + (c.first == pe::Placement::Appended ? 1 : 0));
    // Code and data keep their bytes and their place.
    const auto pointers = c.image.RawPointers();
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_TRUE(std::equal(c.image.sections[i].data.begin(), c.image.sections[i].data.end(),
                             first.file.begin() + pointers[i]));

    // Packing the packed file again with more data: once the resources are
    // in the last section they stay there.
    pe::Image again = pe::Image::Parse(first.file);
    pe::SetNamedRcdata(again.resources(), "flashres", Bytes(c.movie_size * 2 + 9000, 0x33));
    pe::SetNamedRcdata(again.resources(), "INIRES", Text("[x]"));
    const pe::WriteResult second = again.Write();
    EXPECT_EQ(second.placement, c.second);
    const pe::Image out2 = pe::Image::Parse(second.file);
    CheckHeaders(second.file, out2);
    EXPECT_EQ(out2.sections().size(), out.sections().size() + (c.second == pe::Placement::Appended ? 1 : 0));
    EXPECT_EQ(pe::FindNamedRcdata(out2.resources(), "FLASHRES")->bytes.size(), c.movie_size * 2 + 9000);
    EXPECT_EQ(Flatten(out2.resources()).size(), kept.size() + 2) << "one entry per name";
  }
}

TEST(PeImage, SizeOfInitializedDataFollowsTheResourceSection) {
  const Bytes original = RuntimeLike(false).Build();
  const std::uint32_t before = Get32(original, kOptional + 8);
  pe::Image img = pe::Image::Parse(original);
  pe::SetNamedRcdata(img.resources(), "FLASHRES", Bytes(0x1000, 1));
  const pe::WriteResult r = img.Write();
  ASSERT_EQ(r.placement, pe::Placement::Appended);
  const pe::Image out = pe::Image::Parse(r.file);
  EXPECT_EQ(Get32(r.file, kOptional + 8), before + out.sections().back().raw_size);
}

TEST(PeImage, OverlayIsKeptAndSymbolTablePointerFollowsIt) {
  TestImage t = RuntimeLike(true);
  t.overlay = Text("SYMBOLS-AND-STRINGS");
  const Bytes original = t.Build();
  const std::uint32_t overlay_at = static_cast<std::uint32_t>(original.size() - t.overlay.size());
  t.symbol_table = overlay_at + 8;  // "AND-STRINGS"
  pe::Image img = pe::Image::Parse(t.Build());
  pe::SetNamedRcdata(img.resources(), "FLASHRES", Bytes(3000, 1));
  const Bytes out = img.Write().file;
  ASSERT_GT(out.size(), original.size());
  EXPECT_TRUE(std::equal(t.overlay.begin(), t.overlay.end(), out.end() - t.overlay.size()));
  const std::uint32_t symbols = Get32(out, kFileHeader + 8);
  EXPECT_EQ(std::string(out.begin() + symbols, out.end()), "AND-STRINGS");
}

TEST(PeImage, CertificateIsDroppedWithANote) {
  TestImage t = RuntimeLike(true);
  t.overlay = Text("keep-me!CERTIFICATE-BYTES");
  const std::uint32_t overlay_at = static_cast<std::uint32_t>(t.Build().size() - t.overlay.size());
  t.cert_offset = overlay_at + 8;
  t.cert_size = 17;
  pe::Image img = pe::Image::Parse(t.Build());
  pe::SetNamedRcdata(img.resources(), "FLASHRES", Bytes(10, 1));
  const pe::WriteResult r = img.Write();
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_NE(r.notes[0].find("signature"), std::string::npos);
  const pe::Image out = pe::Image::Parse(r.file);
  EXPECT_EQ(out.Directory(pe::Image::kSecurityDirectory).rva, 0u);
  EXPECT_EQ(out.Directory(pe::Image::kSecurityDirectory).size, 0u);
  const std::string tail(r.file.end() - 8, r.file.end());
  EXPECT_EQ(tail, "keep-me!");
}

TEST(PeImage, RefusesWhenHeadersHaveNoRoomForAnotherSection) {
  // Five section headers end exactly at 0x200, where the first section starts.
  TestImage full = RuntimeLike(false);
  full.size_of_headers = 0x200;
  full.sections.push_back({".tls", 0x5000, Bytes(8, 0)});
  ASSERT_EQ(full.SectionTable() + 40 * full.sections.size(), 0x200u);
  pe::Image img = pe::Image::Parse(full.Build());
  pe::SetNamedRcdata(img.resources(), "FLASHRES", Bytes(5000, 1));
  EXPECT_NE(Message([&] { img.Write(); }).find("no room in the headers"), std::string::npos);

  // Bytes in use right after the section table also leave no room.
  TestImage busy = RuntimeLike(false);
  Bytes f = busy.Build();
  f[busy.SectionTable() + 40 * busy.sections.size() + 3] = 0xEE;
  pe::Image img2 = pe::Image::Parse(f);
  pe::SetNamedRcdata(img2.resources(), "FLASHRES", Bytes(5000, 1));
  EXPECT_NE(Message([&] { img2.Write(); }).find("are in use"), std::string::npos);
}

TEST(Checksum, HandComputedValues) {
  const struct {
    Bytes file;
    std::size_t field;
    std::uint32_t sum;
  } cases[] = {
      {{0x01, 0x02, 0x03, 0x04}, 100, 0x0201 + 0x0403 + 4},
      {{0xFF, 0xFF, 0x02, 0x00}, 100, 0x0002 + 4},                                 // carry folded back in
      {{0x01, 0x02, 0x03}, 100, 0x0201 + 0x0003 + 3},                              // odd length
      {{0x11, 0x22, 0xAA, 0xBB, 0xCC, 0xDD, 0x33, 0x44}, 2, 0x2211 + 0x4433 + 8},  // field counts as 0
      {{0x11, 0xAA, 0xBB, 0xCC, 0xDD, 0x22}, 1, 0x0011 + 0x2200 + 6},              // unaligned field
  };
  for (const auto& c : cases) EXPECT_EQ(pe::ComputeChecksum(c.file, c.field), c.sum);
}

// Offsets inside the .rsrc section of OneLeafImage(), as EncodeResources lays
// out one type/name/language: three one-entry directories, a data entry, data.
constexpr std::uint32_t kRootEntry = 16, kTypeDir = 24, kTypeEntry = 40, kNameDir = 48, kNameEntry = 64,
                        kDataEntry = 72;

TestImage OneLeafImage() {
  return RuntimeLike(false, {{ResId::Number(10), ResId::Number(1), 0, 0, Text("payload")}});
}

TEST(PeImage, MalformedInputGivesLocatedErrors) {
  const TestImage t = OneLeafImage();
  const Bytes good = t.Build();
  ASSERT_NO_THROW(pe::Image::Parse(good));
  const std::size_t rsrc = t.RawPointers()[2];
  const std::size_t table = t.SectionTable();
  const struct {
    const char* what;
    std::function<void(Bytes&)> mutate;
    const char* message;
  } cases[] = {
      {"empty file", [](Bytes& f) { f.clear(); }, "DOS header runs past end of file at offset 0x0"},
      {"no MZ", [](Bytes& f) { f[0] = 'X'; }, "no MZ signature"},
      {"e_lfanew past end", [](Bytes& f) { Put32(f, 0x3C, 0xFFFFFFF0); }, "PE header"},
      {"no PE signature", [](Bytes& f) { f[kLfanew] = 'N'; }, "no PE signature at offset 0x40"},
      {"absurd section count", [](Bytes& f) { Put16(f, kFileHeader + 2, 0xFFFF); },
       "section table runs past end of file at offset 0x138"},
      {"unknown magic", [](Bytes& f) { Put16(f, kOptional, 0x999); }, "unknown optional header magic"},
      {"too many directories", [](Bytes& f) { Put32(f, kOptional + 92, 0x10000000); }, "data directories"},
      {"zero FileAlignment", [](Bytes& f) { Put32(f, kOptional + 36, 0); }, "bad alignment"},
      {"section data past end", [&](Bytes& f) { Put32(f, table + 40 * 2 + 20, 0x7FFFFF00); },
       "raw data of section '.rsrc' runs past end of file"},
      {"resource RVA outside sections", [&](Bytes& f) { Put32(f, t.Directories() + 16, 0x90000); },
       "resource directory at RVA 0x90000 is not inside any section"},
      {"absurd entry count", [&](Bytes& f) { Put16(f, rsrc + 12, 0xFFFF); },
       "resource directory with 65536 entries"},
      {"loop back to the root", [&](Bytes& f) { Put32(f, rsrc + kTypeEntry + 4, 0x80000000u); },
       "reached twice"},
      {"string name past the end", [&](Bytes& f) { Put32(f, rsrc + kRootEntry, 0x8000F000u); },
       "resource name string"},
      {"string length past the end",
       [&](Bytes& f) {
         Put32(f, rsrc + kRootEntry, 0x80000000u | kDataEntry);
         Put16(f, rsrc + kDataEntry, 0xFFFF);
       },
       "resource name string"},
      {"data where a directory belongs", [&](Bytes& f) { Put32(f, rsrc + kRootEntry + 4, kDataEntry); },
       "expected a subdirectory"},
      {"fourth level", [&](Bytes& f) { Put32(f, rsrc + kNameEntry + 4, 0x80000000u | kNameDir); },
       "fourth directory level"},
      {"data RVA outside sections", [&](Bytes& f) { Put32(f, rsrc + kDataEntry, 0x123456); },
       "resource data at RVA 0x123456"},
      {"data size past section", [&](Bytes& f) { Put32(f, rsrc + kDataEntry + 4, 0x10000); },
       "not inside any section's file data"},
      {"string language", [&](Bytes& f) { Put32(f, rsrc + kNameEntry, 0x80000000u | (kTypeDir + 12)); },
       "is a string, not an ID"},
  };
  for (const auto& c : cases) {
    Bytes f = good;
    c.mutate(f);
    const std::string m = Message([&] { pe::Image::Parse(f); });
    EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": got \"" << m << "\"";
  }
}

TEST(PeImage, OverlappingDataEntriesCannotMultiplyTheFile) {
  // Three one-leaf types; EncodeResources puts their data entries at 184, 200
  // and 216 (after a 3-entry root and three pairs of one-entry directories).
  std::vector<Leaf> leaves;
  for (std::uint16_t type : {1, 2, 3})
    leaves.push_back({ResId::Number(type), ResId::Number(1), 0, 0, Text("d")});
  TestImage t = RuntimeLike(false, leaves);
  t.sections[0].data.resize(0x1000, 0xCC);
  Bytes f = t.Build();
  const std::size_t rsrc = t.RawPointers()[2];
  for (std::size_t entry : {184, 200, 216}) {
    Put32(f, rsrc + entry, 0x1000);  // all of .text, three times over
    Put32(f, rsrc + entry + 4, 0x1000);
  }
  ASSERT_LT(f.size(), 0x3000u);
  EXPECT_NE(Message([&] { pe::Image::Parse(f); }).find("more bytes than the file holds"), std::string::npos);
}

// Parses a damaged image; whatever parses and writes must give a file that
// parses again with the same resources. Only pe::Error may escape from the
// reading and writing; none at all from re-reading the output.
enum class Outcome { Rejected, Written };
Outcome ParseWriteReparse(const Bytes& f) {
  pe::Image img;
  pe::WriteResult r;
  try {
    img = pe::Image::Parse(f);
    pe::SetNamedRcdata(img.resources(), "FLASHRES", Text("FWS movie"));
    r = img.Write();
  } catch (const pe::Error&) {
    return Outcome::Rejected;
  }
  try {
    EXPECT_EQ(Flatten(pe::Image::Parse(r.file).resources()), Flatten(img.resources()));
  } catch (const pe::Error& e) {
    ADD_FAILURE() << "output does not parse: " << e.what();
  }
  return Outcome::Written;
}

TEST(PeImage, TruncatedAndCorruptedImagesFailCleanly) {
  TestImage t = OneLeafImage();
  t.sections[2].data = EncodeResources(RuntimeResources(), 0x3000);
  const Bytes good = t.Build();
  std::map<Outcome, int> seen;
  for (std::size_t n = 0; n <= good.size(); ++n)
    ++seen[ParseWriteReparse(Bytes(good.begin(), good.begin() + n))];
  EXPECT_EQ(seen[Outcome::Written], 1) << "only the whole file is complete";

  std::mt19937 rng(1234);
  const std::size_t rsrc = t.RawPointers()[2];
  seen.clear();
  for (int i = 0; i < 3000; ++i) {
    Bytes f = good;
    for (int k = 0; k < 3; ++k) {
      // Aim at the headers and the resource tree, where the structure is.
      const std::size_t at = (rng() % 2) ? rng() % 0x200 : rsrc + rng() % 0x100;
      f[at] = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0xFF : rng());
    }
    ++seen[ParseWriteReparse(f)];
  }
  // Both outcomes must be common, or the damage is not reaching the structure.
  EXPECT_GT(seen[Outcome::Rejected], 300);
  EXPECT_GT(seen[Outcome::Written], 300);
}

}  // namespace
