#pragma once
// What the movie's file, process and resource commands do to the machine, as
// the command bridge sees it: one effect per call, so the commands run
// natively against a recorder in tests. Paths and texts are 8-bit ANSI; file
// contents are bytes. Failures are thrown as the framework's errors with the
// texts users see ("Cannot open file %s", "Cannot create file %s",
// "Resource %s not found").
#include <string>

class MachineOperations {
 public:
  virtual ~MachineOperations() = default;

  // The whole file, opened for reading with other writers shut out.
  virtual std::string ReadFileToString(const std::string& path) = 0;
  // Creates or truncates the file and writes the bytes.
  virtual void WriteStringToFile(const std::string& path, const std::string& data) = 0;

  // The process's current folder, and putting it back (a failure raises the
  // platform's input-output error).
  virtual std::string CurrentFolder() = 0;
  virtual void SetCurrentFolder(const std::string& path) = 0;

  // The system temporary folder, ending with a backslash.
  virtual std::string TempFolder() = 0;
  // A file or a folder of that exact name exists.
  virtual bool PathExists(const std::string& path) = 0;
  // Deletes the file; the outcome is not reported.
  virtual void DeleteFileQuietly(const std::string& path) = 0;
  // Whether the program's own executable holds a resource of that name (any
  // letter case) under the type "RT_RCDATA".
  virtual bool HasResource(const std::string& name) = 0;
  // Writes that resource's bytes to the path.
  virtual void SaveResourceToFile(const std::string& name, const std::string& path) = 0;

  // Hands the text to the shell's open operation; nothing is reported.
  virtual void ShellOpen(const std::string& what) = 0;
};
