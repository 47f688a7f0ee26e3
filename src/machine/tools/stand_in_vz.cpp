// VZ, the default editor: the host's own editor on the host files behind
// the DOS paths it is given.
#include "machine/display/sjis.hpp"
#include "machine/dos/dos.hpp"
#include "machine/dos/host_process.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/standard_stand_ins.hpp"

namespace machine {

namespace {

// エディタが見つかりません.
constexpr std::string_view no_editor = "\x83G\x83" "f\x83" "B\x83^\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.";
// ファイル名が違います:
constexpr std::string_view bad_name = "\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7:";
// エディタを実行できません.
constexpr std::string_view cannot_run = "\x83G\x83" "f\x83" "B\x83^\x82\xF0\x8E\xC0\x8Ds\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.";

int run_vz(Machine& m, std::span<const std::string> args, StandInIo& io) {
    Dos& dos = m.dos();
    std::vector<std::string> editor = host_editor_command();
    if (editor.front().find('/') == std::string::npos) {
        const std::optional<std::string> found = find_on_host_path(editor.front());
        if (!found) {
            io.write(std::string(no_editor) + " " + utf8_to_cp932_lossy(editor.front(), '?') + "\r\n");
            return 1;
        }
        editor.front() = *found;
    }

    HostCommand command;
    command.argv = std::move(editor);
    // Every word is a file to edit; each is handed over as the host path it
    // names, so no member name can pass for an editor option.
    for (const std::string& word : args) {
        const std::optional<std::string> host = dos.dos_to_host_path(word);
        if (!host) {
            io.write(std::string(bad_name) + " " + word + "\r\n");
            continue;
        }
        command.argv.push_back(*host);
    }
    command.working_directory = dos.dos_to_host_path(dos.current_path()).value_or("");

    const HostResult result = run_host_program(m, command);
    if (!result.started) {
        io.write(std::string(cannot_run) + " " + utf8_to_cp932_lossy(result.error, '?') + "\r\n");
        return 1;
    }
    return result.exit_code;
}

}  // namespace

std::unique_ptr<StandIn> make_vz_stand_in() { return make_stand_in("VZ", "VZ.COM", run_vz); }

}  // namespace machine
