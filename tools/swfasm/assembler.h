#pragma once
// The assembler: source text in, movie out. See docs/swfasm.md for the
// language. Every problem in the source is thrown as a SourceError carrying
// the line it was found on.
#include <string_view>

#include "movie.h"
#include "source.h"
#include "swf_writer.h"

namespace swfasm {

// Reads the source into a movie model without serialising it.
Movie AssembleMovie(std::string_view source);

// Reads the source and returns the bytes of the .swf file.
Bytes Assemble(std::string_view source);

}  // namespace swfasm
