#pragma once
// The display and behaviour settings of one run: filled from the parent's
// arguments in parent mode, else the standalone values below, and read as
// they stand by the screens. Each is a character (underline_setting two
// digits); the values the program tests are named here, and any other value
// means what the test's "otherwise" says.
namespace state {

// field_style, and the style argument of the text field: framed or not,
// inserting or overwriting.
inline constexpr char field_framed_insert = '1';
inline constexpr char field_framed_overwrite = '2';
inline constexpr char field_unframed_insert = '3';
inline constexpr char field_unframed_overwrite = '4';

// font_mode: glyphs from the font driver, or the program's own font drawn
// bold (any other value: the program's own font, plain).
inline constexpr char font_from_driver = '1';
inline constexpr char font_bold = '3';

// name_case: names shown in lower case (any other value: upper case); the
// second value is the standalone one and the "keep" flag of format_entry_name.
inline constexpr char names_lower = '2';
inline constexpr char names_upper = '1';

// tree_cache_place: the tree cache file in home_dir, else in the drive's root.
inline constexpr char cache_in_home_dir = '2';
inline constexpr char cache_in_root = '1';

struct Settings {
    char field_style = field_framed_insert;
    char underline_setting[3] = {'0', '0', '\0'};  // up to two decimal digits
    char font_mode = font_from_driver;
    char eol_mark = '1';
    char tab_setting = '2';
    char scan_attributes = '1';
    char name_case = names_upper;
    char tree_cache_place = cache_in_root;

    bool names_in_lower_case() const { return name_case == names_lower; }
};

}  // namespace state
