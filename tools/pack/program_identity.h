// The packed program's own face in Explorer: its icon (from a .ico file,
// replacing the icon group the runtime carries) and its version information
// (product name, version, company, description, copyright).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pe_image.h"

namespace vlm::pack {

class IdentityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One image of an .ico file.
struct IconImage {
  std::uint8_t width = 0, height = 0, colors = 0;
  std::uint16_t planes = 0, bitCount = 0;
  std::vector<std::uint8_t> bytes;  // the image as stored (a DIB or a PNG)
};

// Decodes an .ico file; throws IdentityError saying what is wrong.
std::vector<IconImage> ParseIconFile(const std::vector<std::uint8_t>& file);

// Replaces every icon group of the tree (and the icons they use) with one
// group of these images, under the name of the runtime's first group.
void SetProgramIcon(pe::ResourceTree& tree, const std::vector<IconImage>& images);

struct VersionInfo {
  std::string productName, version, company, description, copyright;
  bool Empty() const {
    return productName.empty() && version.empty() && company.empty() && description.empty() && copyright.empty();
  }
};

// "1", "1.2", "1.2.3" or "1.2.3.4", each part 0..65535: the four numbers.
std::optional<std::array<std::uint16_t, 4>> ParseVersionNumber(const std::string& text);

// The VS_VERSIONINFO resource for the given fields (UTF-8 text; empty fields
// are left out, the version defaults to 1.0.0.0).
std::vector<std::uint8_t> BuildVersionResource(const VersionInfo& info, const std::string& originalFilename);

// Replaces the tree's version resource (type 16) with this one.
void SetVersionInfo(pe::ResourceTree& tree, const VersionInfo& info, const std::string& originalFilename);

// Reads the string values back out of a VS_VERSIONINFO resource (for --show
// and tests): name -> value.
std::vector<std::pair<std::string, std::string>> ReadVersionStrings(const std::vector<std::uint8_t>& resource);

}  // namespace vlm::pack
