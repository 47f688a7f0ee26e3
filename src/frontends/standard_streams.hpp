#pragma once
// The process's standard input, output and error as C++ streams over the C
// library's, each made on its first use. No iostream object is made at start:
// the first stream sets up the C++ locale, which costs a run that reports
// nothing as much as listing an archive, and most runs report nothing.
#include <iosfwd>

namespace frontends {

std::istream& standard_input();
std::ostream& standard_output();
std::ostream& standard_error();

}  // namespace frontends
