#pragma once
// The fixed Shift-JIS texts of the sort dialog, each with its UTF-8 form beside it.
namespace catalogue::sort_texts {

// " ファイル名のソート "
inline constexpr char title[] = "\x20\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xCC\x83\x5C\x81\x5B\x83\x67\x20";
// "N:名前", "E:拡張子", "S:サイズ", "D:日付", "X:なし"
inline constexpr const char* key_labels[] = {
    "\x4E\x3A\x96\xBC\x91\x4F",
    "\x45\x3A\x8A\x67\x92\xA3\x8E\x71",
    "\x53\x3A\x83\x54\x83\x43\x83\x59",
    "\x44\x3A\x93\xFA\x95\x74",
    "\x58\x3A\x82\xC8\x82\xB5",
};
// "U:昇順"
inline constexpr char ascending[] = "\x55\x3A\x8F\xB8\x8F\x87";
// "D:降順"
inline constexpr char descending[] = "\x44\x3A\x8D\x7E\x8F\x87";
// "Esc:中断"
inline constexpr char cancel[] = "\x45\x73\x63\x3A\x92\x86\x92\x66";

}  // namespace catalogue::sort_texts
