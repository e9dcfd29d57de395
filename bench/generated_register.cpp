#include "generated_register.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "records/record_fields.h"
#include "records/record_syntax.h"
#include "system/cp866.h"

namespace avto::bench {

namespace {

namespace fs = std::filesystem;

// Values of everyday length, a line being about 96 bytes; none holds a
// Latin letter, so that a typed Latin letter finds no value.
constexpr std::array makes = {"Москвич-412"_cp866, "Волга"_cp866,     "Жигули-2106"_cp866,
                              "Нива"_cp866,        "Запорожец"_cp866, "УАЗ-469"_cp866};
constexpr std::array surnames = {"Иванов"_cp866, "Константинов"_cp866, "Петрова"_cp866,
                                 "Сидоренко"_cp866, "Ким"_cp866};
constexpr std::array first_names = {"Иван"_cp866, "Александр"_cp866, "Мария"_cp866, "Олег"_cp866};
constexpr std::array patronymics = {"Иванович"_cp866, "Владимирович"_cp866, "Петровна"_cp866,
                                    "Олегович"_cp866, "Ильич"_cp866};
// The letters a plate is written with.
constexpr std::string_view plate_letters = "АВЕКМНОРСТУХ"_cp866;

constexpr std::size_t write_block = 1 << 20;

template <typename Table>
std::string pick(const Table& table, std::int64_t i) {
  return std::string(table[static_cast<std::size_t>(i) % table.size()]);
}

char plate_letter(std::int64_t i) {
  return plate_letters[static_cast<std::size_t>(i) % plate_letters.size()];
}

// Letter, three digits, two letters, and a region on every third plate:
// nearly every plate differs, as in a real register.
std::string plate_of(std::int64_t i) {
  std::string plate(1, plate_letter(i));
  plate += std::to_string(100 + i / 12 % 900);
  plate += plate_letter(i / 10'800);
  plate += plate_letter(i / 129'600);
  if (i % 3 == 0) plate += "77";
  return plate;
}

VehicleRecord generated_record(std::int64_t i) {
  return {static_cast<std::int16_t>(i % 32767 + 1),
          pick(makes, i),
          static_cast<std::int16_t>(1950 + i % 45),
          static_cast<std::int16_t>(i * 7 % 32768),
          static_cast<std::int16_t>(-(i * 13 % 32768)),
          plate_of(i),
          pick(surnames, i / 7),
          pick(first_names, i / 11),
          pick(patronymics, i / 13),
          pick(district_names, i / 17)};
}

void write_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("cannot write the generated register");
    done += static_cast<std::size_t>(n);
  }
}

// The lines go out block by block: the run never holds the register itself,
// so that the processes it starts to measure begin small. Flushed, so that
// no measurement waits for the disk to take it.
std::uint64_t write_register(const std::string& path, std::int64_t records) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  std::string block;
  block.reserve(write_block + 1024);
  std::uint64_t bytes = 0;
  for (std::int64_t i = 0; i < records; ++i) {
    block += record_line(generated_record(i));
    block += "\r\n";
    if (block.size() >= write_block || i + 1 == records) {
      write_all(fd, block);
      bytes += block.size();
      block.clear();
    }
  }
  ::fsync(fd);
  ::close(fd);
  return bytes;
}

}  // namespace

GeneratedRegister::GeneratedRegister(std::int64_t records)
    : records_(records), path_(temporary_file_name(std::to_string(records) + ".dat")) {
  try {
    bytes_ = write_register(path_, records);
  } catch (...) {
    fs::remove(path_);
    throw;
  }
}

GeneratedRegister::~GeneratedRegister() {
  std::error_code ignored;
  fs::remove(path_, ignored);
}

std::string temporary_file_name(const std::string& what) {
  return (fs::temp_directory_path() / ("avto_bench." + std::to_string(getpid()) + "." + what))
      .string();
}

}  // namespace avto::bench
