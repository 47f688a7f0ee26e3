// The interpreter's line parser: a command tail's line, then its words and
// redirections. No word or file name is empty, none holds a blank outside a
// double-byte character, and nothing comes out that the line did not hold.
#include <string>

#include "fuzz_support.hpp"
#include "machine/display/sjis.hpp"
#include "machine/dos/command_interpreter.hpp"

namespace {

bool blank_outside_pairs(std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (machine::is_sjis_lead(static_cast<std::uint8_t>(word[i])) && i + 1 < word.size()) {
            ++i;
            continue;
        }
        if (word[i] == ' ' || word[i] == '\t') return true;
    }
    return false;
}

void check_word(std::string_view word) {
    FUZZ_CHECK(!word.empty());
    FUZZ_CHECK(!blank_outside_pairs(word));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view tail = fuzz::text(data, size);
    const std::string_view line = machine::command_line_of_tail(tail);
    FUZZ_CHECK(line.data() >= tail.data() && line.data() + line.size() <= tail.data() + tail.size());
    FUZZ_CHECK(line.find('\r') == std::string_view::npos);

    const machine::ParsedCommand parsed = machine::parse_command_line(line);
    std::size_t bytes = 0;
    for (const std::string& w : parsed.words) {
        check_word(w);
        bytes += w.size();
    }
    if (parsed.input) {
        check_word(*parsed.input);
        bytes += parsed.input->size();
    }
    if (parsed.output) {
        check_word(*parsed.output);
        bytes += parsed.output->size();
    }
    FUZZ_CHECK(bytes <= line.size());
    if (parsed.append) FUZZ_CHECK(parsed.output.has_value());
    return 0;
}
