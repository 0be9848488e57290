/*
 * Checks the command line layer from raw arguments to settings and printed text. Most tests start
 * from the fixed settings of startConfig, hand a list of arguments to parseArgs through parse, and
 * then look at two results: the Config it changed in place and the FlagResult, which says whether
 * the program must end, with what status and with what text for out and err. Version requests end
 * with status 0 and write to out; help, errors and a lacking program file end with status 2 and
 * write to err. kUsage is the listing these endings are compared with, so the values in
 * startConfig and the defaults in kUsage must change together.
 */
#include "driver/config.h"

#include <gtest/gtest.h>

#include "base/util.h"

namespace zelko {
namespace {

// Fixed thread and worker counts stand in for the machine's CPU count, so the "(default 8)"
// entries in kUsage match on any host. The callname supplies the word after "usage:".
Config startConfig() {
  Config cfg;
  cfg.callname = "zelko";
  cfg.threads = 8;
  cfg.workers = 8;
  return cfg;
}

// Takes the arguments by value so that tests can pass a braced list. Settings are written to cfg
// even when the result asks for an exit.
FlagResult parse(Config& cfg, std::vector<std::string> args) { return parseArgs(cfg, args); }

// The listing for startConfig, byte for byte. A default is shown only when it is not false, zero
// or empty: -output has "(default true)", -debug has none. String defaults are quoted, as in
// (default "depth"), and number defaults are not. The one-letter -v takes no value and has its
// description on the same line after a tab.
const char kUsage[] =
    "usage: zelko [options] PROGRAMFILE [query]\n"
    "  -benchmark\n"
    "    \tprint elapsed time and stops when requested number of solutions reached\n"
    "  -cpuprofile string\n"
    "    \twrite cpu profile to file\n"
    "  -debug\n"
    "    \tshow debug output\n"
    "  -guardcheck\n"
    "    \tcheck guardedness of input program (default true)\n"
    "  -maxmemory int\n"
    "    \tmemory budget in MiB (0 means three quarters of the memory the process may use)\n"
    "  -maxsubstitutions int\n"
    "    \tmaximum number of substitutions (0 means infinitely many)\n"
    "  -occurscheck\n"
    "    \tactivate occurs check in unifications (default true)\n"
    "  -output\n"
    "    \tprint solutions (default true)\n"
    "  -program string\n"
    "    \tread rules from file\n"
    "  -query string\n"
    "    \tquery string\n"
    "  -select string\n"
    "    \twhich open goal to expand first: depth or determinate (default \"depth\")\n"
    "  -showground\n"
    "    \tshow trees with ground root\n"
    "  -showrootsubst\n"
    "    \tshow trees which had a substitution applied to the root\n"
    "  -solutions int\n"
    "    \tmaximum number of solutions (0 means infinitely many)\n"
    "  -sorted\n"
    "    \tsort solutions by number of expansions\n"
    "  -threads int\n"
    "    \tnumber of threads to use (default 8)\n"
    "  -v\tshow version\n"
    "  -workers int\n"
    "    \tnumber of workers to use (default 8)\n";

TEST(Usage, ListsOptionsAlphabeticallyWithNonZeroDefaults) {
  EXPECT_EQ(usageText(startConfig()), kUsage);
}

// Unlike the listing printed when a parse fails, usageText called directly shows whatever the
// Config holds at that moment.
TEST(Usage, DefaultsFollowTheValuesGiven) {
  Config cfg = startConfig();
  cfg.callname = "/bin/z";
  cfg.guardcheck = false;
  cfg.solutions = -3;
  cfg.cpuprofile = "a\"b";
  std::string text = usageText(cfg);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("usage: /bin/z [options] PROGRAMFILE [query]\n", 0), 0u);
  // The newline straight after "program" is what shows that the "(default true)" suffix is gone
  // once guardcheck is false.
  EXPECT_NE(text.find("  -guardcheck\n    \tcheck guardedness of input program\n"),
            std::string::npos);
  EXPECT_NE(text.find("(0 means infinitely many) (default -3)\n"), std::string::npos);
  // A quote inside a string default comes out escaped: the value a"b is listed as "a\"b".
  EXPECT_NE(text.find("write cpu profile to file (default \"a\\\"b\")\n"), std::string::npos);
}

TEST(InitConfig, SetsCallnameAndCpuCount) {
  Config cfg;
  initConfig(cfg, "./zelko");
  EXPECT_EQ(cfg.callname, "./zelko");
  EXPECT_GE(cpuCount(), 1);
  EXPECT_EQ(cfg.threads, cpuCount());
  EXPECT_EQ(cfg.workers, cpuCount());
  // A null program name must give an empty callname; using the same Config again also shows that
  // the earlier "./zelko" is overwritten.
  initConfig(cfg, nullptr);
  EXPECT_EQ(cfg.callname, "");
}

// What zelko-mpi's ranks receive: every option's value, copied field by
// field in the table's order, gives the same settings (the listing shows
// every option's value as its default).
TEST(OptionFields, CopyEveryOption) {
  Config a = startConfig();
  // The values given here differ from those of startConfig, so a field left out of the copy would
  // show up as a difference between the two listings.
  ASSERT_FALSE(parse(a, {"-debug", "-showground", "-showrootsubst", "-benchmark", "-output=false",
                         "-guardcheck=false", "-solutions", "7", "-maxsubstitutions", "9",
                         "-cpuprofile", "c.prof", "-threads", "3", "-workers", "5", "-sorted",
                         "-occurscheck=false", "-select", "determinate", "-maxmemory", "64",
                         "p.pl", "q(X)"})
                   .exit);
  // Set by hand because passing -v would make the parse end with exit set, which the assertion
  // above rules out.
  a.showversion = true;
  Config b = startConfig();
  std::vector<OptionField> from = OptionFields(a), to = OptionFields(b);
  ASSERT_EQ(from.size(), to.size());
  // Each entry is a variant holding a pointer to a field. The visitor asks the other list for the
  // same pointer type at the same index, so std::get throws if the two lists disagree on a type
  // there.
  for (size_t i = 0; i < from.size(); i++)
    std::visit([&](auto* f) { *std::get<decltype(f)>(to[i]) = *f; }, from[i]);
  EXPECT_EQ(usageText(b), usageText(a));
  EXPECT_EQ(b.programfile, "p.pl");
  EXPECT_EQ(b.query, "q(X)");
  std::string listing = usageText(a);
  // An option's line starts with two spaces and a dash, while a description line is indented by
  // four spaces and a tab, so each option counts once. An option added to the listing but not to
  // OptionFields makes the two numbers differ.
  size_t options = 0;
  for (size_t at = 0; (at = listing.find("\n  -", at)) != std::string::npos; at++) options++;
  EXPECT_EQ(from.size(), options);
}

// Successful parses: the settings they leave behind.
TEST(ParseArgs, AcceptedForms) {
  // The check is a plain function pointer, so the lambdas below can't capture anything and see
  // only the resulting settings.
  struct Case {
    std::vector<std::string> args;
    void (*check)(const Config&);
  };
  const Case kCases[] = {
      {{"p.pl"},
       [](const Config& c) {
         EXPECT_EQ(c.programfile, "p.pl");
         EXPECT_FALSE(c.makequery);
         EXPECT_EQ(c.query, "");
       }},
      {{"p.pl", "nat(X)"},
       [](const Config& c) {
         // makequery is set when the query comes as the second positional argument. With -query=q
         // it stays false although query is filled, as a later case shows.
         EXPECT_TRUE(c.makequery);
         EXPECT_EQ(c.query, "nat(X)");
       }},
      {{"p.pl", "q", "extra", "more"},
       [](const Config& c) {
         // The surplus words don't look like options, so they are dropped without the warning and
         // err stays empty.
         EXPECT_EQ(c.programfile, "p.pl");
         EXPECT_EQ(c.query, "q");
       }},
      // Options after the program file are positional.
      {{"p.pl", "-solutions", "3"},
       [](const Config& c) {
         EXPECT_EQ(c.query, "-solutions");
         EXPECT_EQ(c.solutions, 0);
       }},
      {{"-program=a.txt", "b.txt"},
       [](const Config& c) {
         // The positional file is read after the options and so replaces the one given by
         // -program.
         EXPECT_EQ(c.programfile, "b.txt");
         EXPECT_FALSE(c.makequery);
       }},
      {{"-query=q", "b.txt"},
       [](const Config& c) {
         EXPECT_EQ(c.query, "q");
         EXPECT_FALSE(c.makequery);
       }},
      {{"-query", "-v", "p.pl"},
       [](const Config& c) {
         // An option that needs a value takes the next argument whatever it looks like, so -v
         // becomes the query text here and no version is requested.
         EXPECT_EQ(c.query, "-v");
         EXPECT_FALSE(c.showversion);
       }},
      {{"-query=", "p.pl", "x"}, [](const Config& c) { EXPECT_EQ(c.query, "x"); }},
      {{"-query=a=b", "p.pl"}, [](const Config& c) { EXPECT_EQ(c.query, "a=b"); }},
      {{"--", "-v"},
       [](const Config& c) {
         EXPECT_EQ(c.programfile, "-v");
         EXPECT_FALSE(c.showversion);
       }},
      {{"-", "q"},
       [](const Config& c) {
         // A lone dash is an ordinary positional argument, not an option, and so ends the options.
         EXPECT_EQ(c.programfile, "-");
         EXPECT_EQ(c.query, "q");
       }},
      {{"-debug", "--sorted", "-output=false", "--guardcheck=F", "-occurscheck=0", "p"},
       [](const Config& c) {
         EXPECT_TRUE(c.debug);
         EXPECT_TRUE(c.sorted);
         EXPECT_FALSE(c.output);
         EXPECT_FALSE(c.guardcheck);
         EXPECT_FALSE(c.occurscheck);
       }},
      // A boolean takes no separate value: "false" here is the program file.
      {{"-output", "false"},
       [](const Config& c) {
         EXPECT_TRUE(c.output);
         EXPECT_EQ(c.programfile, "false");
       }},
      {{"-showground=1", "-showrootsubst=True", "-benchmark=t", "p"},
       [](const Config& c) {
         EXPECT_TRUE(c.showgroundroot);
         EXPECT_TRUE(c.showrootsubst);
         EXPECT_TRUE(c.benchmark);
       }},
      {{"-threads", "3", "--workers=2", "-cpuprofile", "cpu.out", "p"},
       [](const Config& c) {
         EXPECT_EQ(c.threads, 3);
         EXPECT_EQ(c.workers, 2);
         EXPECT_EQ(c.cpuprofile, "cpu.out");
       }},
      {{"-solutions", "1", "-solutions=2", "p"},
       [](const Config& c) { EXPECT_EQ(c.solutions, 2); }},
      // The value is checked by the driver, which names the rule.
      {{"p"}, [](const Config& c) { EXPECT_EQ(c.select, "depth"); }},
      {{"-select=determinate", "p"}, [](const Config& c) { EXPECT_EQ(c.select, "determinate"); }},
      {{"--select", "breadth", "p"}, [](const Config& c) { EXPECT_EQ(c.select, "breadth"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Config cfg = startConfig();
    FlagResult r = parse(cfg, c.args);
    EXPECT_FALSE(r.exit);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    c.check(cfg);
  }
}

TEST(ParseArgs, IntegerSyntax) {
  struct Case {
    const char* text;
    int64_t value;
  };
  // The prefix picks the base, and a bare leading zero means octal: 010 is 1*8 + 0 = 8. An
  // underscore may stand between digits or right after a prefix. The last negative case has a
  // magnitude one above INT64_MAX, so a parser must not read the digits into an int64_t first and
  // negate afterwards.
  const Case kCases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"0x10", 16},
      {"0X1f", 31},
      {"-0x10", -16},
      {"010", 8},
      {"0o17", 15},
      {"0b101", 5},
      {"1_000", 1000},
      {"0x_ff", 255},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"0x7fffffffffffffff", INT64_MAX},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Config cfg = startConfig();
    FlagResult r = parse(cfg, {"-maxsubstitutions", c.text, "p"});
    EXPECT_FALSE(r.exit);
    EXPECT_EQ(cfg.maxsubstitutions, c.value);
  }
}

// Every failure prints one message line, then the whole usage text.
TEST(ParseArgs, Errors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Messages name the option with one dash even if two were typed, and quote the value with
  // escapes, so a newline shows as \n. 08 fails because the leading zero makes it octal. For
  // 99999999999999999999x the range error wins over the stray letter, as the digits overflow
  // before the x matters.
  const Case kCases[] = {
      {{"-bogus", "p"}, "flag provided but not defined: -bogus"},
      {{"--bogus=1", "p"}, "flag provided but not defined: -bogus"},
      {{"-V", "p"}, "flag provided but not defined: -V"},
      {{"-solutions"}, "flag needs an argument: -solutions"},
      {{"-debug", "-query"}, "flag needs an argument: -query"},
      {{"-cpuprofile"}, "flag needs an argument: -cpuprofile"},
      {{"-solutions", "abc", "p"}, "invalid value \"abc\" for flag -solutions: parse error"},
      {{"-solutions=", "p"}, "invalid value \"\" for flag -solutions: parse error"},
      {{"-threads=08", "p"}, "invalid value \"08\" for flag -threads: parse error"},
      {{"-threads=0x", "p"}, "invalid value \"0x\" for flag -threads: parse error"},
      {{"-threads=1__0", "p"}, "invalid value \"1__0\" for flag -threads: parse error"},
      {{"-threads=_1", "p"}, "invalid value \"_1\" for flag -threads: parse error"},
      {{"-threads=1_", "p"}, "invalid value \"1_\" for flag -threads: parse error"},
      {{"-threads=- 1", "p"}, "invalid value \"- 1\" for flag -threads: parse error"},
      {{"-workers", "9223372036854775808", "p"},
       "invalid value \"9223372036854775808\" for flag -workers: value out of range"},
      {{"-workers", "-9223372036854775809", "p"},
       "invalid value \"-9223372036854775809\" for flag -workers: value out of range"},
      {{"-workers", "99999999999999999999x", "p"},
       "invalid value \"99999999999999999999x\" for flag -workers: value out of range"},
      {{"-workers", "1\n", "p"}, "invalid value \"1\\n\" for flag -workers: parse error"},
      {{"-output=yes", "p"}, "invalid boolean value \"yes\" for -output: parse error"},
      {{"-output=", "p"}, "invalid boolean value \"\" for -output: parse error"},
      {{"-v=TRUe"}, "invalid boolean value \"TRUe\" for -v: parse error"},
      {{"---x", "p"}, "bad flag syntax: ---x"},
      {{"-=x", "p"}, "bad flag syntax: -=x"},
      {{"--=x", "p"}, "bad flag syntax: --=x"},
      {{"---"}, "bad flag syntax: ---"},
      // The first error ends the parse; the version request comes too late.
      {{"-bogus", "-v"}, "flag provided but not defined: -bogus"},
      {{"-v", "-bogus"}, "flag provided but not defined: -bogus"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Config cfg = startConfig();
    FlagResult r = parse(cfg, c.args);
    EXPECT_TRUE(r.exit);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.message) + "\n" + kUsage);
  }
}

// These endings have no message line before the usage text. Help does it on request; the other
// lists parse without error but leave no program file, as with -solutions 3, where 3 is the
// option's value.
TEST(ParseArgs, HelpAndMissingProgramPrintUsageAlone) {
  const std::vector<std::string> kCases[] = {
      {}, {"-h"}, {"-help"}, {"--help"}, {"-h=1"}, {"-solutions", "3"}, {"--"}, {"-debug", "--"},
  };
  for (const auto& args : kCases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Config cfg = startConfig();
    FlagResult r = parse(cfg, args);
    EXPECT_TRUE(r.exit);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage);
  }
}

// The options before the bad one stay applied, so threads is 3, yet the listing still says 8: its
// defaults are those held before parsing began.
TEST(ParseArgs, UsageShowsRegisteredDefaultsAfterOptionsChangedThem) {
  Config cfg = startConfig();
  FlagResult r = parse(cfg, {"-threads", "3", "-guardcheck=false", "-bogus"});
  EXPECT_EQ(cfg.threads, 3);
  EXPECT_EQ(r.err, std::string("flag provided but not defined: -bogus\n") + kUsage);
}

// A version request needs no program file and wins over one that is given. It is acted on only
// after the options have been parsed, so -debug may follow it, while a bad option after -v is
// still an error.
TEST(ParseArgs, VersionComesBeforePositionalArguments) {
  const std::vector<std::string> kCases[] = {
      {"-v"}, {"--v"}, {"-v=true"}, {"-solutions", "3", "-v", "-debug"}, {"-v", "p.pl", "q"},
      {"--version"}, {"-version"}, {"--version=1", "p.pl"},
  };
  for (const auto& args : kCases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Config cfg = startConfig();
    FlagResult r = parse(cfg, args);
    EXPECT_TRUE(r.exit);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "zelko version 2.1.0\n");
    EXPECT_EQ(r.err, "");
  }
  // An explicit false withdraws the request, and the parse goes on to the program file as usual.
  for (const char* off : {"-v=false", "--version=false"}) {
    Config cfg = startConfig();
    FlagResult r = parse(cfg, {off, "p.pl"});
    EXPECT_FALSE(r.exit);
    EXPECT_EQ(cfg.programfile, "p.pl");
  }
}

// Past the query nothing is read; arguments there that look like options
// were most likely meant as options, and the warning says where they go.
TEST(ParseArgs, OptionsAfterTheQueryAreIgnoredWithAWarning) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // One argument that looks like an option is enough for the warning, which then lists all the
  // ignored ones, plain words included, and quotes those with a space. Dashes alone or before a
  // digit, as in -1 and --2, don't count as options.
  const Case kCases[] = {
      {{"p.pl", "q", "-solutions", "3"},
       "warning: ignored after the query: -solutions 3; options go before the program file\n"},
      {{"p.pl", "q", "x", "--sorted"},
       "warning: ignored after the query: x --sorted; options go before the program file\n"},
      {{"p.pl", "q", "-debug", "a b"},
       "warning: ignored after the query: -debug \"a b\"; options go before the program file\n"},
      {{"p.pl", "q", "-1", "--", "-", "--2"}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Config cfg = startConfig();
    FlagResult r = parse(cfg, c.args);
    // The warning doesn't stop the run, and solutions stays 0 even where -solutions 3 was among
    // the ignored arguments.
    EXPECT_FALSE(r.exit);
    EXPECT_EQ(cfg.query, "q");
    EXPECT_EQ(cfg.solutions, 0);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace zelko
