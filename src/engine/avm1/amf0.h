#pragma once
// AMF0, the format shared objects are stored in, and the .sol file that
// holds one shared object's data:
//
//   00 BF, u32 length of the rest, "TCSO" 00 04 00 00 00 00,
//   u16 name length, name, u32 AMF version (0),
//   then each property: u16 name length, name, value, one 00 byte.
//
// All numbers big-endian. Values: 00 number, 01 boolean, 02 string,
// 03 object (named values ending 00 00 09), 05 null, 06 undefined,
// 07 reference to an earlier object, 08 ECMA array (u32 count, then like an
// object), 0A strict array (u32 count, values), 0B date (number, s16 zone),
// 0C long string, 10 typed object (class name, then like an object).
#include <optional>
#include <string>

#include "avm1/runtime.h"

namespace vlm::avm1 {

// The .sol bytes of a shared object named `name` whose data is `data`'s
// enumerable properties. Functions and display objects are left out; an
// object met again is written as a reference.
std::string EncodeSol(Runtime& rt, const std::string& name, Object* data);

// Reads a .sol file's properties onto `data`. False (and `data` untouched)
// when the bytes are not a complete, well-formed store.
bool DecodeSol(Runtime& rt, const std::string& bytes, Object* data);

}  // namespace vlm::avm1
