// The option table, the command-line parser and the usage text. Parsing
// only fills a Config and a FlagResult; parseFlags is the one caller that
// prints the result and ends the process.
#include "driver/config.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <variant>

#include "base/util.h"

namespace zelko {

namespace {

using Field = std::variant<bool Config::*, int64_t Config::*, std::string Config::*>;

// The member pointer names a field without tying the entry to one Config, so the same table serves
// the global record, a copy holding defaults, or one passed in. The alternative held in `field`
// also picks how a value is parsed and how the option is listed.
struct Option {
  const char* name;
  Field field;
  const char* help;
};

// In the order of registration; the listing sorts by name.
const Option kOptions[] = {
    {"v", &Config::showversion, "show version"},
    {"debug", &Config::debug, "show debug output"},
    {"showground", &Config::showgroundroot, "show trees with ground root"},
    {"showrootsubst", &Config::showrootsubst,
     "show trees which had a substitution applied to the root"},
    {"benchmark", &Config::benchmark,
     "print elapsed time and stops when requested number of solutions reached"},
    {"output", &Config::output, "print solutions"},
    {"guardcheck", &Config::guardcheck, "check guardedness of input program"},
    {"solutions", &Config::solutions, "maximum number of solutions (0 means infinitely many)"},
    {"maxsubstitutions", &Config::maxsubstitutions,
     "maximum number of substitutions (0 means infinitely many)"},
    {"cpuprofile", &Config::cpuprofile, "write cpu profile to file"},
    {"query", &Config::query, "query string"},
    {"program", &Config::programfile, "read rules from file"},
    {"threads", &Config::threads, "number of threads to use"},
    {"workers", &Config::workers, "number of workers to use"},
    {"sorted", &Config::sorted, "sort solutions by number of expansions"},
    {"occurscheck", &Config::occurscheck, "activate occurs check in unifications"},
    {"select", &Config::select, "which open goal to expand first: depth or determinate"},
    {"maxmemory", &Config::maxmemory,
     "memory budget in MiB (0 means three quarters of the memory the process may use)"},
};

// Matches the whole name, case included, without its dashes. Null means no such option, and
// parseArgs then still tries the help names before it reports an error.
const Option* findOption(std::string_view name) {
  for (const Option& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

// The defaults the table was registered with; the usage routine lists these
// even after options have changed the fields.
std::optional<Config> registered;

// Syntax is text that is no number at all, Range a number that does not fit int64_t; reason()
// turns the two into different messages.
enum class Conv { Ok, Syntax, Range };

const char* reason(Conv c) { return c == Conv::Range ? "value out of range" : "parse error"; }

// Underscores may only stand between digits (a base prefix counts as one).
bool underscoresOk(std::string_view s, bool hex, size_t start) {
  // The class of the last character: '^' at the start, '0' a digit, '_' an underscore, '!'
  // anything else. Starting at '0' after a prefix lets 0x_1F pass, while _1 fails at once, 1__2 at
  // its second underscore and 12_ at the final test.
  char saw = start > 0 ? '0' : '^';
  for (size_t i = start; i < s.size(); i++) {
    char c = s[i];
    char lower = static_cast<char>(c | 0x20);
    if ((c >= '0' && c <= '9') || (hex && lower >= 'a' && lower <= 'f')) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

// An integer with an optional sign and an optional base prefix: 0x hex,
// 0o or a bare leading 0 octal, 0b binary; digits may be grouped by "_".
Conv parseInt(std::string_view s, int64_t& out) {
  // `out` is written only when the result is Ok; on the other results the caller's value stands.
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return Conv::Syntax;
  uint64_t base = 10;
  size_t start = 0;
  bool prefixed = false;
  if (s[0] == '0') {
    // A prefix needs at least one character after it. A bare "0x" therefore falls to the octal
    // branch, where x counts as digit 33 and gives Syntax. A lone "0" skips the digit loop and
    // gives 0. Setting bit 0x20 folds upper case to lower.
    char lower = s.size() >= 3 ? static_cast<char>(s[1] | 0x20) : 0;
    if (lower == 'x' || lower == 'o' || lower == 'b') {
      base = lower == 'x' ? 16 : lower == 'o' ? 8 : 2;
      start = 2;
      prefixed = true;
    } else {
      base = 8;
      start = 1;
    }
  }
  uint64_t v = 0;
  bool underscores = false;
  bool overflow = false;
  for (size_t i = start; i < s.size(); i++) {
    char c = s[i];
    char lower = static_cast<char>(c | 0x20);
    uint64_t d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<uint64_t>(c - '0');
    } else if (lower >= 'a' && lower <= 'z') {
      // Letters up to z get values from 10 to 35, and the test against the base below turns away
      // those that don't belong: "1a" fails in base 10 because 10 >= 10.
      d = static_cast<uint64_t>(lower - 'a' + 10);
    } else {
      return Conv::Syntax;
    }
    if (d >= base) return Conv::Syntax;
    // Digits are taken as unsigned 64-bit first; the first one past that
    // range decides, whatever follows it.
    if (v > (UINT64_MAX - d) / base) {
      overflow = true;
      break;
    }
    // Cannot wrap, because the test above has left room for both the product and the digit.
    v = v * base + d;
  }
  if (overflow) return Conv::Range;
  // After a bare leading 0 the scan starts at that 0, which is itself a digit, so 0_17 is accepted
  // and gives 15.
  if (underscores && !underscoresOk(s, base == 16, prefixed ? 2 : 0)) return Conv::Syntax;
  // The negative side reaches one further: -9223372036854775808 is accepted, the same digits
  // without the sign are Range.
  if (v > (neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1)) return Conv::Range;
  // Negating while still unsigned keeps the magnitude 2^63 well defined; negating it as int64_t
  // would overflow.
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return Conv::Ok;
}

// Empty for false, 0 and the empty string, which makes usageText leave out the "(default ...)"
// part.
std::string defaultText(const Option& o, const Config& defaults) {
  if (auto* b = std::get_if<bool Config::*>(&o.field)) return defaults.**b ? "true" : "";
  if (auto* i = std::get_if<int64_t Config::*>(&o.field)) {
    int64_t v = defaults.**i;
    return v == 0 ? "" : std::to_string(v);
  }
  const std::string& s = defaults.*std::get<std::string Config::*>(o.field);
  return s.empty() ? "" : quote(s);
}

// An argument in a message: as it stands, or quoted where it holds a blank,
// a control byte or a byte past ASCII.
std::string shownArg(std::string_view a) {
  // Where char is signed, bytes past ASCII are negative and fail the first test; where it is
  // unsigned, they fail the second. An empty argument is quoted too, or it would vanish from the
  // message.
  bool plain =
      !a.empty() && std::all_of(a.begin(), a.end(), [](char c) { return c > ' ' && c < 0x7f; });
  return plain ? std::string(a) : quote(a);
}

FlagResult failure(const std::string& message, const Config& defaults) {
  return {true, 2, "", message + "\n" + usageText(defaults)};
}

}  // namespace

void initConfig(Config& cfg, const char* argv0) {
  cfg.callname = argv0 ? argv0 : "";
  cfg.threads = cpuCount();
  cfg.workers = cfg.threads;
}

// The pointers lead into `cfg` itself, so they are good only while that object lives, and writing
// through one changes the setting.
std::vector<OptionField> OptionFields(Config& cfg) {
  std::vector<OptionField> out;
  for (const Option& o : kOptions)
    std::visit([&](auto field) { out.emplace_back(&(cfg.*field)); }, o.field);
  return out;
}

std::string usageText(const Config& defaults) {
  std::string text = "usage: " + defaults.callname + " [options] PROGRAMFILE [query]\n";
  std::vector<const Option*> sorted;
  for (const Option& o : kOptions) sorted.push_back(&o);
  // Sorts pointers, leaving the table in its own order for OptionFields. The string_views matter:
  // comparing the const char* names would order addresses.
  std::sort(sorted.begin(), sorted.end(), [](const Option* a, const Option* b) {
    return std::string_view(a->name) < std::string_view(b->name);
  });
  for (const Option* o : sorted) {
    std::string entry = "  -";
    entry += o->name;
    if (std::holds_alternative<int64_t Config::*>(o->field)) entry += " int";
    if (std::holds_alternative<std::string Config::*>(o->field)) entry += " string";
    // Only a one-letter boolean is short enough to keep its help on its line.
    entry += entry.size() <= 4 ? "\t" : "\n    \t";
    entry += o->help;
    std::string def = defaultText(*o, defaults);
    if (!def.empty()) entry += " (default " + def + ")";
    text += entry + "\n";
  }
  return text;
}

// Options are stored as they are read, so a repeated option keeps its last value, and after a
// failure cfg may already hold the earlier ones.
FlagResult parseArgs(Config& cfg, const std::vector<std::string>& args) {
  // Taken before any option is stored, so that usage text after a late error still lists the
  // starting values.
  const Config defaults = cfg;
  size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    // The first argument that is no option ends the scan, and a lone "-" counts as such.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = arg[1] == '-' ? 2 : 1;
    if (arg == "--") {
      next++;
      break;
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=')
      return failure("bad flag syntax: " + arg, defaults);
    next++;
    bool hasValue = false;
    std::string_view value;
    // Splits at the first '=' only: -query=a=b gives the value "a=b", and -query= gives an empty
    // value rather than a missing one.
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      hasValue = true;
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // --version, as most programs take it; the listing keeps the one name.
    const Option* o = findOption(name == "version" ? "v" : name);
    if (!o) {
      if (name == "h" || name == "help") return {true, 2, "", usageText(defaults)};
      return failure("flag provided but not defined: -" + std::string(name), defaults);
    }
    if (auto* b = std::get_if<bool Config::*>(&o->field)) {
      // A boolean never takes the next argument: "-output false" sets output to true and leaves
      // "false" as the program file, so turning it off takes -output=false.
      bool v = true;
      if (hasValue) {
        if (!ParseBool(value, v))
          return failure("invalid boolean value " + quote(value) + " for -" + std::string(name) +
                             ": " + reason(Conv::Syntax),
                         defaults);
      }
      cfg.** b = v;
      continue;
    }
    if (!hasValue) {
      if (next == args.size())
        return failure("flag needs an argument: -" + std::string(name), defaults);
      // Taken whatever it looks like, so "-solutions -1" reads -1 and "-query -debug" makes
      // "-debug" the query.
      value = args[next++];
    }
    if (auto* i = std::get_if<int64_t Config::*>(&o->field)) {
      int64_t v = 0;
      if (Conv c = parseInt(value, v); c != Conv::Ok)
        return failure(
            "invalid value " + quote(value) + " for flag -" + std::string(name) + ": " + reason(c),
            defaults);
      cfg.** i = v;
    } else {
      cfg.*std::get<std::string Config::*>(o->field) = std::string(value);
    }
  }

  // Tested after all options are parsed, so a bad option later on the line wins over -v, but
  // before the positional arguments, so no program file is needed.
  if (cfg.showversion) return {true, 0, cfg.name + " version " + cfg.version.String() + "\n", ""};
  size_t positional = args.size() - next;
  if (positional == 0) return {true, 2, "", usageText(defaults)};
  if (positional == 1) {
    cfg.makequery = false;
  } else {
    cfg.query = args[next + 1];
  }
  cfg.programfile = args[next];
  FlagResult r;
  if (positional > 2 && std::any_of(args.begin() + static_cast<ptrdiff_t>(next) + 2, args.end(),
                                    [](const std::string& a) { return LooksLikeOption(a); })) {
    // Only the warning is set; `exit` stays false and the run goes on.
    r.err = "warning: ignored after the query:";
    for (size_t i = next + 2; i < args.size(); i++) r.err += " " + shownArg(args[i]);
    r.err += "; options go before the program file\n";
  }
  return r;
}

// Dropping one of two dashes lets "--debug" and "-debug" meet the same test; "-", "-5" and "---x"
// are not taken for options.
bool LooksLikeOption(std::string_view arg) {
  if (arg.starts_with("--")) arg.remove_prefix(1);
  return arg.size() >= 2 && arg[0] == '-' &&
         ((arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z'));
}

[[noreturn]] void usage() {
  std::string text = usageText(registered ? *registered : config);
  std::fwrite(text.data(), 1, text.size(), stderr);
  exitProcess(2);
}

void parseFlags(int argc, char** argv) {
  initConfig(config, argc > 0 ? argv[0] : nullptr);
  // Must stand between the two calls: after initConfig, to hold the program's name and the CPU
  // counts, and before parseArgs, which changes the fields.
  registered = config;
  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) args.emplace_back(argv[i]);
  FlagResult r = parseArgs(config, args);
  // Both texts are written even when the run continues, since a warning comes back without `exit`.
  std::fwrite(r.out.data(), 1, r.out.size(), stdout);
  std::fwrite(r.err.data(), 1, r.err.size(), stderr);
  if (r.exit) exitProcess(r.exitStatus);
}

}  // namespace zelko
