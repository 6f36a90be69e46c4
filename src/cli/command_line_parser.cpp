/*
 * Turns the arguments into CliOptions, or into a UsageError with the text to show.
 * ParseCommandLine walks the words once: the first plain word is the command, later ones are
 * files, and words with two dashes are looked up in Rules(), whose apply function stores the value
 * or returns a complaint. Which options suit the command is checked after the walk, because
 * options may stand before the command. No drive is asked, and files are looked at only to tell an
 * existing file from a foreign option.
 */
#include "cli/command_line_parser.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

namespace corvane::cli {
namespace {

// Read in both directions: the parser looks up a command by its word, CommandName finds the word
// for a message.
constexpr std::pair<std::string_view, Command> kCommands[] = {
    {"drives", Command::kDrives}, {"caps", Command::kCaps},   {"speeds", Command::kSpeeds},
    {"burn", Command::kBurn},     {"erase", Command::kErase}, {"load", Command::kLoad},
    {"eject", Command::kEject},   {"ready", Command::kReady}, {"check", Command::kCheck},
};

using Apply = std::function<std::optional<std::string>(CliOptions&, const std::string& value)>;

// One option: name has no dashes, and apply returns a message when the value is refused, nothing
// when it was stored.
struct OptionRule {
  std::string_view name;
  bool takesValue;
  std::vector<Command> commands;  // empty: every command
  Apply apply;
};

template <typename Integer>
std::optional<Integer> ParseInteger(const std::string& text, Integer low, Integer high) {
  Integer value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number, within both bounds included: "8x", "+8", an empty text and
  // a number too large for Integer are refused.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

Apply Set(bool CliOptions::*field, bool value) {
  return [field, value](CliOptions& options, const std::string&) -> std::optional<std::string> {
    options.*field = value;
    return std::nullopt;
  };
}

std::optional<std::string> ApplyMethod(CliOptions& options, const std::string& value) {
  if (value == "sao") {
    options.method = wmSAO;
  } else if (value == "dao") {
    options.method = wmDAO;
  } else if (value == "tao") {
    options.method = wmTAO;
  } else {
    return "--method takes sao, dao or tao, not '" + value + "'";
  }
  return std::nullopt;
}

std::optional<std::string> ApplySpeed(CliOptions& options, const std::string& value) {
  if (value == "max") {
    options.speed = 0;
    return std::nullopt;
  }
  // One trailing x is dropped: "16x" gives 16, while "16xx" leaves "16x" and is refused. A plain 0
  // is refused too, as 0 inside the options stands for max.
  std::string digits = value;
  if (!digits.empty() && (digits.back() == 'x' || digits.back() == 'X')) digits.pop_back();
  const auto factor = ParseInteger<std::uint16_t>(digits, 1, 999);
  if (!factor) return "--speed takes a factor from 1 to 999 or max, not '" + value + "'";
  options.speed = *factor;
  return std::nullopt;
}

std::optional<std::string> ApplyCache(CliOptions& options, const std::string& value) {
  // Kept in MiB; ApplyBurnSettings turns it into bytes.
  const auto mebibytes = ParseInteger<std::int64_t>(value, 2, 1024);
  if (!mebibytes) return "--cache takes a size in MiB from 2 to 1024, not '" + value + "'";
  options.cacheMiB = *mebibytes;
  return std::nullopt;
}

std::optional<std::string> ApplyReadOffset(CliOptions& options, const std::string& value) {
  // Drive offsets are a few thousand samples at most; a whole second is surely a typing error.
  const auto samples = ParseInteger<std::int32_t>(value, -44100, 44100);
  if (!samples) return "--read-offset takes a number of samples from -44100 to 44100, not '" + value + "'";
  options.readOffsetSamples = *samples;
  return std::nullopt;
}

Apply SetText(std::optional<std::string> CliOptions::*field) {
  return [field](CliOptions& options, const std::string& value) -> std::optional<std::string> {
    options.*field = value;
    return std::nullopt;
  };
}

Apply SetErase(bool quick) {
  return [quick](CliOptions& options, const std::string&) -> std::optional<std::string> {
    // The same choice twice passes; the opposite one is refused rather than letting the last win.
    if (options.quickErase && *options.quickErase != quick) return "erase takes one of --quick and --full";
    options.quickErase = quick;
    return std::nullopt;
  };
}

const std::vector<OptionRule>& Rules() {
  // Built once and never changed, so the iterators from separate Rules() calls belong to one
  // vector and the names kept in the parser's list stay valid.
  static const std::vector<OptionRule> rules = {
      {"help", false, {}, Set(&CliOptions::showHelp, true)},
      {"version", false, {}, Set(&CliOptions::showVersion, true)},
      {"virtual", false, {}, Set(&CliOptions::useVirtualRecorder, true)},
      {"log", false, {}, Set(&CliOptions::showLog, true)},
      {"drive",
       true,
       {},
       [](CliOptions& options, const std::string& value) -> std::optional<std::string> {
         // An empty name would otherwise pass for no --drive at all, which selects the first
         // drive.
         if (value.empty()) return std::string("--drive needs a drive");
         options.drive = value;
         return std::nullopt;
       }},
      {"method", true, {Command::kBurn, Command::kCheck}, ApplyMethod},
      {"speed", true, {Command::kBurn}, ApplySpeed},
      {"test", false, {Command::kBurn}, Set(&CliOptions::testWrite, true)},
      {"finalize", false, {Command::kBurn}, Set(&CliOptions::finalize, true)},
      {"opc", false, {Command::kBurn}, Set(&CliOptions::performOpc, true)},
      {"cache", true, {Command::kBurn}, ApplyCache},
      {"no-underrun-protection", false, {Command::kBurn}, Set(&CliOptions::underrunProtection, false)},
      {"eject", false, {Command::kBurn}, Set(&CliOptions::eject, true)},
      {"verify", false, {Command::kBurn}, Set(&CliOptions::verify, true)},
      {"read-offset", true, {Command::kBurn}, ApplyReadOffset},
      {"title", true, {Command::kBurn}, SetText(&CliOptions::title)},
      {"performer", true, {Command::kBurn}, SetText(&CliOptions::performer)},
      {"no-cd-text", false, {Command::kBurn}, Set(&CliOptions::cdText, false)},
      {"quick", false, {Command::kErase}, SetErase(true)},
      {"full", false, {Command::kErase}, SetErase(false)},
  };
  return rules;
}

// Words of cdrecord's command line that users bring along, with what corvane-cli says instead.
// Before the command any key=value word is one; after it only cdrecord's own keys are, since a
// file name may hold an equals sign.
std::optional<std::string> ForeignWordHint(const std::string& word, bool beforeCommand) {
  const std::size_t equals = word.find('=');
  // Words with a dash go past this, so that "-blank=fast" reaches the table below.
  if (equals != std::string::npos && !word.starts_with("-")) {
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (key == "dev") return "use --drive " + value;
    if (key == "speed") return "use --speed " + value;
    if (key == "fs") return "use --cache MIB";
    if (beforeCommand) return "options begin with two dashes, see --help";
    // No hint lets the word through as a file, such as "a=b.wav".
    return std::nullopt;
  }
  // Two-dash words belong to the option lookup, and a lone "-" counts as a plain word.
  if (!word.starts_with("-") || word.starts_with("--") || word.size() < 2) return std::nullopt;
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"-dao", "use --method sao (session at once)"},
      {"-sao", "use --method sao"},
      {"-tao", "use --method tao"},
      {"-dummy", "use --test"},
      {"-eject", "use --eject"},
      {"-fix", "use --finalize"},
      {"-v", "use --log"},
      {"-scanbus", "use the command drives"},
      {"-blank", "use the command erase --quick or --full"},
  };
  for (const auto& [cdrecord, hint] : kWords) {
    // Matches the word alone or with a value: "-blank=fast" finds "-blank", while "-verbose" does
    // not find "-v" and gets the general hint.
    if (word == cdrecord || word.starts_with(std::string(cdrecord) + "=")) return std::string(hint);
  }
  return "options begin with two dashes, see --help";
}

std::string_view CommandName(Command command) {
  for (const auto& [name, value] : kCommands) {
    if (value == command) return name;
  }
  return "";
}

// Checks what only the whole line can tell.
std::optional<std::string> CheckComplete(const CliOptions& options,
                                         const std::vector<std::string_view>& given) {
  // The names were taken from Rules(), so the search finds one each time and rule can be used
  // without a check. An empty command list admits any command.
  for (const std::string_view name : given) {
    const auto rule =
        std::find_if(Rules().begin(), Rules().end(), [&](const OptionRule& r) { return r.name == name; });
    const auto& allowed = rule->commands;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), options.command) == allowed.end())
      return "--" + std::string(name) + " does not go with " +
             (options.command == Command::kNone ? std::string("no command")
                                                : std::string(CommandName(options.command)));
  }
  if (options.command == Command::kCheck && options.files.empty()) {
    return std::string("check needs a cue sheet or audio files");
  }
  if (options.command == Command::kBurn) {
    if (options.files.empty()) return std::string("burn needs a cue sheet or audio files");
    if (options.verify && options.testWrite)
      return std::string("--verify cannot check a test write: it records nothing");
    if (!options.cdText && (options.title || options.performer))
      return std::string("--no-cd-text leaves out the --title and --performer it is given with");
  } else if (options.command != Command::kCheck && !options.files.empty()) {
    return std::string(CommandName(options.command)) + " takes no files ('" + options.files.front() + "')";
  }
  // Asks whether a choice was made, not which: --full stores false, and that satisfies it.
  if (options.command == Command::kErase && !options.quickErase)
    return std::string("erase needs --quick or --full");
  return std::nullopt;
}

}  // namespace

std::variant<CliOptions, UsageError> ParseCommandLine(const std::vector<std::string>& arguments) {
  CliOptions options;
  std::vector<std::string_view> given;
  bool optionsEnded = false;
  // Just the first plain word is looked up as a command; in "burn check" the second word is a
  // file.
  const auto positional = [&](const std::string& word) -> std::optional<std::string> {
    if (options.command != Command::kNone) {
      options.files.push_back(word);
      return std::nullopt;
    }
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const auto& c) { return c.first == word; });
    if (found == std::end(kCommands)) return "unknown command '" + word + "'";
    options.command = found->second;
    return std::nullopt;
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    std::optional<std::string> problem;
    std::error_code error;
    std::optional<std::string> hint;
    if (!optionsEnded && (word == "-h" || word == "-V")) {
      (word == "-h" ? options.showHelp : options.showVersion) = true;
    } else if (!optionsEnded && !std::filesystem::exists(word, error) &&
               (hint = ForeignWordHint(word, options.command == Command::kNone))) {
      // Not reached for a word that names an existing path, so after the command a file really
      // called "speed=8.wav" is taken as a file.
      return UsageError{"unknown argument '" + word + "': " + *hint};
    } else if (optionsEnded || !word.starts_with("--")) {
      problem = positional(word);
    } else if (word == "--") {
      // From here on each word is a plain one, so a file may be called "--title".
      optionsEnded = true;
    } else {
      const std::size_t equals = word.find('=');
      // In "--speed=8" the equals sign is at 7, so 7 - 2 = 5 characters give "speed".
      const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const auto rule =
          std::find_if(Rules().begin(), Rules().end(), [&](const OptionRule& r) { return r.name == name; });
      if (rule == Rules().end()) return UsageError{"unknown option '" + word + "'"};
      std::string value;
      if (equals != std::string::npos) {
        // The sign itself counts, so "--test=" is refused though nothing follows it.
        if (!rule->takesValue) return UsageError{"--" + name + " takes no value"};
        value = word.substr(equals + 1);
      } else if (rule->takesValue) {
        if (i + 1 == arguments.size()) return UsageError{"--" + name + " needs a value"};
        // The next word is taken whatever it begins with, which lets "--read-offset -30" work;
        // moving i on keeps it from being read again as a word of its own.
        value = arguments[++i];
      }
      // The rule's name is stored, not the local one, whose string ends with this pass of the loop
      // while given holds views.
      given.push_back(rule->name);
      problem = rule->apply(options, value);
    }
    if (problem) return UsageError{*problem};
  }

  // Help and version need no command, so they leave before the checks of completeness; a bad word
  // anywhere on the line has already been refused.
  if (options.showHelp || options.showVersion) return options;
  if (options.command == Command::kNone) return UsageError{"no command given"};
  if (const auto problem = CheckComplete(options, given)) return UsageError{*problem};
  return options;
}

}  // namespace corvane::cli
