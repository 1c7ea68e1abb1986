#pragma once
// Action code: the lines of an action block (a DoAction or DoInitAction tag, a
// button condition, a clip event) assembled into action records.
//
// One line is one action: a mnemonic and its operands, a macro that expands to
// a few actions (trace "text", fscommand ...), a label ("name:"), or a block
// holding more actions (function, function2, with, try / catch / finally)
// whose size the assembler writes into the action that opens it. Branch
// offsets, skip counts and sizes given as labels are filled in once the whole
// list is laid out, so a label may be used before the line that defines it.
#include <vector>

#include "source.h"
#include "swf_writer.h"

namespace swfasm {

// Assembles one action list. Labels and the constant pool belong to the
// list: a label is visible everywhere in it, function bodies included, and a
// string pushed after a "constants" line that holds it is written as a
// reference to that pool entry. The end-of-actions byte (0) is appended when
// endFlag is set. Throws SourceError naming the offending line.
Bytes AssembleActions(const std::vector<Directive>& lines, bool endFlag = true);

}  // namespace swfasm
