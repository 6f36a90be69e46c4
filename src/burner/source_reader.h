#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "compilation/files_queue_entry.h"
#include "platform/input_file.h"

namespace corvane {

class TAudioStream;

// Reads the bytes of one read job as CD data, however its source holds them: raw, with its
// samples' bytes swapped, or decoded.
class TSourceReader {
 public:
  TSourceReader();
  ~TSourceReader();
  TSourceReader(const TSourceReader&) = delete;
  TSourceReader& operator=(const TSourceReader&) = delete;

  // Opens the job's file and places the reader at its offset. A decoded file stays open for
  // the next job of the same file that starts where this one ends. False, with ErrorText().
  bool Open(const TFilesQue& entry);
  // Reads count bytes at the job's next position into buffer. Past a raw source's audio the
  // bytes are silence. Returns the bytes delivered, or -1 with ErrorText(): also when the file
  // changed since the compilation measured it, rather than burn what it holds now.
  std::int64_t Read(std::uint8_t* buffer, std::int64_t count);
  const std::string& ErrorText() const { return errorText_; }

 private:
  std::int64_t ReadRaw(std::uint8_t* buffer, std::int64_t count);
  std::int64_t ReadDecoded(std::uint8_t* buffer, std::int64_t count);

  TFilesQue entry_;
  std::int64_t position_ = 0;  // byte of the source's data the next read starts at
  platform::InputFile file_;
  std::unique_ptr<TAudioStream> stream_;
  std::string streamFile_;
  std::string errorText_;
};

}  // namespace corvane
