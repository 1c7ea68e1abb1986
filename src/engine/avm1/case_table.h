#pragma once
// One-to-one case mapping of UTF-16 units (see case_table.cpp).
namespace vlm::avm1 {

char16_t ToLowerChar(char16_t c);
char16_t ToUpperChar(char16_t c);

}  // namespace vlm::avm1
