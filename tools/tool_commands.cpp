#include "tools/tool_commands.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <map>

#include "tools/brick_tools.h"
#include "tools/file_tools.h"
#include "tools/program_tools.h"

namespace {

constexpr const char* kAbout =
    "Drive an NXT robot brick from a Linux PC. Without arguments tarvik starts the\n"
    "console; with a command it does that one job on a brick and exits.";
constexpr const char* kFooter =
    "Exit status: 0 done, 1 the brick refused or the link failed, 2 bad usage.\n"
    "TARVIK_BRICKS lists the bricks to try (sim, serial:PATH, tcp:HOST:PORT, bt:ADDRESS).\n"
    "tarvik help COMMAND describes one command.";

// What a bad command line gets under its error, on standard error.
constexpr const char* kUsage =
    "Usage: tarvik [--brick NAME] [--quiet] COMMAND [ARGUMENTS]   (tarvik alone: the console)\n";

// Every argument a command can take, filled by the parse.
struct Arguments {
  ToolRun run;
  std::string pattern = "*.*";
  std::string module_pattern = "*.mod";
  std::vector<std::string> names;
  std::string name;
  std::string as;
  std::string to;
  std::string text;
  std::string help_topic;
  bool force = false;
  bool loop = false;
  bool keep = false;
  int box = 1;
  int frequency = 0;
  int duration = 0;
  double wait_s = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  bool reset = false;
};

using Action = std::function<int(Arguments&)>;

struct Declared {
  CLI::App* app;
  Action action;
};

void add_json(CLI::App* command, Arguments& a) {
  command->add_flag("--json", a.run.json, "one JSON document on standard output");
}

std::map<std::string, Declared> declare(CLI::App& app, Arguments& a) {
  std::map<std::string, Declared> commands;
  auto add = [&](const char* name, const char* about, Action action) {
    CLI::App* command = app.add_subcommand(name, about);
    commands[name] = {command, std::move(action)};
    return command;
  };

  CLI::App* bricks = add("bricks", "every brick found, one line each: its name and resource name",
                         [](Arguments& x) { return tool_bricks(x.run, x.reset); });
  add_json(bricks, a);
  bricks->add_flag("--reset", a.reset,
                   "last resort for a brick on USB that answers nothing: reset its USB port first, then list it");
  add_json(add("info", "the brick's name, address, free flash, versions, battery, sleep limit, running program",
               [](Arguments& x) { return tool_info(x.run); }), a);

  CLI::App* list = add("list", "the brick's files matching PATTERN: name and size per line",
                       [](Arguments& x) { return tool_list(x.run, x.pattern); });
  list->add_option("PATTERN", a.pattern, "\"*.*\", \"*.rxe\", \"Demo.*\" or a full name")->capture_default_str();
  add_json(list, a);

  CLI::App* upload = add("upload", "write local files to the brick (programs and pictures linear, .rdt as data files)",
                         [](Arguments& x) { return tool_upload(x.run, x.names, x.as, x.force); });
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

  CLI::App* beep = add("beep", "play a tone", [](Arguments& x) { return tool_beep(x.run, x.frequency, x.duration); });
  beep->add_option("FREQ", a.frequency, "hertz, 200 to 14000")->required()->check(CLI::Range(200, 14000));
  beep->add_option("MS", a.duration, "milliseconds, 1 to 65535")->required()->check(CLI::Range(1, 65535));

  CLI::App* send = add("send", "write TEXT to mailbox BOX of the running program",
                       [](Arguments& x) { return tool_send(x.run, x.box, x.text); });
  send->add_option("BOX", a.box, "1 to 10, as programs on the brick number them")->required()->check(CLI::Range(1, 10));
  send->add_option("TEXT", a.text, "at most 58 bytes")->required();

  CLI::App* receive = add("receive", "read the message the running program left in mailbox BOX",
                          [](Arguments& x) { return tool_receive(x.run, x.box, x.wait_s, x.keep); });
  receive->add_option("BOX", a.box, "1 to 10")->required()->check(CLI::Range(1, 10));
  receive->add_option("--wait", a.wait_s, "poll until a message comes or SECONDS have passed")
      ->check(CLI::Range(0.0, 86400.0));
  receive->add_flag("--keep", a.keep, "leave the message in the mailbox");
  add_json(receive, a);

  add("rename", "give the brick a new name", [](Arguments& x) { return tool_rename(x.run, x.name); })
      ->add_option("NAME", a.name, "1 to 15 printable characters")->required();

  CLI::App* modules = add("modules", "firmware modules: name, id, size, I/O map size",
                          [](Arguments& x) { return tool_modules(x.run, x.module_pattern); });
  modules->add_option("PATTERN", a.module_pattern, "e.g. \"*.mod\" or \"Sound.mod\"")->capture_default_str();
  add_json(modules, a);

  CLI::App* iomap = add("iomap", "read LENGTH bytes of a module's I/O map from OFFSET, as a hex dump",
                        [](Arguments& x) { return tool_iomap(x.run, x.name, x.offset, x.length); });
  iomap->add_option("MODULE", a.name, "its name, with or without .mod")->required();
  iomap->add_option("OFFSET", a.offset, "0 to 65535")->required()->check(CLI::Range(0, 65535));
  iomap->add_option("LENGTH", a.length, "1 to 65535")->required()->check(CLI::Range(1, 65535));

  add("help", "describe tarvik or one COMMAND", nullptr)
      ->add_option("COMMAND", a.help_topic, "a command's name");
  return commands;
}

int print_help(CLI::App& app, const std::map<std::string, Declared>& commands, const std::string& topic) {
  if (topic.empty()) {
    // app.help() would describe the chosen subcommand, `help` itself.
    std::cout << app.get_formatter()->make_help(&app, "tarvik", CLI::AppFormatMode::Normal);
    return kToolOk;
  }
  const auto found = commands.find(topic);
  if (found == commands.end()) {
    std::cerr << "tarvik: help: " << topic << ": no such command\n";
    return kToolUsage;
  }
  std::cout << found->second.app->help("tarvik");
  return kToolOk;
}

}  // namespace

struct ToolCommands::State {
  CLI::App& app;
  Arguments arguments;
  std::map<std::string, Declared> commands;
  explicit State(CLI::App& app) : app(app) {}
};

ToolCommands::ToolCommands(CLI::App& app) : state_(std::make_unique<State>(app)) {
  Arguments& a = state_->arguments;
  app.fallthrough();  // --brick and --quiet may follow the subcommand
  app.add_option("--brick", a.run.brick, "the brick to use, by name, when several are found");
  app.add_flag("-q,--quiet", a.run.quiet, "no confirmations and no progress, only errors (and the data asked for)");
  state_->commands = declare(app, a);
}

ToolCommands::~ToolCommands() = default;

bool ToolCommands::chosen() const { return !state_->app.get_subcommands().empty(); }

int ToolCommands::run(brickdrv::DriverContext& context) {
  state_->arguments.run.context = &context;
  const std::string name = state_->app.get_subcommands().front()->get_name();
  const Declared& command = state_->commands.at(name);
  if (!command.action) return print_help(state_->app, state_->commands, state_->arguments.help_topic);
  state_->arguments.run.command = name;
  return command.action(state_->arguments);
}

std::string failing_command(CLI::App& app) {
  const auto chosen = app.get_subcommands();
  return chosen.empty() ? "" : chosen.back()->get_name() + ": ";
}

int run_tool_command(int argc, char** argv, brickdrv::DriverContext& context) {
  CLI::App app{kAbout, "tarvik"};
  app.footer(kFooter);
  app.set_version_flag("--version", "tarvik " TARVIK_VERSION);
  app.require_subcommand(1, 1);
  ToolCommands tools(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    // CLI11 asks for the missing command before it names what it did not know.
    const std::vector<std::string> unknown = app.remaining();
    const std::string why = app.get_subcommands().empty() && !unknown.empty()
                                ? "no such option or command: " + unknown.front()
                                : std::string(error.what());
    std::cerr << "tarvik: " << failing_command(app) << why << " (tarvik help lists the commands)\n"
              << kUsage;
    return kToolUsage;
  }
  return tools.run(context);
}
