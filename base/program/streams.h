// Standard input, output and error as the frame hands them to a run: their
// descriptors always open, and a lost write of the output never unnoticed.
#pragma once

#include <iosfwd>
#include <optional>

#include "base/core/error.h"

namespace base::program {

// Makes sure descriptors 0, 1 and 2 are open, so that no file or socket the
// program opens later takes one of their numbers (and receives what is
// meant for standard output or error). A closed one gets /dev/null, opened
// the other way round (standard input write-only, standard output and error
// read-only), so that using it still fails as the closed descriptor would:
// "bad file descriptor".
void ReserveStandardDescriptors();

// For its lifetime std::cout and std::cerr write straight to descriptors 1
// and 2, standard output buffered as C's stdout is (by lines on a
// terminal), standard error not, and each keeps its first failed write.
// The destructor flushes and puts the previous buffers back.
class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  std::streambuf* out_;
  std::streambuf* err_;
};

// Flushes `stream` (std::cout or std::cerr) and gives its first failed write
// since StandardStreams took it over, in Go's words: "write /dev/stdout: no
// space left on device". Nothing when every byte was written. A stream the
// frame does not hold fails as "write error" when its state is bad.
std::optional<Error> WriteFailure(std::ostream& stream);

}  // namespace base::program
