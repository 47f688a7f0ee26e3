/*
 * Checks parse_options with two tables: command lines it must accept, each with a function that
 * inspects the resulting LaunchOptions, and command lines it must refuse with an OptionError, each
 * with a piece of the expected message. Options are taken from the left, with the value after an
 * equals sign or in the next word, until -- or the first word that is no option; what follows goes
 * to the program untouched. No machine is started here, so only the parsed settings are tested.
 */
#include "frontends/options.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using frontends::Display;
using frontends::LaunchOptions;
using frontends::OptionError;
using frontends::parse_options;
using Args = std::vector<std::string>;

// check makes its own EXPECT calls, so a row can look at as many settings as it needs.
struct GoodCase {
    Args args;
    std::function<void(const LaunchOptions&)> check;
};

TEST(LaunchOptions, AcceptedCommandLines) {
    const GoodCase cases[] = {
        {{}, [](const LaunchOptions& o) {
             // An empty command line shows the defaults: the display is chosen later, there are no
             // keys or dumps, and the program gets no arguments.
             EXPECT_EQ(o.display, Display::automatic);
             EXPECT_FALSE(o.keys);
             EXPECT_FALSE(o.dump_dir);
             EXPECT_TRUE(o.program_args.empty());
         }},
        {{"--display=none", "A.LZH"}, [](const LaunchOptions& o) {
             EXPECT_EQ(o.display, Display::none);
             EXPECT_EQ(o.program_args, Args{"A.LZH"});
         }},
        {{"--display", "terminal"}, [](const LaunchOptions& o) { EXPECT_EQ(o.display, Display::terminal); }},
        {{"--display=window", "--scale", "3", "--terminal=xterm -fa Mono"}, [](const LaunchOptions& o) {
             EXPECT_EQ(o.display, Display::window);
             EXPECT_EQ(o.scale, 3u);
             // The value stays one string with its spaces; it is not split into words here.
             EXPECT_EQ(o.terminal_command, "xterm -fa Mono");
         }},
        {{"--keys", "k.txt", "--dump=out", "X.LZH", "/Evz"}, [](const LaunchOptions& o) {
             EXPECT_EQ(o.keys, "k.txt");
             EXPECT_EQ(o.dump_dir, "out");
             // X.LZH is the first word that is no option, so it and /Evz both go to the program.
             EXPECT_EQ(o.program_args, (Args{"X.LZH", "/Evz"}));
         }},
        {{"--keys=-"}, [](const LaunchOptions& o) { EXPECT_EQ(o.keys, "-"); }},
        // The next word is the value even when it looks like an option.
        {{"--keys", "--dump"}, [](const LaunchOptions& o) {
             EXPECT_EQ(o.keys, "--dump");
             EXPECT_FALSE(o.dump_dir);
         }},
        // "--" and the first non-option end the options; the rest is the program's.
        {{"--", "--keys", "x"}, [](const LaunchOptions& o) {
             EXPECT_FALSE(o.keys);
             EXPECT_EQ(o.program_args, (Args{"--keys", "x"}));
         }},
        {{"X.LZH", "--dump", "d"}, [](const LaunchOptions& o) {
             EXPECT_FALSE(o.dump_dir);
             EXPECT_EQ(o.program_args, (Args{"X.LZH", "--dump", "d"}));
         }},
        {{"-x", "--help"}, [](const LaunchOptions& o) {
             // A single dash does not make an option: -x ends the options, and the --help after it
             // belongs to the program.
             EXPECT_FALSE(o.help);
             EXPECT_EQ(o.program_args, (Args{"-x", "--help"}));
         }},
        {{"--drive", "d=/tmp", "--drive=E=/srv/a=b"}, [](const LaunchOptions& o) {
             // Each --drive adds an entry, in order, and the letter becomes upper case. Only the
             // first equals sign in the value separates, so E=/srv/a=b keeps the path /srv/a=b.
             const std::vector<std::pair<char, std::string>> drives{{'D', "/tmp"}, {'E', "/srv/a=b"}};
             EXPECT_EQ(o.config.dos.drives, drives);
         }},
        {{"--env", "TMP=T:\\", "--env=EDITOR=", "--env=A=b=c"}, [](const LaunchOptions& o) {
             // Also split at the first equals sign: A=b=c gives A the value b=c. An empty value is
             // allowed here, unlike an empty drive path.
             const std::vector<std::pair<std::string, std::string>> env{{"TMP", "T:\\"}, {"EDITOR", ""}, {"A", "b=c"}};
             EXPECT_EQ(o.config.dos.environment, env);
         }},
        {{"--command-log", "/tmp/log"}, [](const LaunchOptions& o) { EXPECT_EQ(o.config.dos.command_log, "/tmp/log"); }},
        {{"--clock=2024-02-29T23:59:58"}, [](const LaunchOptions& o) {
             ASSERT_TRUE(o.config.clock.fixed_start);
             const std::tm& t = *o.config.clock.fixed_start;
             // std::tm counts years from 1900 and months from 0, so 2024-02 becomes 124 and 1. The
             // 29th is valid because 2024 is a leap year; the same day in 2023 is refused in the
             // other table.
             EXPECT_EQ(t.tm_year, 124);
             EXPECT_EQ(t.tm_mon, 1);
             EXPECT_EQ(t.tm_mday, 29);
             EXPECT_EQ(t.tm_hour, 23);
             EXPECT_EQ(t.tm_min, 59);
             EXPECT_EQ(t.tm_sec, 58);
         }},
        {{"--clock", "1980-01-01T00:00:00"}, [](const LaunchOptions& o) {
             ASSERT_TRUE(o.config.clock.fixed_start);
             // The lower limit of the range: the last second of 1979 is refused.
             EXPECT_EQ(o.config.clock.fixed_start->tm_year, 80);
         }},
        {{"--dos-version=3.3"}, [](const LaunchOptions& o) {
             EXPECT_EQ(o.config.dos.major, 3);
             // The minor version counts hundredths, so a single digit stands for tens: 3.3 means
             // 3.30 and gives 30, while 6.22 gives 22.
             EXPECT_EQ(o.config.dos.minor, 30);
         }},
        {{"--dos-version", "6.22"}, [](const LaunchOptions& o) {
             EXPECT_EQ(o.config.dos.major, 6);
             EXPECT_EQ(o.config.dos.minor, 22);
         }},
        {{"--dos-version=5.0"}, [](const LaunchOptions& o) {
             EXPECT_EQ(o.config.dos.major, 5);
             EXPECT_EQ(o.config.dos.minor, 0);
         }},
        {{"--resident=atok,MONITOR", "--resident", "qrvwu"}, [](const LaunchOptions& o) {
             // Names are matched without regard to case, a comma separates several, and a repeated
             // option adds to the earlier names instead of replacing them. MONITOR sets
             // directory_monitor.
             const machine::ResidentConfig& r = o.config.residents;
             EXPECT_TRUE(r.atok);
             EXPECT_TRUE(r.directory_monitor);
             EXPECT_TRUE(r.qrvwu);
             EXPECT_FALSE(r.mttk);
             EXPECT_FALSE(r.aisoft);
         }},
        {{"--resident=mttk,aisoft"}, [](const LaunchOptions& o) {
             EXPECT_TRUE(o.config.residents.mttk);
             EXPECT_TRUE(o.config.residents.aisoft);
             EXPECT_FALSE(o.config.residents.atok);
         }},
        {{"--stand-in=lfd,PKPAK"}, [](const LaunchOptions& o) {
             EXPECT_TRUE(o.config.stand_ins.lfd);
             EXPECT_TRUE(o.config.stand_ins.pkpak);
             // Names that are not listed stay off.
             EXPECT_FALSE(o.config.stand_ins.lhe);
         }},
        {{"--ems-pages=2048"}, [](const LaunchOptions& o) { EXPECT_EQ(o.config.residents.ems_free_pages, 2048u); }},
        {{"--ems-pages", "0"}, [](const LaunchOptions& o) { EXPECT_EQ(o.config.residents.ems_free_pages, 0u); }},
        {{"--far-heap=65536"}, [](const LaunchOptions& o) { EXPECT_EQ(o.config.memory.far_heap_bytes, 65536u); }},
        {{"--font-dir", "/f"}, [](const LaunchOptions& o) { EXPECT_EQ(o.config.font.directory, "/f"); }},
        {{"--help"}, [](const LaunchOptions& o) { EXPECT_TRUE(o.help); }},
        {{"--version", "A"}, [](const LaunchOptions& o) {
             // --version does not end the parsing, so the words after it are still sorted out.
             EXPECT_TRUE(o.version);
             EXPECT_EQ(o.program_args, Args{"A"});
         }},
        // A later setting of a single option replaces the earlier one.
        {{"--display=none", "--display=terminal"}, [](const LaunchOptions& o) { EXPECT_EQ(o.display, Display::terminal); }},
    };
    for (const GoodCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        LaunchOptions o;
        // o is declared outside because the macro puts its statement in a block of its own. A
        // refusal here leaves the whole test, so later rows are not tried.
        ASSERT_NO_THROW(o = parse_options(c.args));
        c.check(o);
    }
}

TEST(LaunchOptions, RefusedCommandLines) {
    // in_message is a part of the message, not all of it, so the wording around it can change
    // freely.
    struct BadCase {
        Args args;
        std::string in_message;
    };
    // Many rows sit just past a limit: 17 for --scale, 2049 pages against the accepted 2048, and
    // 655361 bytes, one more than 640 * 1024. The clock text 2024-1-01T00:00:000 has the right
    // length of 19 but its separators are in the wrong places, and +024 would pass a number parser
    // that allows a sign. Empty parts are refused too: the name in --env==x, the path in
    // --drive=C= and the name after the comma in --resident=atok, for example.
    const BadCase cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1", "A.LZH"}, "unknown option --bogus"},
        {{"--display=windows"}, "--display"},
        {{"--display"}, "needs a value"},
        {{"--keys"}, "--keys needs a value"},
        {{"--keys="}, "--keys needs a value"},
        {{"--dump="}, "--dump needs a value"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--version=1"}, "takes no value"},
        {{"--drive=1=/x"}, "--drive"},
        {{"--drive", "C"}, "--drive"},
        {{"--drive=C="}, "--drive"},
        {{"--drive=CD=/x"}, "--drive"},
        {{"--env==x"}, "--env"},
        {{"--env=NOEQUALS"}, "--env"},
        {{"--clock=2024-02-30T00:00:00"}, "--clock"},
        {{"--clock=2023-02-29T00:00:00"}, "--clock"},
        {{"--clock=2024-13-01T00:00:00"}, "--clock"},
        {{"--clock=1979-12-31T23:59:59"}, "--clock"},
        {{"--clock=2100-01-01T00:00:00"}, "--clock"},
        {{"--clock=2024-01-01 00:00:00"}, "--clock"},
        {{"--clock=2024-01-01T24:00:00"}, "--clock"},
        {{"--clock=2024-01-01T00:60:00"}, "--clock"},
        {{"--clock=2024-1-01T00:00:000"}, "--clock"},
        {{"--clock=+024-01-01T00:00:00"}, "--clock"},
        {{"--dos-version=5"}, "--dos-version"},
        {{"--dos-version=5.123"}, "--dos-version"},
        {{"--dos-version=x.0"}, "--dos-version"},
        {{"--dos-version=0.0"}, "--dos-version"},
        {{"--dos-version=5."}, "--dos-version"},
        {{"--resident=atok,foo"}, "foo"},
        {{"--resident=atok,"}, "--resident"},
        {{"--resident="}, "--resident needs a value"},
        {{"--stand-in=arj"}, "arj"},
        {{"--scale=0"}, "--scale"},
        {{"--scale=17"}, "--scale"},
        {{"--scale=2x"}, "--scale"},
        {{"--terminal="}, "--terminal needs a value"},
        {{"--ems-pages=2049"}, "--ems-pages"},
        {{"--ems-pages=-1"}, "--ems-pages"},
        {{"--ems-pages="}, "--ems-pages"},
        {{"--far-heap=0"}, "--far-heap"},
        {{"--far-heap=655361"}, "--far-heap"},
        {{"--far-heap=12k"}, "--far-heap"},
        {{"--font-dir="}, "--font-dir needs a value"},
        {{"--command-log="}, "--command-log needs a value"},
    };
    for (const BadCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        try {
            // The result is dropped: coming back from this call at all means that the line was
            // accepted, which is the failure.
            parse_options(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const OptionError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.in_message), std::string::npos) << message;
            // The launcher prints a refusal as a single line, so the message must not bring a
            // newline of its own.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

}  // namespace
