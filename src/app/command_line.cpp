#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "server/conninfo_passwords.h"
#include "storage/database_file.h"
#include "system/error_log.h"
#include "system/language.h"

namespace avto {

namespace {

// What --help prints, and a usage error after its line.
constexpr const char* usage = gettext_noop(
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
    "FILE is avto.dat by default. export writes to standard output without -o or\n"
    "with -o -; import replaces an existing FILE, or the server's records, only\n"
    "with --force. CONNINFO is a libpq connection string or postgresql:// URI;\n"
    "AVTO_DATABASE gives it when neither --database nor a FILE is named.\n");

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
  std::string number_text;             // as given, read as a number once parsed
  std::string server;                  // the server's connection string; empty for a file
};

struct Commands {
  CLI::App* check;
  CLI::App* export_csv;
  CLI::App* import_csv;
  CLI::App* history;
  CLI::App* schema;
  CLI::Option* out;
  CLI::Option* csv;
  CLI::Option* number;
  // --database before the command or after it: both are natural, and one
  // not taken would be shown back, password and all, as an argument too many.
  std::vector<CLI::Option*> server;
  std::vector<CLI::Option*> file;
};

// An option given at most once: CLI11 counts every time it is given, and
// the usage error says so in our words (arguments_error).
CLI::Option* once(CLI::Option* option) {
  return option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

Commands add_commands(CLI::App& app, Arguments& args) {
  Commands commands{app.add_subcommand("check"),
                    app.add_subcommand("export"),
                    app.add_subcommand("import"),
                    app.add_subcommand("history"),
                    app.add_subcommand("schema"),
                    nullptr,
                    nullptr,
                    nullptr,
                    {},
                    {}};
  for (CLI::App* on : {&app, commands.check, commands.export_csv, commands.import_csv,
                       commands.history, commands.schema})
    commands.server.push_back(
        once(on->add_option("--database", args.server)->type_name("CONNINFO")));
  commands.file.push_back(commands.check->add_option("FILE", args.file));
  commands.file.push_back(commands.export_csv->add_option("FILE", args.file));
  commands.out = once(commands.export_csv->add_option("-o", args.out)->type_name("OUT"));
  commands.csv = commands.import_csv->add_option("CSV", args.csv);
  commands.file.push_back(commands.import_csv->add_option("FILE", args.file));
  commands.import_csv->add_flag("--force", args.force);
  commands.number = commands.history->add_option("NUMBER", args.number_text);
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
  if (server_given > 1) return filled(translated("%s is given more than once"), {"--database"});
  if (server_given == 1) {
    if (args.server.empty())
      return translated(
          "--database needs a connection string (postgresql:// takes libpq's defaults)");
    if (file_named) return translated("--database and a FILE exclude each other");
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

int usage_error(const std::string& message) {
  std::fprintf(stderr, "avto: %s\n", message.c_str());
  print(stderr, translated(usage));
  return 2;
}

// The words CLI11 does not let us choose: of its errors only an option
// without its value (whose message begins with the option's name) and a
// flag given a value it cannot read are left to it.
std::string parse_error_message(const CLI::ParseError& error) {
  const std::string_view what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error))
    return filled(translated("%s needs a value"), {std::string(what.substr(0, what.find(':')))});
  return filled(translated("the command line cannot be read: %s"), {std::string(what)});
}

std::optional<std::int16_t> record_number(std::string_view text) {
  std::int16_t number = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

// What is wrong with the arguments CLI11 took, as the usage error says it;
// none, with the record number read.
std::optional<std::string> arguments_error(const CLI::App& app, const Commands& commands,
                                           Arguments& args) {
  std::vector<std::string> extra = app.remaining(true);
  std::erase(extra, "--");  // the end of the options, which CLI11 keeps when nothing follows
  if (!extra.empty()) {
    std::string listed;
    for (const std::string& arg : extra) listed += (listed.empty() ? "" : " ") + arg;
    return filled(translated("unexpected argument: %s", "unexpected arguments: %s", extra.size()),
                  {listed});
  }
  if (commands.out->count() > 1) return filled(translated("%s is given more than once"), {"-o"});
  if (commands.import_csv->parsed() && commands.csv->count() == 0)
    return translated("import needs a CSV file");
  if (commands.number->count() == 0) return std::nullopt;
  args.number = record_number(args.number_text);
  if (args.number) return std::nullopt;
  return filled(translated("NUMBER is a record number from -32768 to 32767, not %s"),
                {args.number_text});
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
  // Told in our own words (arguments_error), not CLI11's.
  app.allow_extras();
  // At most one command. That none is named is told only after the other
  // errors, so that a mistyped command is named as such.
  app.require_subcommand(0, 1);
  Arguments args;
  const Commands commands = add_commands(app, args);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    print(stdout, translated(usage));
    return 0;
  } catch (const CLI::CallForVersion&) {
    print(stdout, version_line);
    return 0;
  } catch (const CLI::ParseError& error) {
    return usage_error(parse_error_message(error));
  }
  hide_passwords(argc, argv);
  if (const std::optional<std::string> error = arguments_error(app, commands, args))
    return usage_error(*error);
  if (const std::optional<std::string> error = choose_register(commands, args))
    return usage_error(*error);
  // No command: the register on the screen, on the server named, or in
  // its file when nothing at all was given.
  if (app.get_subcommands().empty()) {
    if (!args.server.empty() || argc == 1) return ScreenStart{args.server};
    return usage_error(translated("a command is required"));
  }
  try {
    return run_chosen(commands, args);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s\n",
                 error_report_line(FatalError(ErrorNumber::out_of_memory, "new")).c_str());
    return 1;
  } catch (const std::exception& error) {  // unforeseen, in the words it came with
    std::fprintf(stderr, "avto: %s\n", error.what());
    return 1;
  }
}

}  // namespace avto
