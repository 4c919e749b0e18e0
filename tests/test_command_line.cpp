// The demo's command line: each option, bad values, unknown options and
// conflicting choices, checked for the status, the message and what the shell
// is asked to do. Nothing is opened: the parse is a function of argv alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/version_text.h"

namespace {

// The fixed second line of a mistake. IsTwoLinesEndingWithTheHelpPointer compares it with all that
// follows the first line break, so it must match the parser's text to the last byte, final newline
// included.
constexpr const char* TRY = "Try 'vellumine --help' for more information.\n";

// One row: the arguments and the whole result expected for them. Rows are filled by position, so a
// row stops at the last member that differs from its default, and a new member belongs at the end;
// put in the middle, it would shift the values of the longer rows.
struct line_case {
    std::vector<const char*> args; // after the program's name
    bool run;
    int status;
    std::string text; // exact; for --help only its first line
    shell_output output = shell_output::SETUP;
    int32_t scale = 0;
    bool mute = false;
    std::string data_dir = {};
    uint32_t scaling = UI_SCALING_SHARP;
    bool motion_ticks = false;
};

// Builds the full expected text. For example, "option '--s' is ambiguous" becomes "vellumine:
// option '--s' is ambiguous", a newline, then TRY.
std::string mistake(const std::string& what) {
    return "vellumine: " + what + "\n" + TRY;
}

// Read by two tests: CommandLine runs every row, and CommandLineMistake picks out those with
// status 2. A new bad-option row is therefore checked for its exact text and for its two-line
// shape.
const line_case cases[] = {
    // With no option: the dialog, as always.
    {{}, true, 0, ""},
    {{"--setup"}, true, 0, ""},
    {{"--window"}, true, 0, "", shell_output::WINDOW},
    {{"--fullscreen"}, true, 0, "", shell_output::FULLSCREEN},
    {{"--window", "--window"}, true, 0, "", shell_output::WINDOW},
    {{"--win"}, true, 0, "", shell_output::WINDOW}, // a unique prefix, as getopt_long allows
    {{"--scale", "3"}, true, 0, "", shell_output::SETUP, 3},
    {{"--scale=16", "--window"}, true, 0, "", shell_output::WINDOW, 16},
    {{"--scale=2", "--scale=5"}, true, 0, "", shell_output::SETUP, 5}, // the last one counts
    {{"--mute"}, true, 0, "", shell_output::SETUP, 0, true},
    {{"--scaling=integer", "--fullscreen"},
     true,
     0,
     "",
     shell_output::FULLSCREEN,
     0,
     false,
     "",
     UI_SCALING_INTEGER},
    {{"--scaling", "nearest", "--scale=2"},
     true,
     0,
     "",
     shell_output::SETUP,
     2,
     false,
     "",
     UI_SCALING_NEAREST},
    {{"--scaling=integer", "--scaling=sharp"}, true, 0, "", shell_output::SETUP},
    {{"--motion=ticks"}, true, 0, "", shell_output::SETUP, 0, false, {}, UI_SCALING_SHARP, true},
    {{"--motion=ticks", "--motion", "smooth"}, true, 0, ""}, // the last one counts
    {{"--motion=tick"},
     false,
     2,
     mistake("invalid argument 'tick' for '--motion' (smooth or ticks)")},
    {{"--motion"}, false, 2, mistake("option '--motion' requires an argument")},
    {{"--scaling=Sharp"},
     false,
     2,
     mistake("invalid argument 'Sharp' for '--scaling' (sharp, integer or nearest)")},
    {{"--scaling="},
     false,
     2,
     mistake("invalid argument '' for '--scaling' (sharp, integer or nearest)")},
    {{"--scal=sharp"}, false, 2, mistake("option '--scal' is ambiguous")}, // --scale or --scaling
    {{"--data", "/opt/demo"}, true, 0, "", shell_output::SETUP, 0, false, "/opt/demo"},
    {{"--data=rel/dir", "--mute", "--window", "--scale=1"},
     true,
     0,
     "",
     shell_output::WINDOW,
     1,
     true,
     "rel/dir"},
    {{"--", "--window"}, false, 2, mistake("extra operand '--window'")}, // "--" ends the options
    {{"--"}, true, 0, ""},
    // Help and version: status 0, and they win over what follows.
    {{"--help"}, false, 0, "Usage: vellumine [OPTION]...\n"},
    {{"-h"}, false, 0, "Usage: vellumine [OPTION]...\n"},
    {{"--window", "--help", "--bogus"}, false, 0, "Usage: vellumine [OPTION]...\n"},
    {{"--version"}, false, 0, version_text("vellumine")},
    {{"-V"}, false, 0, version_text("vellumine")},
    // Bad values.
    {{"--scale", "0"},
     false,
     2,
     mistake("invalid argument '0' for '--scale' (a whole number from 1 to 16)")},
    {{"--scale=17"},
     false,
     2,
     mistake("invalid argument '17' for '--scale' (a whole number from 1 to 16)")},
    {{"--scale=-2"},
     false,
     2,
     mistake("invalid argument '-2' for '--scale' (a whole number from 1 to 16)")},
    {{"--scale=2x"},
     false,
     2,
     mistake("invalid argument '2x' for '--scale' (a whole number from 1 to 16)")},
    {{"--scale="},
     false,
     2,
     mistake("invalid argument '' for '--scale' (a whole number from 1 to 16)")},
    {{"--scale=100"},
     false,
     2,
     mistake("invalid argument '100' for '--scale' (a whole number from 1 to 16)")},
    {{"--data="}, false, 2, mistake("invalid argument '' for '--data' (a folder)")},
    {{"--scale"}, false, 2, mistake("option '--scale' requires an argument")},
    {{"--window", "--data"}, false, 2, mistake("option '--data' requires an argument")},
    {{"--mute=yes"}, false, 2, mistake("option '--mute' doesn't allow an argument")},
    {{"--help=all"}, false, 2, mistake("option '--help' doesn't allow an argument")},
    // Unknown options and operands.
    {{"--frobnicate"}, false, 2, mistake("unrecognized option '--frobnicate'")},
    {{"--frob=1"}, false, 2, mistake("unrecognized option '--frob'")},
    {{"-x"}, false, 2, mistake("invalid option -- 'x'")},
    {{"-w"}, false, 2, mistake("invalid option -- 'w'")},
    {{"--s"}, false, 2, mistake("option '--s' is ambiguous")}, // --setup or --scale
    {{"demo.dat"}, false, 2, mistake("extra operand 'demo.dat'")},
    {{"--window", "-"}, false, 2, mistake("extra operand '-'")},
    // A mistake before --help is still a mistake.
    {{"--bogus", "--help"}, false, 2, mistake("unrecognized option '--bogus'")},
    // Conflicting choices.
    {{"--window", "--fullscreen"},
     false,
     2,
     mistake("--window and --fullscreen cannot be used together")},
    {{"--fullscreen", "--setup"},
     false,
     2,
     mistake("--fullscreen and --setup cannot be used together")},
    {{"--setup", "--window"}, false, 2, mistake("--setup and --window cannot be used together")},
    {{"--fullscreen", "--scale=2"},
     false,
     2,
     mistake("--scale sizes the window; it cannot be used with --fullscreen")},
    {{"--scale=2", "--fullscreen"},
     false,
     2,
     mistake("--scale sizes the window; it cannot be used with --fullscreen")},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// line_case. A failing row is then shown as a command, such as "vellumine --scale 3", instead of a
// dump of the struct's bytes.
void PrintTo(const line_case& c, std::ostream* os) {
    *os << "vellumine";
    for (const char* a : c.args) *os << ' ' << a;
}

class CommandLine : public testing::TestWithParam<line_case> {};

// The status and text are compared for every row, the choices only for rows that run.
TEST_P(CommandLine, GivesStatusMessageAndChoice) {
    const line_case& c = GetParam();
    std::vector<const char*> argv = {"vellumine"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Copies the pointers, not the characters, so the later comparison is of addresses in order.
    // It matters because getopt_long may permute the array it is given, moving operands behind the
    // options.
    const std::vector<const char*> before = argv;
    // The vector has no null pointer after its last argument, unlike the argv of main, so the
    // parse has to go by the count. A row without arguments passes a count of 1.
    const command_line got = command_line_parse(int(argv.size()), argv.data());

    EXPECT_EQ(got.run, c.run);
    EXPECT_EQ(got.status, c.status);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // expected text begins with "Usage:". Such rows compare just the first line, newline included.
    // Had the help no newline, npos + 1 would wrap to 0 and the empty result would fail the
    // comparison.
    if (c.text.rfind("Usage:", 0) == 0)
        EXPECT_EQ(got.text.substr(0, got.text.find('\n') + 1), c.text);
    else
        EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(argv, before) << "the caller's argv was reordered";
    // A row that ends in a message promises nothing about the choices, so they are left unchecked.
    if (!c.run) return;
    EXPECT_EQ(got.output, c.output);
    EXPECT_EQ(got.scale, c.scale);
    EXPECT_EQ(got.mute, c.mute);
    EXPECT_EQ(got.data_dir, c.data_dir);
    EXPECT_EQ(got.scaling, c.scaling);
    EXPECT_EQ(got.motion_ticks, c.motion_ticks);
}

// GoogleTest names these tests by row index, so a row inserted in the middle renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(cases));

// A mistake is one line naming it, then the pointer to --help.
TEST(CommandLineMistake, IsTwoLinesEndingWithTheHelpPointer) {
    for (const line_case& c : cases) {
        // Help and version rows do not run either, but their status is 0, so the status and not
        // the run flag singles out the mistakes.
        if (c.status != 2) continue;
        std::vector<const char*> argv = {"vellumine"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const std::string text = command_line_parse(int(argv.size()), argv.data()).text;
        const size_t first = text.find('\n');
        // Must come before the substr: with no newline, first + 1 would wrap to 0 and the whole
        // text would be compared instead of its tail.
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(text.substr(first + 1), TRY);
    }
}

// The help names every option, the keys and the exit statuses.
TEST(CommandLineHelp, ListsOptionsKeysAndStatuses) {
    const char* argv[] = {"vellumine", "--help"};
    const std::string help = command_line_parse(2, argv).text;
    // The spaces around "p", "0", "1" and "2" are part of the search. They make the match a column
    // of its own in the help; a bare "p" would be found inside almost any word.
    for (const char* part :
         {"--window",     "--fullscreen", "--setup",       "--scale=N", "--scaling=MODE",
          "sharp",        "integer",      "nearest",       "F11",       "Alt+Enter",
          "--mute",       "--data=DIR",   "--motion=MODE", "smooth",    "ticks",
          "--help",       "--version",    "Escape",        "Space",     "  p ",
          "Exit status:", "  0 ",         "  1 ",          "  2 "})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

// The rewind is needed because the stream stands at its end after being written, and C requires a
// repositioning between writing and reading. The stream must be open for both, as one from tmpfile
// is.
std::string contents(std::FILE* f) {
    std::string text;
    std::rewind(f);
    // The result is kept in an int so that EOF stays distinct from a byte of value 255.
    for (int ch; (ch = std::fgetc(f)) != EOF;) text += char(ch);
    return text;
}

// The status here is the program's, which can differ from the parse's: --help parses with status 0
// but ends with 1 when its text cannot be written.
struct answer_case {
    const char* arg;
    bool out_full;      // standard output is /dev/full
    int status;         // what the program exits with
    const char* on_err; // the start of what standard error gets; "" for nothing
};

// --help and --version go to standard output, mistakes to standard error; a
// standard output that cannot take them is reported, with status 1.
TEST(CommandLineAnswer, ReportsAFailedWrite) {
    // The last row pairs a full standard output with a mistake. The mistake goes to standard
    // error, so its status 2 stands and no write error is reported.
    const answer_case cases[] = {
        {"--help", false, 0, ""},
        {"--version", false, 0, ""},
        {"--help", true, 1, "vellumine: write error on standard output: No space left on device\n"},
        {"--version", true, 1,
         "vellumine: write error on standard output: No space left on device\n"},
        {"--bogus", true, 2, "vellumine: unrecognized option '--bogus'\n"},
    };
    for (const answer_case& c : cases) {
        // Opening /dev/full succeeds and writes to it fail with "No space left on device". A short
        // text can sit in the stdio buffer until it is flushed, so the failure shows only if the
        // answer flushes before choosing its status.
        std::FILE* out = c.out_full ? std::fopen("/dev/full", "w") : std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        const char* argv[] = {"vellumine", c.arg};
        const command_line parsed = command_line_parse(2, argv);
        EXPECT_EQ(command_line_answer(parsed, out, err), c.status) << c.arg;
        const std::string said = contents(err);
        // Only the start is compared, so the help pointer after a mistake need not be repeated in
        // the row. An empty on_err would match anything here, hence the separate check for silence
        // below.
        EXPECT_EQ(said.substr(0, std::strlen(c.on_err)), c.on_err) << c.arg;
        if (!*c.on_err) {
            EXPECT_EQ(said, "") << c.arg;
        }
        // /dev/full is opened for writing only and cannot be read back, and a mistake has nothing
        // to show on this stream.
        if (!c.out_full && c.status == 0) {
            EXPECT_EQ(contents(out), parsed.text) << c.arg;
        }
        std::fclose(out);
        std::fclose(err);
    }
}

// The version is the project's X.Y.Z.
TEST(CommandLineVersion, IsThreeNumbers) {
    const std::string v = COMMAND_LINE_VERSION;
    int dots = 0;
    // Two dots split the text into three parts, as in 1.2.3. A suffix as in 1.2.3-rc1 fails at the
    // hyphen.
    for (char ch : v) {
        if (ch == '.')
            ++dots;
        else
            EXPECT_TRUE(ch >= '0' && ch <= '9') << v;
    }
    EXPECT_EQ(dots, 2) << v;
}

} // namespace
