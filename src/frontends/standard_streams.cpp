/*
 * Wraps each C stream in a function-local static, built on first use and shared by all later
 * callers.
 */
#include "frontends/standard_streams.hpp"

namespace frontends {

TextSource& standard_input() {
    static CStreamSource source(stdin);
    return source;
}

TextSink& standard_output() {
    static CStreamSink sink(stdout);
    return sink;
}

TextSink& standard_error() {
    static CStreamSink sink(stderr);
    return sink;
}

}  // namespace frontends
