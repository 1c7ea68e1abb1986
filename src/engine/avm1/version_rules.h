#pragma once
// What the movie's version decides, in one place. Built once from the file
// header's version; code asks for a rule by name instead of comparing
// version numbers, so a behaviour that changes with the version is changed
// here and nowhere else.
namespace vlm::avm1 {

struct VersionRules {
  constexpr explicit VersionRules(int v)
      : version(v),
        caseSensitiveNames(v >= 7),
        ansiText(v <= 5),
        slashPaths(v <= 4),
        hasGlobal(v >= 6),
        hasSuper(v >= 6),
        invalidTargetIsRoot(v >= 5),
        undefinedTargetIsInvalid(v >= 7),
        callThisFromPath(v >= 5),
        thisFromTimeline(v >= 6),
        numericBooleans(v <= 4),
        divideByZeroError(v <= 4),
        emptyTextIsZero(v <= 4),
        textLeadingNumber(v <= 4),
        textHexOctal(v >= 6),
        undefinedIsNaN(v >= 7),
        undefinedText(v >= 7),
        textTruthByLength(v >= 7),
        nanStrictEqualsNaN(v <= 6),
        ownConstructorProperty(v <= 6),
        escapeLatin1(v <= 5),
        numberGlobals(v >= 5),
        focusRectAsNumber(v <= 5),
        accessorDepth(v >= 7 ? 65 : 1),
        hiddenFlags((v < 6 ? 0x80u : 0u) | (v == 6 ? 0x100u : 0u) | (v < 7 ? 0x400u : 0u) |
                    (v < 8 ? 0x1000u : 0u) | (v < 9 ? 0x2000u : 0u) | (v < 10 ? 0x4000u : 0u)) {}

  int version;

  // ---- Names and paths.
  bool caseSensitiveNames;        // "a" and "A" are different names
  bool ansiText;                  // strings in the code are Windows-1252
  bool slashPaths;                // targets are "/a/b:var" only; "." belongs to names, clips are no values
  bool hasGlobal;                 // "_global" names the global object
  bool hasSuper;                  // functions get a "super" local
  bool invalidTargetIsRoot;       // tellTarget to nothing addresses the root (else no target at all)
  bool undefinedTargetIsInvalid;  // SetTarget2(undefined) is an invalid target, not the empty path
  bool callThisFromPath;          // a call by path ("clip.f") runs with that object as this
  bool thisFromTimeline;          // "this" in a function without a this local names its timeline (else undefined)

  // ---- Conversions and operators.
  bool numericBooleans;      // comparisons and logic give 1/0; booleans print as "1"/"0"
  bool divideByZeroError;    // x / 0 gives the string "#ERROR#"
  bool emptyTextIsZero;      // an object whose value is "" is 0 as a number
  bool textLeadingNumber;    // text to number reads a leading decimal number, else 0
  bool textHexOctal;         // text to number also reads "0x1F" hex and "017" octal
  bool undefinedIsNaN;       // undefined and null are NaN as numbers (else 0)
  bool undefinedText;        // undefined is "undefined" as text (else "")
  bool textTruthByLength;    // a non-empty string is true (else: when it reads as a non-zero number)
  bool nanStrictEqualsNaN;   // NaN === NaN is true
  bool ownConstructorProperty;  // new objects and Extends prototypes get a "constructor" member

  // ---- Built-ins.
  bool escapeLatin1;       // escape/unescape work on Latin-1 bytes
  bool numberGlobals;      // NaN and Infinity are global names
  bool focusRectAsNumber;  // _focusrect reads as 1/0 (else a boolean)

  // ---- Property attributes.
  // How many calls of one property's getter and setter may be running at
  // once; an access beyond that uses the plain value.
  int accessorDepth;
  // The ASSetPropFlags bits that hide a property from this version's reads:
  // 0x80 only from 6, 0x100 not in 6, 0x400 only from 7, 0x1000 from 8,
  // 0x2000 from 9, 0x4000 from 10. A hidden property reads as absent and an
  // assignment replaces it; it still exists for hasOwnProperty and delete.
  uint32_t hiddenFlags;
};

}  // namespace vlm::avm1
