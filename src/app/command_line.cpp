#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "storage/database_file.h"

namespace avto {

namespace {

// What --help prints, and a usage error after its line.
constexpr std::string_view usage =
    "Usage: avto                              the register on the terminal's screen\n"
    "       avto check [FILE]                 tells how many records FILE holds\n"
    "       avto export [FILE] [-o OUT]       writes the register of FILE as CSV\n"
    "       avto import CSV [FILE] [--force]  writes FILE from a CSV file\n"
    "       avto --help | --version\n"
    "FILE is avto.dat by default. export writes to standard output without -o;\n"
    "import replaces an existing FILE only with --force.\n";

// The version is the build's own: CMake's project version.
constexpr std::string_view version_line = "avto " AVTO_VERSION "\n";

struct Arguments {
  std::string file = default_database_name;
  std::string out;
  std::string csv;
  bool force = false;
};

struct Commands {
  CLI::App* check;
  CLI::App* export_csv;
  CLI::App* import_csv;
};

Commands add_commands(CLI::App& app, Arguments& args) {
  Commands commands{app.add_subcommand("check"), app.add_subcommand("export"),
                    app.add_subcommand("import")};
  commands.check->add_option("FILE", args.file);
  commands.export_csv->add_option("FILE", args.file);
  commands.export_csv->add_option("-o", args.out)->type_name("OUT");
  commands.import_csv->add_option("CSV", args.csv)->required();
  commands.import_csv->add_option("FILE", args.file);
  commands.import_csv->add_flag("--force", args.force);
  return commands;
}

int run_chosen(const Commands& commands, const Arguments& args) {
  if (commands.check->parsed()) return run_check_command(args.file);
  if (commands.export_csv->parsed()) return run_export_command(args.file, args.out);
  return run_import_command(args.csv, args.file, args.force);
}

void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

int usage_error(const char* message) {
  std::fprintf(stderr, "avto: %s\n", message);
  print(stderr, usage);
  return 2;
}

}  // namespace

int run_command_line(int argc, const char* const argv[]) {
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
  if (app.get_subcommands().empty()) return usage_error("a command is required");
  try {
    return run_chosen(commands, args);
  } catch (const std::exception& error) {  // out of memory and the like
    std::fprintf(stderr, "avto: %s\n", error.what());
    return 1;
  }
}

}  // namespace avto
