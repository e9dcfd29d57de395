#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "server/conninfo_passwords.h"
#include "storage/database_file.h"

namespace avto {

namespace {

// What --help prints, and a usage error after its line.
constexpr std::string_view usage =
    "Usage: avto                              the register on the terminal's screen\n"
    "       avto check [FILE]                 tells how many records FILE holds\n"
    "       avto export [FILE] [-o OUT]       writes the register of FILE as CSV\n"
    "       avto import CSV [FILE] [--force]  writes FILE from a CSV file\n"
    "       avto --database CONNINFO          the register on the screen, on a PostgreSQL\n"
    "                                         server shared with other operators\n"
    "       avto --database CONNINFO check | export [-o OUT] | import CSV [--force]\n"
    "                                         the same on a PostgreSQL server\n"
    "       avto --database CONNINFO history [NUMBER]\n"
    "                                         every change of the server's register, or\n"
    "                                         those of record NUMBER, oldest first\n"
    "       avto schema                       prints the SQL of the server's tables\n"
    "       avto --help | --version\n"
    "FILE is avto.dat by default. export writes to standard output without -o;\n"
    "import replaces an existing FILE, or the server's records, only with --force.\n"
    "CONNINFO is a libpq connection string or postgresql:// URI; AVTO_DATABASE\n"
    "gives it when neither --database nor a FILE is named.\n";

// The version is the build's own: CMake's project version.
constexpr std::string_view version_line = "avto " AVTO_VERSION "\n";

// Names the server in the environment; --database, or a FILE named, wins.
constexpr const char* server_variable = "AVTO_DATABASE";

struct Arguments {
  std::string file = default_database_name;
  std::string out;
  std::string csv;
  bool force = false;
  std::optional<std::int16_t> number;  // history's
  std::string server;                  // the server's connection string; empty for a file
};

struct Commands {
  CLI::App* check;
  CLI::App* export_csv;
  CLI::App* import_csv;
  CLI::App* history;
  CLI::App* schema;
  // --database before the command or after it: both are natural, and one
  // not taken would be shown back, password and all, as an argument too many.
  std::vector<CLI::Option*> server;
  std::vector<CLI::Option*> file;
};

Commands add_commands(CLI::App& app, Arguments& args) {
  Commands commands{app.add_subcommand("check"),
                    app.add_subcommand("export"),
                    app.add_subcommand("import"),
                    app.add_subcommand("history"),
                    app.add_subcommand("schema"),
                    {},
                    {}};
  for (CLI::App* on : {&app, commands.check, commands.export_csv, commands.import_csv,
                       commands.history, commands.schema})
    commands.server.push_back(on->add_option("--database", args.server)->type_name("CONNINFO"));
  commands.file.push_back(commands.check->add_option("FILE", args.file));
  commands.file.push_back(commands.export_csv->add_option("FILE", args.file));
  commands.export_csv->add_option("-o", args.out)->type_name("OUT");
  commands.import_csv->add_option("CSV", args.csv)->required();
  commands.file.push_back(commands.import_csv->add_option("FILE", args.file));
  commands.import_csv->add_flag("--force", args.force);
  commands.history->add_option("NUMBER", args.number, "a record number, -32768 to 32767");
  return commands;
}

std::size_t given(const std::vector<CLI::Option*>& options) {
  std::size_t count = 0;
  for (const CLI::Option* option : options) count += option->count();
  return count;
}

// Chooses between the file and the server: a usage error's message, or
// none. The connection string is never part of the message.
std::optional<std::string> choose_register(const Commands& commands, Arguments& args) {
  const bool file_named = given(commands.file) > 0;
  const std::size_t server_given = given(commands.server);
  if (server_given > 1) return "--database is given more than once";
  if (server_given == 1) {
    if (args.server.empty())
      return "--database needs a connection string (postgresql:// takes libpq's defaults)";
    if (file_named) return "--database and a FILE exclude each other";
    return std::nullopt;
  }
  const char* environment = std::getenv(server_variable);
  if (!environment || !*environment) return std::nullopt;
  if (!file_named) args.server = environment;
  return std::nullopt;
}

int run_on_file(const Commands& commands, const Arguments& args) {
  if (commands.check->parsed()) return run_check_command(args.file);
  if (commands.export_csv->parsed()) return run_export_command(args.file, args.out);
  if (commands.history->parsed()) return run_history_command(args.file);
  return run_import_command(args.csv, args.file, args.force);
}

int run_on_server(const Commands& commands, const Arguments& args) {
  if (commands.check->parsed()) return run_server_check_command(args.server);
  if (commands.export_csv->parsed()) return run_server_export_command(args.server, args.out);
  if (commands.history->parsed()) return run_server_history_command(args.server, args.number);
  return run_server_import_command(args.csv, args.server, args.force);
}

int run_chosen(const Commands& commands, const Arguments& args) {
  // The SQL is the same for every server, and printing it connects to none.
  if (commands.schema->parsed()) return run_schema_command();
  return args.server.empty() ? run_on_file(commands, args) : run_on_server(commands, args);
}

void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

int usage_error(const char* message) {
  std::fprintf(stderr, "avto: %s\n", message);
  print(stderr, usage);
  return 2;
}

// The process list shows every user of the machine the arguments: the
// password of --database is overwritten there once they are read, as
// database clients do. The program goes on with its own copy.
void hide_passwords(int argc, char* argv[]) {
  constexpr std::string_view option = "--database";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    char* conninfo = nullptr;
    if (arg == option && i + 1 < argc)
      conninfo = argv[++i];
    else if (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=')
      conninfo = argv[i] + option.size() + 1;
    if (!conninfo) continue;
    for (const TextSpan span : password_spans(conninfo))
      std::fill(conninfo + span.begin, conninfo + span.end, 'x');
  }
}

}  // namespace

CommandLineResult run_command_line(int argc, char* argv[]) {
  CLI::App app;
  app.set_version_flag("--version");
  // At most one command. That none is named is told only after CLI11's own
  // errors, so that a mistyped command is named as such.
  app.require_subcommand(0, 1);
  Arguments args;
  const Commands commands = add_commands(app, args);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    print(stdout, usage);
    return 0;
  } catch (const CLI::CallForVersion&) {
    print(stdout, version_line);
    return 0;
  } catch (const CLI::ParseError& error) {
    return usage_error(error.what());
  }
  hide_passwords(argc, argv);
  if (const std::optional<std::string> error = choose_register(commands, args))
    return usage_error(error->c_str());
  // No command: the register on the screen, on the server named, or in
  // its file when nothing at all was given.
  if (app.get_subcommands().empty()) {
    if (!args.server.empty() || argc == 1) return ScreenStart{args.server};
    return usage_error("a command is required");
  }
  try {
    return run_chosen(commands, args);
  } catch (const std::exception& error) {  // out of memory and the like
    std::fprintf(stderr, "avto: %s\n", error.what());
    return 1;
  }
}

}  // namespace avto
