#pragma once
// The process's standard input, output and error over the C library's
// streams.
#include "frontends/text_io.hpp"

namespace frontends {

TextSource& standard_input();
TextSink& standard_output();
TextSink& standard_error();

}  // namespace frontends
