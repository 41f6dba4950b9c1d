/*
 * Turns a command line into one call of a tool function, or into help text. The ToolCommands
 * constructor binds options and positionals to a single Arguments object through CLI11 and keeps a
 * map from command name to action. Parsing then fills that object, and run() looks up the chosen
 * command and hands the object to its action. The order is fixed: construct, parse, make sure a
 * command was chosen, run. run_tool_command does all of this on an app of its own and turns parse
 * errors into the tools' short error message with status 2.
 */
#include "tools/tool_commands.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <map>

#include "tools/brick_tools.h"
#include "tools/file_tools.h"
#include "tools/program_tools.h"
#include "tools/serve_tool.h"
#include "tools/watch_tool.h"

namespace {

constexpr const char* kAbout =
    "Drive an NXT robot brick from a Linux PC. Without arguments tarvik starts the\n"
    "console; with a command it does that one job on a brick and exits.";
constexpr const char* kFooter =
    "The options above hold for every command and may come before or after it.\n"
    "Exit status: 0 done, 1 the brick refused or the link failed, 2 bad usage.\n"
    "TARVIK_BRICKS lists the bricks to try (sim, serial:PATH, tcp:HOST:PORT, bt:ADDRESS).\n"
    "tarvik help COMMAND describes one command.";

// Under each command's own help: the options every command takes.
constexpr const char* kCommandFooter =
    "Every command also takes --brick NAME, --quiet and --json (see tarvik --help).";

// Every argument a command can take, filled by the parse.
struct Arguments {
  // Filled in two steps: the parse sets brick, quiet and json, and ToolCommands::run sets command
  // and context just before the action starts.
  ToolRun run;
  std::string pattern = "*.*";
  // Kept apart from pattern because list and modules need different defaults, and
  // capture_default_str copies the value held at declaration into the help text.
  std::string module_pattern = "*.mod";
  std::vector<std::string> names;
  // Shared by run, play, rename and iomap, as names is by upload, download and delete. This works
  // because one action runs per command line; a default given here would hold for every command
  // that binds the field.
  std::string name;
  std::string as;
  std::string to;
  std::string text;
  std::string help_topic;
  bool force = false;
  bool loop = false;
  bool keep = false;
  // Numbers stay text until the command reads them, so a bad one is told
  // in the command's own words ("abc is not a number (200 to 14000 Hz)").
  std::string box;
  std::string frequency;
  std::string duration;
  // Read as a number even when --wait is not given, so the default must itself pass the range
  // check in receive, 0 to 86400.
  std::string wait_s = "0";
  std::string offset;
  std::string length;
  bool reset = false;
  ServeArguments serve;
  WatchArguments watch;
};

using Action = std::function<int(Arguments&)>;

// The empty unit drops out of the error text, so box 11 gives "11 is out of range (1 to 10)".
constexpr NumberRange kBoxes{1, 10, ""};

// The CLI11 app owns the subcommand behind the pointer, so an entry is usable only while that app
// lives. An empty action marks the command that ToolCommands::run answers with help text.
struct Declared {
  CLI::App* app;
  Action action;
};

// CLI11 keeps references to the fields of a, so a must stay at its address until the parse is
// over. The actions capture nothing and get their Arguments as a parameter when they run.
std::map<std::string, Declared> declare(CLI::App& app, Arguments& a) {
  std::map<std::string, Declared> commands;
  // Returns the new subcommand so that its options can be attached to it and not to the program.
  // The map key is the same name that run() later reads back with get_name().
  auto add = [&](const char* name, const char* about, Action action) {
    CLI::App* command = app.add_subcommand(name, about);
    command->footer(kCommandFooter);
    commands[name] = {command, std::move(action)};
    return command;
  };

  add("bricks", "every brick found, one line each: its name and resource name",
      [](Arguments& x) { return tool_bricks(x.run, x.reset); })
      ->add_flag("--reset", a.reset,
                 "last resort for a brick on USB that answers nothing: reset its USB port first, then list it");
  add("info", "the brick's name, address, free flash, versions, battery, sleep limit, running program",
      [](Arguments& x) { return tool_info(x.run); });

  CLI::App* list = add("list", "the brick's files matching PATTERN: name and size per line",
                       [](Arguments& x) { return tool_list(x.run, x.pattern); });
  list->add_option("PATTERN", a.pattern, "\"*.*\", \"*.rxe\", \"Demo*.rxe\" or a full name")->capture_default_str();

  CLI::App* upload = add("upload", "write local files to the brick (programs and pictures linear, .rdt as data files)",
                         [](Arguments& x) { return tool_upload(x.run, x.names, x.as, x.force); });
  // A vector target takes several words and required() refuses an empty list, so the action gets
  // at least one name.
  upload->add_option("FILE", a.names, "local files")->required();
  upload->add_option("--as", a.as, "the name on the brick (one file only)");
  upload->add_flag("--force", a.force, "replace a file of the same name on the brick");

  CLI::App* download = add("download", "read brick files into local files of the same name",
                           [](Arguments& x) { return tool_download(x.run, x.names, x.to, x.force); });
  download->add_option("NAME", a.names, "brick files or patterns such as \"*.rdt\"")->required();
  download->add_option("--to", a.to, "the target directory (default: the current one)");
  download->add_flag("--force", a.force, "replace local files of the same name");

  add("delete", "delete files on the brick", [](Arguments& x) { return tool_delete(x.run, x.names); })
      ->add_option("NAME", a.names, "brick files")->required();

  add("run", "start a program on the brick", [](Arguments& x) { return tool_run_program(x.run, x.name); })
      ->add_option("PROGRAM", a.name, "its name, with or without .rxe")->required();
  add("stop", "stop the running program", [](Arguments& x) { return tool_stop(x.run); });

  CLI::App* play = add("play", "play a sound file on the brick",
                       [](Arguments& x) { return tool_play(x.run, x.name, x.loop); });
  play->add_option("SOUNDFILE", a.name, "its name, with or without .rso")->required();
  play->add_flag("--loop", a.loop, "play it again and again");

  CLI::App* beep = add("beep", "play a tone", [](Arguments& x) {
    long hz = 0, ms = 0;
    int result = kToolOk;
    // The || stops at the first bad number, so one error is printed even when both are wrong. For
    // "beep 440 0" the first check passes, the second prints "0 is out of range (1 to 65535 ms)"
    // and sets result to kToolUsage, and tool_beep is not called.
    if (!whole_number(x.run, x.frequency, {200, 14000, "Hz"}, hz, result) ||
        !whole_number(x.run, x.duration, {1, 65535, "ms"}, ms, result))
      return result;
    return tool_beep(x.run, static_cast<int>(hz), static_cast<int>(ms));
  });
  beep->add_option("FREQ", a.frequency, "hertz, 200 to 14000")->required();
  beep->add_option("MS", a.duration, "milliseconds, 1 to 65535")->required();

  CLI::App* send = add("send", "write TEXT to mailbox BOX of the running program",
                       [](Arguments& x) {
    long box = 0;
    int result = kToolOk;
    if (!whole_number(x.run, x.box, kBoxes, box, result)) return result;
    return tool_send(x.run, static_cast<int>(box), x.text);
  });
  send->add_option("BOX", a.box, "1 to 10, as programs on the brick number them")->required();
  send->add_option("TEXT", a.text, "at most 58 bytes")->required();

  CLI::App* receive = add("receive", "read the message the running program left in mailbox BOX",
                          [](Arguments& x) {
    long box = 0;
    double wait_s = 0;
    int result = kToolOk;
    // BOX must be whole while the wait may be a fraction: a wait of 0.5 passes, but a BOX of 1.5
    // ends here with status 2.
    if (!whole_number(x.run, x.box, kBoxes, box, result) ||
        !real_number(x.run, x.wait_s, {0, 86400, "s"}, wait_s, result))
      return result;
    return tool_receive(x.run, static_cast<int>(box), wait_s, x.keep);
  });
  receive->add_option("BOX", a.box, "1 to 10")->required();
  receive->add_option("--wait", a.wait_s, "poll until a message comes or SECONDS (up to 86400) have passed");
  receive->add_flag("--keep", a.keep, "leave the message in the mailbox");

  add("rename", "give the brick a new name", [](Arguments& x) { return tool_rename(x.run, x.name); })
      ->add_option("NAME", a.name, "1 to 15 printable characters")->required();

  CLI::App* modules = add("modules", "firmware modules: name, id, size, I/O map size",
                          [](Arguments& x) { return tool_modules(x.run, x.module_pattern); });
  modules->add_option("PATTERN", a.module_pattern, "e.g. \"*.mod\" or \"Sound.mod\"")->capture_default_str();

  CLI::App* iomap = add("iomap", "read LENGTH bytes of a module's I/O map from OFFSET, as a hex dump",
                        [](Arguments& x) {
    long offset = 0, length = 0;
    int result = kToolOk;
    if (!whole_number(x.run, x.offset, {0, 65535, "bytes"}, offset, result) ||
        !whole_number(x.run, x.length, {1, 65535, "bytes"}, length, result))
      return result;
    // Each number was checked on its own, not their sum. The largest pair, 65535 and 65535, adds
    // up to 131070, which still fits in uint32_t.
    return tool_iomap(x.run, x.name, static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
  });
  iomap->add_option("MODULE", a.name, "its name, with or without .mod")->required();
  iomap->add_option("OFFSET", a.offset, "0 to 65535")->required();
  iomap->add_option("LENGTH", a.length, "1 to 65535")->required();

  CLI::App* serve = add("serve", "share the brick: framed telegrams on --listen, the HTTP API and dashboard on --http",
                        [](Arguments& x) { return tool_serve(x.run, x.serve); });
  serve->add_option("--listen", a.serve.listen, "HOST:PORT for clients that speak to a brick over TCP");
  serve->add_option("--http", a.serve.http, "HOST:PORT of the JSON API and the dashboard page");
  serve->add_option("--token-file", a.serve.token_file, "the token clients must give (a file of mode 0600)");
  serve->add_option("--tls-cert", a.serve.tls_certificate, "serve --http as HTTPS with this certificate (PEM)");
  serve->add_option("--tls-key", a.serve.tls_key, "the certificate's private key (PEM, a file of mode 0600)");
  // Unlike the numbers kept as text, this one is converted and checked by CLI11 during the parse,
  // so 0 or 1001 throws a ParseError and no action runs.
  serve->add_option("--max-clients", a.serve.max_clients, "connections at once on each place, 1 to 1000")
      ->check(CLI::Range(1, 1000))->capture_default_str();

  CLI::App* watch = add("watch", "readings of the sensors named, as lines, CSV or JSON lines",
                        [](Arguments& x) { return tool_watch(x.run, x.watch); });
  watch->add_option("PORT=KIND", a.watch.ports, "e.g. 1=touch 4=ultrasonic (touch, sound, light, light_lamp_on)")
      ->required();
  // The lower bound also keeps tool_watch from dividing by zero when it turns the rate into an
  // interval.
  watch->add_option("--rate", a.watch.rate_hz, "samples a second, 0.1 to 100")->check(CLI::Range(0.1, 100.0))
      ->capture_default_str();
  watch->add_option("--csv", a.watch.csv, "write CSV to FILE (\"-\": standard output)");
  // tool_watch takes the field's default of 0 as no limit. The range refuses a typed 0, so leaving
  // the option out is the way to get an endless watch; --seconds works the same way.
  watch->add_option("--count", a.watch.count, "stop after N samples")->check(CLI::Range(1, 100000000));
  watch->add_option("--seconds", a.watch.seconds, "stop after S seconds")->check(CLI::Range(0.001, 1e7));

  // The null action is what run() tests to send this command to print_help. It stands in the map
  // like the others, so "help help" finds it too.
  add("help", "describe tarvik or one COMMAND", nullptr)
      ->add_option("COMMAND", a.help_topic, "a command's name");
  return commands;
}

// An empty topic prints the program's help and a known one that command's help; an unknown one is
// a usage error with status 2.
int print_help(CLI::App& app, const std::map<std::string, Declared>& commands, const std::string& topic) {
  if (topic.empty()) {
    // app.help() would describe the chosen subcommand, `help` itself.
    std::cout << app.get_formatter()->make_help(&app, "tarvik", CLI::AppFormatMode::Normal);
    return kToolOk;
  }
  const auto found = commands.find(topic);
  ToolRun help;
  help.command = "help";
  // With "help" as the command name, tool_fail points to "tarvik --help", so "help fly" prints
  // "tarvik: help: fly: no such command" and then that hint.
  if (found == commands.end()) return tool_fail(help, kToolUsage, topic, "no such command");
  // The argument is put before the subcommand's own name, so the usage line reads as the user
  // would type it, such as "tarvik beep".
  std::cout << found->second.app->help("tarvik");
  return kToolOk;
}

}  // namespace

// Lives on the heap at a fixed address because CLI11 holds references into arguments. The app is
// only borrowed and must outlive the ToolCommands object.
struct ToolCommands::State {
  CLI::App& app;
  Arguments arguments;
  std::map<std::string, Declared> commands;
  explicit State(CLI::App& app) : app(app) {}
};

// Has to run before app.parse, since the parse knows just the options declared by then. The shared
// options are bound to the same ToolRun that later goes to the chosen action.
ToolCommands::ToolCommands(CLI::App& app) : state_(std::make_unique<State>(app)) {
  Arguments& a = state_->arguments;
  // Options every command shares, before or after its name: fallthrough
  // hands those a subcommand does not know to the program's own.
  app.fallthrough();
  app.add_option("--brick", a.run.brick,
                 "the brick to use when several are found: its name, or its resource name (tarvik bricks)");
  app.add_flag("-q,--quiet", a.run.quiet, "no confirmations and no progress, only errors (and the data asked for)");
  app.add_flag("--json", a.run.json, "one JSON document on standard output (bricks, info, list, modules, receive)");
  state_->commands = declare(app, a);
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
ToolCommands::~ToolCommands() = default;

// CLI11 lists the subcommands that were parsed, so this is false before the parse and when none
// was given.
bool ToolCommands::chosen() const { return !state_->app.get_subcommands().empty(); }

// Call it only when chosen() is true: front() on an empty list is undefined. The lookup with at()
// relies on each subcommand having been added through declare, which fills the map.
int ToolCommands::run() {
  const std::string name = state_->app.get_subcommands().front()->get_name();
  const Declared& command = state_->commands.at(name);
  if (!command.action) return print_help(state_->app, state_->commands, state_->arguments.help_topic);
  // The name must be in place before the action runs, because tool_fail puts it in front of
  // messages and into the --help hint.
  state_->arguments.run.command = name;
  state_->arguments.run.context = tool_context();
  return command.action(state_->arguments);
}

int run_tool_command(int argc, char** argv) {
  CLI::App app{kAbout, "tarvik"};
  app.footer(kFooter);
  app.set_version_flag("--version", "tarvik " TARVIK_VERSION);
  // Exactly one command: with none, the parse throws and the handler below reports it.
  app.require_subcommand(1, 1);
  // Declared after app so that it is destroyed first, while the app it refers to still exists.
  ToolCommands tools(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 also throws for --help and --version, with the code for success. app.exit then prints
    // the text and returns 0, so these must leave before the error handling below.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    // CLI11 asks for the missing command before it names what it did not know.
    const std::vector<std::string> unknown = app.remaining();
    // Tells whether the parse got as far as a command. If it did, its name goes into the message
    // and the hint names that command's own help.
    const auto chosen = app.get_subcommands();
    ToolRun failed;
    if (!chosen.empty()) failed.command = chosen.back()->get_name();
    std::string why = error.what();
    // The kind of leftover word picks the message: "tarvik fly" gives "no such option or command:
    // fly", "tarvik stop --x" gives "no such option: --x", and "tarvik stop now" gives "more
    // arguments than it takes: now". With nothing left over, as when a required argument is
    // missing, CLI11's own text stays.
    if (chosen.empty() && !unknown.empty()) why = "no such option or command: " + unknown.front();
    else if (!unknown.empty() && unknown.front().starts_with("-")) why = "no such option: " + unknown.front();
    else if (!unknown.empty()) why = "more arguments than it takes: " + unknown.front();
    return tool_fail(failed, kToolUsage, "", why);
  }
  return tools.run();
}
