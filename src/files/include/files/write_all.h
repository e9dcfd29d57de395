#pragma once

#include <string_view>

namespace avto {

// Hands every byte to the descriptor, through as many writes as it takes;
// false, with errno set, when a write fails or takes nothing (EIO then, no
// error being named).
bool write_all(int fd, std::string_view bytes);

}  // namespace avto
