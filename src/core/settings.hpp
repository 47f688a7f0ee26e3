#pragma once
// The display and behaviour settings of one run: filled from the parent's
// arguments in parent mode, else the standalone values below, and read as
// they stand by the screens. Flags are characters, compared as characters.
namespace core {

struct Settings {
    char field_style = '1';
    char underline_setting[3] = {'0', '0', '\0'};  // up to two decimal digits
    char font_mode = '1';
    char eol_mark = '1';
    char tab_setting = '2';
    char scan_attributes = '1';
    char name_case = '1';
    char tree_cache_place = '1';
};

extern Settings settings;

}  // namespace core
