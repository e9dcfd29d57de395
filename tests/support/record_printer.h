#pragma once

#include <ostream>

#include "records/vehicle_record.h"
#include "system/cp866.h"

namespace avto {

// Records in failure messages as their ten fields, texts in UTF-8.
inline void PrintTo(const VehicleRecord& r, std::ostream* os) {
  const auto text = [](const std::string& t) { return '"' + cp866_to_utf8(t) + '"'; };
  *os << "avto(" << r.number << ", " << text(r.make) << ", " << r.year << ", " << r.engine_no
      << ", " << r.chassis_no << ", " << text(r.plate) << ", " << text(r.surname) << ", "
      << text(r.first_name) << ", " << text(r.patronymic) << ", " << text(r.district) << ")";
}

}  // namespace avto
